// SPDX-License-Identifier: MIT
// A stand-in for osascript that only notes when it was started: the
// CLOCK_MONOTONIC time at entry (ns) and the caller number of the script
// ("Caller <n>"), appended to $PROBE_FILE. No Qt, so that it starts fast.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <iterator>
#include <string>

int main()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long stamp = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    const std::string script((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    std::string caller = "-";
    const std::string::size_type at = script.find("Caller ");
    if (at != std::string::npos) {
        const std::string::size_type from = at + 7;
        std::string::size_type to = from;
        while (to < script.size() && script[to] >= '0' && script[to] <= '9')
            ++to;
        caller = script.substr(from, to - from);
    }
    const char *path = std::getenv("PROBE_FILE");
    if (!path)
        return 1;
    std::FILE *out = std::fopen(path, "a");
    if (!out)
        return 1;
    std::fprintf(out, "%lld %s\n", stamp, caller.c_str());
    std::fclose(out);
    return 0;
}
