# SPDX-License-Identifier: MIT
# The probe runner (also used by the Corvane benchmark) and the stub's tests.
add_executable(corvane_script_probe script_probe.cpp)
set_target_properties(corvane_script_probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(corvane_script_probe PRIVATE corvane_flags)

corvane_add_test(tst_ScriptRunner SOURCES tst_ScriptRunner.cpp ScriptProbe.h
    LIBS corvane_platform corvane_testsupport
    DEPENDS corvane_script_probe
    ENVIRONMENT CORVANE_SCRIPT_PROBE=$<TARGET_FILE:corvane_script_probe>)

corvane_add_test(tst_CorvaneStub SOURCES tst_CorvaneStub.cpp
    LIBS corvane_testsupport
    DEPENDS corvane-stub
    ENVIRONMENT CORVANE_STUB=$<TARGET_FILE:corvane-stub>)
