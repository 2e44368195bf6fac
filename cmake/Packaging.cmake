# SPDX-License-Identifier: MIT
# Man pages, the package's documentation, and the Debian package (cpack -G DEB).

# Man pages and the changelog are installed compressed, as Debian has them
# (gzip -n: no name or time stamp, so the package is reproducible).
find_program(CORVANE_GZIP gzip REQUIRED)
set(corvane_man_pages corvane-skype-monitor.1 corvane-stub.1 skype-simulator.1)
set(corvane_compressed_docs)
foreach(page IN LISTS corvane_man_pages)
    set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    set(compressed ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${compressed}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CORVANE_GZIP} -9nc ${source} > ${compressed}
        DEPENDS ${source} VERBATIM)
    list(APPEND corvane_compressed_docs ${compressed})
    install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
set(corvane_changelog ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${corvane_changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${CORVANE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/changelog > ${corvane_changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(corvane_docs ALL DEPENDS ${corvane_compressed_docs} ${corvane_changelog})
set(corvane_docdir ${CMAKE_INSTALL_DATADIR}/doc/corvane-skype-monitor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${corvane_changelog} DESTINATION ${corvane_docdir})

# The Debian package. Its dependencies come from dpkg-shlibdeps, its
# maintainer is the project.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-skype-monitor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvane Skype Monitor developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvane Skype Monitor developers <packages@corvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tells the Corvane call log about each incoming call")
# The extended description (CPack indents it and marks the empty line).
set(CPACK_PACKAGE_DESCRIPTION "Corvane Skype Monitor watches a running Skype client for incoming calls and
tells Corvane, the call-log application, when each call starts and when it
ends. It keeps a date-stamped activity log, shows a desktop notification for
each call, sits in the tray and can start at login.

The package also holds corvane-stub, an osascript-compatible stand-in for
Corvane that keeps the call log in SQLite, and skype-simulator, a stand-in for
Skype's desktop API for tests and demonstrations.")
include(CPack)
