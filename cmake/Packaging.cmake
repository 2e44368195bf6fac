# SPDX-License-Identifier: MIT
# Man pages, the packages' documentation, and the Debian packages (cpack -G DEB).

# Two packages come from one tree: the monitor (component "monitor") and the
# stand-ins for Corvane, Skype and the phone services (component "tools"),
# which must not land on every monitor user's system. Every shipped program
# has its man page in its package.

# Man pages and the changelog are installed compressed, as Debian has them
# (gzip -n: no name or time stamp, so the package is reproducible).
find_program(CORVANE_GZIP gzip REQUIRED)
set(corvane_man_pages
    corvane-skype-monitor.1:monitor corvane-stub.1:tools skype-simulator.1:tools
    modem-simulator.1:tools kdeconnect-simulator.1:tools)
set(corvane_compressed_docs)
foreach(entry IN LISTS corvane_man_pages)
    string(REPLACE ":" ";" entry "${entry}")
    list(GET entry 0 page)
    list(GET entry 1 component)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CORVANE_GZIP} -9nc ${source} > ${compressed}
        DEPENDS ${source} VERBATIM)
    list(APPEND corvane_compressed_docs ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endforeach()
set(corvane_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${corvane_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${CORVANE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${corvane_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(corvane_docs ALL DEPENDS ${corvane_compressed_docs} ${corvane_changelog})
# Each package has its own documentation folder with the copyright and changelog.
foreach(package IN ITEMS corvane-skype-monitor:monitor corvane-skype-monitor-tools:tools)
    string(REPLACE ":" ";" package "${package}")
    list(GET package 0 name)
    list(GET package 1 component)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${corvane_changelog}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
endforeach()

# The Debian packages. Their dependencies come from dpkg-shlibdeps, their
# maintainer is the project.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-skype-monitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvane Skype Monitor developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# The osascript link of a plain install is no part of a package: there the
# tools' maintainer scripts offer it through update-alternatives.
set(CPACK_COMPONENTS_ALL monitor tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane Skype Monitor developers <packages@corvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_MONITOR_PACKAGE_NAME corvane-skype-monitor)
set(CPACK_DEBIAN_MONITOR_PACKAGE_SECTION comm)
# Qt's own dialogs and key names in the user's language.
set(CPACK_DEBIAN_MONITOR_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_DEBIAN_MONITOR_PACKAGE_SUGGESTS corvane-skype-monitor-tools)
# The first line is the summary; CPack indents the rest and marks the empty line.
set(CPACK_DEBIAN_MONITOR_DESCRIPTION "tells the Corvane call log about each incoming call
Corvane Skype Monitor watches a running Skype client, a SIP softphone, phone
modems and Android phones for incoming calls and tells Corvane, the call-log
application, when each call starts and when it ends. It keeps a date-stamped
activity log, shows a desktop notification for each call, sits in the tray
and can start at login.

Without Corvane or Skype at hand, the stand-ins of
corvane-skype-monitor-tools serve instead.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME corvane-skype-monitor-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/tools/postinst ${PROJECT_SOURCE_DIR}/packaging/tools/prerm)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "stand-ins for Corvane, Skype and phone services
The tools of Corvane Skype Monitor for tests, demonstrations and development:
 - corvane-stub, an osascript-compatible stand-in for Corvane that keeps the
   call log in SQLite, offered as osascript through update-alternatives at a
   low priority, so that it never replaces another osascript;
 - skype-simulator, a stand-in for Skype's desktop API on the session bus;
 - modem-simulator and kdeconnect-simulator, stand-ins for ModemManager and
   KDE Connect on private buses.")
include(CPack)
