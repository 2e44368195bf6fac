# SPDX-License-Identifier: MIT
add_executable(bench_strings_text bench_strings_text.cpp)
target_link_libraries(bench_strings_text PRIVATE corvane_flags corvane_strings benchmark::benchmark)
