# SPDX-License-Identifier: MIT
add_executable(bench_strings_parse bench_strings_parse.cpp)
target_link_libraries(bench_strings_parse PRIVATE corvane_flags corvane_strings benchmark::benchmark)
