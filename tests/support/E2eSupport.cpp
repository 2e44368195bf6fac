// SPDX-License-Identifier: MIT
#include "E2eSupport.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace E2eSupport {

// Runs the child processes of an end-to-end test and checks what they leave behind. A Monitor
// gathers its process's standard error in m_log through log(), which both waitForLog() and quit()
// use. For the call log, stubEntries() parses the listing, entriesSettled() compares its shape
// with the expected entries, and entryMismatch() judges one entry in detail. Waits on a process
// end after a time limit and report failure through the return value, except in killAndWait().
bool startStandIn(QProcess &process, const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, bool keepOutput)
{
    PrivateBus::endWithTest(process);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // An empty file name leaves standard output on its pipe, where the caller can read it.
    process.setStandardOutputFile(keepOutput ? QString() : QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForStarted(deadline);
}

void killAndWait(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(deadline);
    }
}

Monitor::Monitor()
{
    PrivateBus::endWithTest(m_process);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

Monitor::~Monitor()
{
    kill();
}

bool Monitor::start(const QProcessEnvironment &environment, const QStringList &arguments)
{
    // The object can be started again after a run; lines kept from the earlier one would count in
    // waitForLog().
    m_log.clear();
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(qEnvironmentVariable("CORVANE_SKYPE_MONITOR"), arguments);
    return m_process.waitForStarted(deadline);
}

QString Monitor::log()
{
    // Raw bytes are kept and decoded as a whole each time, so a UTF-8 character split between two
    // reads still comes out right.
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

bool Monitor::waitForLog(const QString &text, int count, int timeoutMs)
{
    // Counts over the whole run, not since the last call: to wait for a second occurrence, pass 2.
    return QTest::qWaitFor([&] { return log().count(text) >= count; }, timeoutMs);
}

int Monitor::quit(int signalNumber, int timeoutMs)
{
    // Without a running process processId() is 0, and kill() on pid 0 would signal the test's own
    // process group.
    if (m_process.state() != QProcess::Running)
        return -1;
    ::kill(pid_t(m_process.processId()), signalNumber);
    if (!m_process.waitForFinished(timeoutMs))
        return -1;
    log();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void Monitor::kill()
{
    killAndWait(m_process);
}

QString firstMissingInOrder(const QString &log, const QStringList &lines)
{
    qsizetype from = 0;
    for (const QString &line : lines) {
        // With the log "one two one" and the lines "two", "one", "two", the matches are at 4 and
        // 8; the search from 11 then fails and the last "two" is returned.
        const qsizetype at = log.indexOf(line, from);
        if (at < 0)
            return line;
        from = at + line.size();
    }
    return QString();
}

QVariantMap onlySource(const QString &enabledKey)
{
    QVariantMap settings;
    for (const QString &key : { u"skypeEnabled"_s, u"sipEnabled"_s, u"modemEnabled"_s, u"kdeConnectEnabled"_s })
        settings.insert(key, key == enabledKey);
    return settings;
}

QVariantMap skypeAlone()
{
    return onlySource(u"skypeEnabled"_s);
}

QList<StubEntry> stubEntries(const QProcessEnvironment &environment)
{
    QProcess list;
    list.setProcessEnvironment(environment);
    list.start(qEnvironmentVariable("CORVANE_STUB"), { u"list"_s });
    if (!list.waitForFinished(deadline) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        return {};
    QList<StubEntry> entries;
    const QList<QByteArray> lines = list.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        QStringList fields = TestSupport::stubListFields(line);
        // Pads short lines so that the indexes up to 6 exist; a line of five fields gets an empty
        // start and end.
        while (fields.size() < 7)
            fields << QString();
        entries.append({ fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6] });
    }
    return entries;
}

bool entriesSettled(const QList<StubEntry> &entries, const QList<ExpectedEntry> &expected)
{
    if (entries.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // Works both ways: a missing end where one is expected and an end where none is expected
        // both mean not settled.
        if (entries.at(i).end.isEmpty() != (expected.at(i).minSeconds < 0))
            return false;
    }
    return true;
}

QString entryMismatch(const StubEntry &entry, const ExpectedEntry &expected, const QDateTime &notBefore)
{
    static const QRegularExpression uuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    // Takes durations below one minute only: "0:07" captures 07, while "1:05" does not match.
    static const QRegularExpression duration(u"^Call duration: 0:(\\d\\d)$"_s);
    const QString seen = u" in the entry of "_s + entry.number + u" ("_s + entry.name + u", "_s + entry.device
        + u", "_s + entry.note + u", "_s + entry.start + u" to "_s + entry.end + u')';
    if (entry.number != expected.number || entry.name != expected.name || entry.device != expected.device)
        return u"expected "_s + expected.number + u" ("_s + expected.name + u", "_s + expected.device + u')' + seen;
    if (!uuid.match(entry.identifier).hasMatch())
        return u"identifier "_s + entry.identifier + seen;
    const QDateTime start = QDateTime::fromString(entry.start, Qt::ISODate);
    // A start in whole seconds needs a notBefore in whole seconds: 12:00:05 is earlier than
    // 12:00:05.400.
    if (!start.isValid() || start < notBefore)
        return u"start"_s + seen;
    if (expected.minSeconds < 0)
        return entry.note.isEmpty() && entry.end.isEmpty() ? QString() : u"no end expected"_s + seen;
    const QRegularExpressionMatch match = duration.match(entry.note);
    // Without a match, -1 lies below any minSeconds that gets here, since negative ones have
    // returned above.
    const int seconds = match.hasMatch() ? match.captured(1).toInt() : -1;
    if (seconds < expected.minSeconds || seconds > expected.maxSeconds)
        return u"expected %1 to %2 s"_s.arg(expected.minSeconds).arg(expected.maxSeconds) + seen;
    if (QDateTime::fromString(entry.end, Qt::ISODate) < start)
        return u"end"_s + seen;
    return {};
}

} // namespace E2eSupport
