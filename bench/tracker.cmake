# SPDX-License-Identifier: MIT
# The call tracker's per-line cost on a realistic stream, against splitting
# the same lines, and with a large calls list.
add_executable(bench_tracker bench_tracker.cpp)
target_link_libraries(bench_tracker PRIVATE corvane_flags corvane_monitor benchmark::benchmark)
