// SPDX-License-Identifier: MIT
// A stand-in for osascript that only notes when it was started: the
// CLOCK_MONOTONIC time at entry (ns) and the number of the detection script
// (`number "<n>"`), appended to $PROBE_FILE. No Qt, so that it starts fast.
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
    std::string number = "-";
    const std::string marker = "number \"";
    const std::string::size_type at = script.find(marker);
    if (at != std::string::npos) {
        const std::string::size_type from = at + marker.size();
        const std::string::size_type to = script.find('"', from);
        if (to != std::string::npos)
            number = script.substr(from, to - from);
    }
    const char *path = std::getenv("PROBE_FILE");
    if (!path)
        return 1;
    std::FILE *out = std::fopen(path, "a");
    if (!out)
        return 1;
    std::fprintf(out, "%lld\t%s\n", stamp, number.c_str());
    std::fclose(out);
    return 0;
}
