# SPDX-License-Identifier: MIT
# The whole monitor on a private bus: Notify of the completing line to
# osascript started (against a bare QProcess start of the same probe), and
# start-up to the launch line (against an empty Qt Widgets program).
add_executable(bench_monitor_probe bench_monitor_probe.cpp)
target_link_libraries(bench_monitor_probe PRIVATE corvane_flags)
add_executable(bench_monitor_empty bench_monitor_empty.cpp)
target_link_libraries(bench_monitor_empty PRIVATE corvane_flags Qt6::Widgets)
add_executable(bench_monitor bench_monitor.cpp)
target_link_libraries(bench_monitor PRIVATE corvane_flags Qt6::Core Qt6::DBus benchmark::benchmark)
target_compile_definitions(bench_monitor PRIVATE
    CORVANE_BENCH_PROBE="$<TARGET_FILE:bench_monitor_probe>"
    CORVANE_BENCH_EMPTY="$<TARGET_FILE:bench_monitor_empty>"
    CORVANE_BENCH_SIMULATOR="$<TARGET_FILE:skype-simulator>"
    CORVANE_BENCH_MONITOR="$<TARGET_FILE:corvane-skype-monitor>")
add_dependencies(bench_monitor bench_monitor_probe bench_monitor_empty skype-simulator corvane-skype-monitor)
