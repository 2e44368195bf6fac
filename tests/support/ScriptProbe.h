// SPDX-License-Identifier: MIT
#pragma once

// Fixtures for tests that run scripts: a temporary PATH whose only `osascript`
// is a program of the test's choice, the records of the probe runner, and
// capture of this process's standard error (the system log).

#include "TestSupport.h"

#include <QStringList>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/types.h>

namespace ScriptProbe {

// PATH holds only <temp>/bin while this lives; CORVANE_PROBE_DIR is <temp>/records.
class RunnerPath
{
public:
    RunnerPath()
        : m_path("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/bin")))
        , m_records("CORVANE_PROBE_DIR", QFile::encodeName(m_dir.path() + QStringLiteral("/records")))
    {
        QDir().mkpath(binPath());
        QDir().mkpath(recordsPath());
    }
    bool isValid() const { return m_dir.isValid(); }
    QString binPath() const { return m_dir.path() + QStringLiteral("/bin"); }
    QString recordsPath() const { return m_dir.path() + QStringLiteral("/records"); }
    QString runnerPath() const { return binPath() + QStringLiteral("/osascript"); }

    // `osascript` as a link to program (the probe, the stub).
    bool linkRunner(const QString &program) const { return QFile::link(program, runnerPath()); }
    // `osascript` as a file with the given contents and permissions.
    bool writeRunner(const QByteArray &contents, QFile::Permissions permissions) const
    {
        QFile file(runnerPath());
        return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size()
            && file.setPermissions(permissions);
    }

    // The probe's records with the given suffix ("script", "args", "clock"), oldest first.
    QList<QByteArray> records(const QString &suffix) const
    {
        QList<QByteArray> out;
        const QDir dir(recordsPath());
        for (const QString &name : dir.entryList({QStringLiteral("*.") + suffix}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                out.append(file.readAll());
        }
        return out;
    }
    // One run of the probe: its pid, its script (when read so far), when it
    // started and, when it ended by itself, when it ended (monotonic ns).
    struct Run
    {
        pid_t pid = 0;
        QByteArray script;
        qint64 start = 0;
        qint64 done = 0;
    };
    // The probe's runs, in the order they started.
    QList<Run> runs() const
    {
        QList<Run> out;
        const QDir dir(recordsPath());
        const auto read = [&dir](const QString &name) {
            QFile file(dir.filePath(name));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QList<QString> clocks = dir.entryList({QStringLiteral("*.clock")}, QDir::Files, QDir::Name);
        for (const QString &clock : clocks) {
            const QString stem = clock.chopped(6);
            Run run;
            run.pid = pid_t(stem.section(u'-', 1).toInt());
            run.start = read(clock).toLongLong();
            run.script = read(stem + QStringLiteral(".script"));
            run.done = read(stem + QStringLiteral(".done")).toLongLong();
            out.append(run);
        }
        return out;
    }
    void clearRecords() const
    {
        QDir dir(recordsPath());
        dir.removeRecursively();
        QDir().mkpath(recordsPath());
    }

private:
    QTemporaryDir m_dir;
    TestSupport::EnvGuard m_path;
    TestSupport::EnvGuard m_records;
};

using TestSupport::StderrCapture;

// The processes of group pgid that are still alive (zombies do not count:
// they have ended and only wait for whoever reaps them).
inline QList<pid_t> livingGroupMembers(pid_t pgid)
{
    QList<pid_t> members;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && fields.at(0) != "Z" && fields.at(2).toInt() == pgid)
            members.append(pid);
    }
    return members;
}

// A group killed with SIGKILL is gone only once the kernel has run each of
// its processes to its end, which on a loaded machine can come after its
// leader was reaped: the members still living after waiting up to timeoutMs.
inline QList<pid_t> membersLeftAfterKill(pid_t pgid, int timeoutMs)
{
    (void)QTest::qWaitFor([pgid] { return livingGroupMembers(pgid).isEmpty(); }, timeoutMs);
    return livingGroupMembers(pgid);
}

inline QStringList unescapedFields(const QByteArray &line)
{
    return TestSupport::stubListFields(line);
}

} // namespace ScriptProbe
