# SPDX-License-Identifier: MIT
add_executable(bench_settings bench_settings.cpp)
target_link_libraries(bench_settings PRIVATE corvane_flags corvane_settings benchmark::benchmark)
