# SPDX-License-Identifier: MIT
# The whole monitor on private buses: Notify of the completing line to
# osascript started (against a bare QProcess start of the same probe), and
# start-up to the launch line (against an empty Qt Widgets program). The
# empty program is not named bench_*, so scripts/bench.sh does not run it.
add_executable(corvane_monitor_empty_widgets monitor_empty_widgets.cpp)
target_link_libraries(corvane_monitor_empty_widgets PRIVATE corvane_flags Qt6::Widgets)
add_executable(bench_monitor bench_monitor.cpp MonitorSandbox.h)
target_link_libraries(bench_monitor PRIVATE corvane_flags corvane_platform Qt6::Core Qt6::DBus benchmark::benchmark)
target_compile_definitions(bench_monitor PRIVATE
    CORVANE_BENCH_PROBE="$<TARGET_FILE:corvane_bench_osascript_probe>"
    CORVANE_BENCH_EMPTY="$<TARGET_FILE:corvane_monitor_empty_widgets>"
    CORVANE_BENCH_SIMULATOR="$<TARGET_FILE:skype-simulator>"
    CORVANE_BENCH_MONITOR="$<TARGET_FILE:corvane-skype-monitor>")
add_dependencies(bench_monitor corvane_bench_osascript_probe corvane_monitor_empty_widgets
    skype-simulator corvane-skype-monitor)
