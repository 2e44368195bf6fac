# SPDX-License-Identifier: MIT
# Width truncation with a real font against one measurement of the whole text.
add_executable(bench_strings_display bench_strings_display.cpp)
target_link_libraries(bench_strings_display PRIVATE corvane_flags corvane_strings Qt6::Gui benchmark::benchmark)
