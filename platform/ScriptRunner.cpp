// SPDX-License-Identifier: MIT
#include "ScriptRunner.h"

#include "SystemLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace ScriptRunner {

void run(const QString &source)
{
    run(source, timeoutMs);
}

// The runner's folders: PATH's absolute entries only. A relative entry (or an
// empty one, which means ".") would let whatever folder the monitor was
// started in supply the program that receives every caller's details.
static QStringList searchPaths()
{
    QStringList paths;
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &entry : path.split(u':', Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            paths.append(entry);
    }
    return paths;
}

void run(const QString &source, int timeout)
{
    const QString name = QString::fromUtf16(runnerName);
    const QStringList paths = searchPaths();
    // findExecutable() falls back to PATH itself when given no folders.
    const QString program = paths.isEmpty() ? QString() : QStandardPaths::findExecutable(name, paths);
    if (program.isEmpty()) {
        SystemLog::write(u"script runner: no %1 on PATH; the script was not run"_s.arg(name));
        return;
    }

    // One bound for starting, writing and running together.
    const QDeadlineTimer deadline(timeout);
    QProcess process;
    // The program is executed directly, never through a shell, and the
    // script travels on standard input, so nothing in it reaches a command
    // line. The runner's own output is of no interest.
    process.setProgram(program);
    process.setArguments({});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::WriteOnly);
    if (!process.waitForStarted(int(deadline.remainingTime()))) {
        SystemLog::write(u"script runner: %1 could not be started: %2"_s.arg(program, process.errorString()));
        return;
    }
    process.write(source.toUtf8());
    process.closeWriteChannel();
    // Synchronous by design: the caller handles nothing else until the
    // script has ended, and the wait is bounded.
    if (!process.waitForFinished(int(deadline.remainingTime())) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
        SystemLog::write(u"script runner: %1 did not end within %2 ms and was killed"_s.arg(program).arg(timeout));
    }
}

} // namespace ScriptRunner
