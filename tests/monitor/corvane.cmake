# SPDX-License-Identifier: MIT
# The controller's two scripts through the real runner: byte-exact texts (a
# probe runner) and hostile names round-tripped through corvane-stub.
corvane_add_test(tst_AppControllerCorvane SOURCES tst_AppControllerCorvane.cpp
    LIBS corvane_monitor corvane_testsupport
    DEPENDS corvane_script_probe corvane-stub
    ENVIRONMENT CORVANE_SCRIPT_PROBE=$<TARGET_FILE:corvane_script_probe> CORVANE_STUB=$<TARGET_FILE:corvane-stub>)
target_include_directories(tst_AppControllerCorvane PRIVATE ${PROJECT_SOURCE_DIR}/tests/platform)
