# SPDX-License-Identifier: MIT
# At home on the desktop: notifications, one instance per session, start at
# login; and the command line the project's programs share.
qt_add_dbus_adaptor(corvane_application_adaptor_sources
    ${CMAKE_CURRENT_LIST_DIR}/org.freedesktop.Application.xml
    SingleInstance.h SingleInstance
    ApplicationAdaptor ApplicationAdaptor)
target_sources(corvane_platform PRIVATE
    desktop/DesktopNames.h
    desktop/DesktopNotifications.cpp desktop/DesktopNotifications.h
    desktop/SingleInstance.cpp desktop/SingleInstance.h
    desktop/Autostart.cpp desktop/Autostart.h
    desktop/org.freedesktop.Application.xml
    ${corvane_application_adaptor_sources}
)
target_include_directories(corvane_platform PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# Qt Core only, for corvane-stub too.
add_library(corvane_commandline STATIC ${CMAKE_CURRENT_LIST_DIR}/CommandLine.cpp ${CMAKE_CURRENT_LIST_DIR}/CommandLine.h)
target_include_directories(corvane_commandline PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(corvane_commandline PRIVATE CORVANE_VERSION="${PROJECT_VERSION}")
target_link_libraries(corvane_commandline PUBLIC corvane_flags Qt6::Core)
