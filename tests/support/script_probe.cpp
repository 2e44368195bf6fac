// SPDX-License-Identifier: MIT
// A stand-in runner for tests and benchmarks, installed as `osascript` in a
// temporary PATH. At entry it records CLOCK_MONOTONIC; then, as
// $CORVANE_PROBE_MODE says, it stores its arguments and standard input
// ("capture", the default), floods stdout and stderr first ("noisy"), exits
// at once without reading ("exit"), closes its input and ends a second later
// ("close": the monitor's write meets a closed pipe while the runner lives)
// or sleeps until killed ("sleep").
// In the capture modes the script can ask for more: a first line "#sleep MS"
// waits that long before exiting, "#hang" starts a child that stays in the
// runner's process group and both sleep until killed. A runner that ends by
// itself records CLOCK_MONOTONIC again at its end.
// Records go to $CORVANE_PROBE_DIR/<monotonic ns>-<pid>.{clock,args,script,done}.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

static void writeFile(const std::string &path, const std::string &contents)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::exit(3);
    std::fwrite(contents.data(), 1, contents.size(), f);
    std::fclose(f);
}

int main(int argc, char **argv)
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long ns = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;

    const char *dir = std::getenv("CORVANE_PROBE_DIR");
    const char *modeEnv = std::getenv("CORVANE_PROBE_MODE");
    const std::string mode = modeEnv ? modeEnv : "capture";
    if (!dir)
        return 2;
    char stem[64];
    std::snprintf(stem, sizeof stem, "/%020lld-%ld", ns, static_cast<long>(getpid()));
    const std::string base = std::string(dir) + stem;
    writeFile(base + ".clock", std::to_string(ns));

    if (mode == "exit")
        return 0;
    if (mode == "close") {
        close(STDIN_FILENO);
        const timespec second{1, 0};
        nanosleep(&second, nullptr);
        return 0;
    }
    if (mode == "sleep") {
        for (;;)
            pause();
    }
    if (mode == "noisy") {
        const std::string junk(1 << 20, 'x');
        std::fwrite(junk.data(), 1, junk.size(), stdout);
        std::fflush(stdout);
        std::fwrite(junk.data(), 1, junk.size(), stderr);
    }

    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(argv[i]) + '\n';
    writeFile(base + ".args", args);

    std::string script;
    char buffer[65536];
    ssize_t n;
    while ((n = read(STDIN_FILENO, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return 4;
        }
        script.append(buffer, static_cast<size_t>(n));
    }
    writeFile(base + ".script", script);

    if (script.rfind("#hang", 0) == 0) {
        if (fork() < 0)
            return 5;
        for (;;)
            pause();
    }
    if (script.rfind("#sleep ", 0) == 0) {
        const long ms = std::strtol(script.c_str() + 7, nullptr, 10);
        timespec wait{ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
        }
    }
    clock_gettime(CLOCK_MONOTONIC, &now);
    writeFile(base + ".done", std::to_string(static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec));
    return 0;
}
