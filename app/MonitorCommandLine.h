// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>
#include <variant>

// The monitor's command line: --minimized, --export-calls FILE, --help,
// --version, and Qt's own options (-platform, -style, ...), which
// QApplication takes itself. Read before there is an application object, so
// that --help, --version and the export answer without a display.
namespace MonitorCommandLine {

struct Options
{
    bool minimized = false;
    // --export-calls: where the history's CSV goes ("-": standard output);
    // the program then writes it and ends, with no window.
    std::optional<QString> exportCallsTo;
};

// The options to run with, or the exit status when the program is to end now
// (0 after --help or --version, 2 after a usage error, with its message).
std::variant<Options, int> parse(int argc, char **argv);

} // namespace MonitorCommandLine
