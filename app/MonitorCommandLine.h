// SPDX-License-Identifier: MIT
#pragma once

#include <variant>

// The monitor's command line: --minimized, --help, --version, and Qt's own
// options (-platform, -style, ...), which QApplication takes itself. Read
// before there is an application object, so that --help and --version answer
// without a display.
namespace MonitorCommandLine {

struct Options
{
    bool minimized = false;
};

// The options to run with, or the exit status when the program is to end now
// (0 after --help or --version, 2 after a usage error, with its message).
std::variant<Options, int> parse(int argc, char **argv);

} // namespace MonitorCommandLine
