# SPDX-License-Identifier: MIT
# What 20 000 spoofed Notify calls cost the GUI thread, on a private bus.
add_executable(bench_transport bench_transport.cpp)
target_link_libraries(bench_transport PRIVATE corvane_flags corvane_platform Qt6::DBus benchmark::benchmark)
