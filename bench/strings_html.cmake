# SPDX-License-Identifier: MIT
add_executable(bench_strings_html bench_strings_html.cpp)
target_link_libraries(bench_strings_html PRIVATE corvane_flags corvane_strings benchmark::benchmark)
