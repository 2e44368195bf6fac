# SPDX-License-Identifier: MIT
# The whole monitor following a stand-in ctrl_tcp: CALL_INCOMING written to
# osascript started, against a bare QProcess start of the same probe.
add_executable(bench_sip bench_sip.cpp MonitorSandbox.h)
target_link_libraries(bench_sip PRIVATE corvane_flags corvane_platform Qt6::Core Qt6::DBus Qt6::Network
    benchmark::benchmark)
target_compile_definitions(bench_sip PRIVATE
    CORVANE_BENCH_PROBE="$<TARGET_FILE:corvane_bench_osascript_probe>"
    CORVANE_BENCH_MONITOR="$<TARGET_FILE:corvane-skype-monitor>")
add_dependencies(bench_sip corvane_bench_osascript_probe corvane-skype-monitor)
