# SPDX-License-Identifier: MIT
# Detection script start latency against a bare QProcess start of the probe runner.
if(NOT TARGET corvane_script_probe)
    add_executable(corvane_script_probe ${PROJECT_SOURCE_DIR}/tests/platform/script_probe.cpp)
    target_link_libraries(corvane_script_probe PRIVATE corvane_flags)
endif()
add_executable(bench_corvane bench_corvane.cpp)
target_link_libraries(bench_corvane PRIVATE corvane_flags corvane_monitor benchmark::benchmark Qt6::Widgets)
target_compile_definitions(bench_corvane PRIVATE CORVANE_SCRIPT_PROBE="$<TARGET_FILE:corvane_script_probe>")
add_dependencies(bench_corvane corvane_script_probe)
