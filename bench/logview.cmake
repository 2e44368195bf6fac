# SPDX-License-Identifier: MIT
# The log view's cost per entry (building, highlighting, appending and
# redrawing) as the log grows, and the cost of saving a large log.
add_executable(bench_logview bench_logview.cpp)
target_link_libraries(bench_logview PRIVATE corvane_flags corvane_logview benchmark::benchmark)
