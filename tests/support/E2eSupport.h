// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <csignal>

// What the end-to-end suites share besides their sandbox (MonitorSandbox.h):
// the monitor as a child process with its log, the settings that choose the
// call sources, and the call-log entries corvane-stub keeps.
namespace E2eSupport {

// Every wait of the suites on a step that takes a second or less when the
// machine is idle.
inline constexpr int deadline = 30000;

// A stand-in for a service (skype-simulator, modem-simulator,
// kdeconnect-simulator) started as a child that ends with the caller, and
// waited for until it runs. Its standard error goes to the caller's; its
// standard output is kept when asked, else dropped.
bool startStandIn(QProcess &process, const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, bool keepOutput = false);
// Ends process at once, if it runs, and waits until it has.
void killAndWait(QProcess &process);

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

// The settings with one call source on ("skypeEnabled", "sipEnabled",
// "modemEnabled" or "kdeConnectEnabled") and the others off: no monitor
// looks for a softphone or a phone it was not given.
QVariantMap onlySource(const QString &enabledKey);
// onlySource("skypeEnabled").
QVariantMap skypeAlone();

struct StubEntry
{
    QString identifier, number, name, device, note, start, end;
};
// `corvane-stub list` ($CORVANE_STUB) run in environment, escapes undone;
// nothing on failure.
QList<StubEntry> stubEntries(const QProcessEnvironment &environment);

// A call-log entry as expected: no note and no end date for a call never
// answered (or dropped); else a duration within [minSeconds, maxSeconds].
struct ExpectedEntry
{
    QString number, name, device;
    int minSeconds = -1;
    int maxSeconds = -1;
};
// Whether the scripts are done: as many entries as expected, each with an
// end date where one is expected (both lists in the same order).
bool entriesSettled(const QList<StubEntry> &entries, const QList<ExpectedEntry> &expected);
// What is wrong with entry (its identifier a UUID, its start no earlier
// than notBefore, its end no earlier than its start), or nothing.
QString entryMismatch(const StubEntry &entry, const ExpectedEntry &expected, const QDateTime &notBefore);

} // namespace E2eSupport
