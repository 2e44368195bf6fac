// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <csignal>

// What the end-to-end suites share: the environment the programs run in, the
// monitor as a child process with its log, the monitor's settings written
// before it starts, and the call-log entries corvane-stub keeps.
namespace E2eSupport {

// Every wait of the suites on a step that takes a second or less when the
// machine is idle.
inline constexpr int deadline = 30000;

// The environment of the programs under test: HOME, XDG_CONFIG_HOME and
// XDG_DATA_HOME under home, the stub's call log in home, bin first on PATH,
// the two buses (addresses), offscreen, C.UTF-8.
QProcessEnvironment environment(
    const QString &home, const QString &bin, const QString &sessionBus, const QString &systemBus);

// The monitor ($CORVANE_SKYPE_MONITOR) as a child of the test, ended with it.
// Its standard error, where every activity-log line goes, is gathered as it
// comes; its standard output is dropped.
class Monitor
{
public:
    Monitor();
    ~Monitor();
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    // Starts a new run (its log starts empty) and waits until it runs.
    bool start(const QProcessEnvironment &environment, const QStringList &arguments = {});
    // What the run has logged so far.
    QString log();
    // Waits until text stands in the log count times.
    bool waitForLog(const QString &text, int count = 1, int timeoutMs = deadline);
    // Sends signalNumber and waits for the end: the exit code, or -1 when it
    // was not running, crashed or did not end in time.
    int quit(int signalNumber = SIGTERM, int timeoutMs = deadline);
    // Ends it at once, if it runs.
    void kill();
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_log;
};

// The first of lines that does not stand in log after the ones before it
// (each found after the end of the one before); null when all do.
QString firstMissingInOrder(const QString &log, const QStringList &lines);

// The settings that leave Skype the one call source: no test's monitor
// looks for a softphone or a phone it was not given.
QVariantMap skypeAlone();

// Writes the monitor's own settings domain under home (its
// XDG_CONFIG_HOME being home/.config), replacing what was there.
bool writeMonitorSettings(const QString &home, const QVariantMap &values);

struct StubEntry
{
    QString identifier, number, name, device, note, start, end;
};
// `corvane-stub list` ($CORVANE_STUB) run in environment, escapes undone;
// nothing on failure.
QList<StubEntry> stubEntries(const QProcessEnvironment &environment);

} // namespace E2eSupport
