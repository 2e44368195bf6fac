# SPDX-License-Identifier: MIT
# Skype over D-Bus and sleep and wake, each on a private bus of the test's own.
add_library(corvane_privatebus STATIC PrivateBus.cpp PrivateBus.h LogindStandIn.cpp LogindStandIn.h)
target_include_directories(corvane_privatebus PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(corvane_privatebus PUBLIC corvane_flags Qt6::Core Qt6::DBus Qt6::Test)

corvane_add_test(tst_SkypeDBusTransport SOURCES tst_SkypeDBusTransport.cpp
    LIBS corvane_platform corvane_privatebus DEPENDS skype-simulator
    ENVIRONMENT SKYPE_SIMULATOR=$<TARGET_FILE:skype-simulator>)
corvane_add_test(tst_SleepWatcher SOURCES tst_SleepWatcher.cpp
    LIBS corvane_platform corvane_privatebus corvane_testsupport)
# Every shipped scenario reads.
file(GLOB corvane_scenarios ${PROJECT_SOURCE_DIR}/tools/scenarios/*.txt)
add_test(NAME tst_scenarios_parse COMMAND skype-simulator --check ${corvane_scenarios})
