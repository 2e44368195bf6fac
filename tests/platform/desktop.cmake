# SPDX-License-Identifier: MIT
# Notifications, one instance, autostart: each on a private bus or in a
# temporary home of the test's own.
add_library(corvane_dbusmock STATIC DBusMock.cpp DBusMock.h)
target_include_directories(corvane_dbusmock PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(corvane_dbusmock PUBLIC corvane_privatebus)

corvane_add_test(tst_DesktopNotifications SOURCES tst_DesktopNotifications.cpp
    LIBS corvane_platform corvane_dbusmock corvane_testsupport)
corvane_add_test(tst_SingleInstance SOURCES tst_SingleInstance.cpp
    LIBS corvane_platform corvane_dbusmock)
corvane_add_test(tst_Autostart SOURCES tst_Autostart.cpp LIBS corvane_platform corvane_testsupport)
