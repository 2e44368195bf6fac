# SPDX-License-Identifier: MIT
# The monitor with each phone source on private buses: the stand-in's signal
# of a ring to osascript started, against a bare QProcess start of the same
# probe in the same run.
add_executable(bench_phones bench_phones.cpp MonitorSandbox.h)
target_link_libraries(bench_phones PRIVATE corvane_flags corvane_platform Qt6::Core Qt6::DBus benchmark::benchmark)
target_compile_definitions(bench_phones PRIVATE
    CORVANE_BENCH_PROBE="$<TARGET_FILE:corvane_bench_osascript_probe>"
    CORVANE_BENCH_MODEM="$<TARGET_FILE:modem-simulator>"
    CORVANE_BENCH_KDECONNECT="$<TARGET_FILE:kdeconnect-simulator>"
    CORVANE_BENCH_MONITOR="$<TARGET_FILE:corvane-skype-monitor>")
add_dependencies(bench_phones corvane_bench_osascript_probe modem-simulator kdeconnect-simulator
    corvane-skype-monitor)
