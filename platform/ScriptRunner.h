// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Runs a script with `osascript` found on PATH: started without a shell, the
// source written to its standard input, waited for up to 120 s and then
// killed. Output and exit status are ignored. A runner that is missing or
// cannot start writes one system-log entry and nothing else.
namespace ScriptRunner {

inline constexpr int timeoutMs = 120'000;

void run(const QString &source);

} // namespace ScriptRunner
