// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <functional>

// What became of one script handed to the script runner, for whoever handed
// it over.
struct ScriptResult
{
    enum class Status {
        Succeeded, // the runner exited with status 0
        RunnerMissing, // no osascript in PATH's absolute folders: not run
        NotStarted, // the runner could not be started: detail says why
        Exited, // exited with status code; detail is the first line of its standard error
        TimedOut, // still running at the timeout, and ended
        Killed, // ended by signal code
        Dropped, // the monitor quit before it had run (or ended it)
    };

    // The first line of standard error is kept to this many UTF-16 units.
    static constexpr qsizetype maxDetailLength = 200;

    Status status = Status::Succeeded;
    int code = 0;
    QString detail;

    bool succeeded() const { return status == Status::Succeeded; }
};

using ScriptResultHandler = std::function<void(const ScriptResult &result)>;
