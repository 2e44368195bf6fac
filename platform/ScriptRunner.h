// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Runs a script with `osascript` found in PATH's absolute folders: started without a shell, the
// source written to its standard input, waited for up to 120 s and then
// killed. Output and exit status are ignored. A runner that is missing or
// cannot start writes one system-log entry and nothing else; so does a
// runner that has to be killed.
namespace ScriptRunner {

inline constexpr int timeoutMs = 120'000;
inline constexpr char16_t runnerName[] = u"osascript";

void run(const QString &source);
// The same with another bound on the wait, in milliseconds (for tests).
void run(const QString &source, int timeout);

} // namespace ScriptRunner
