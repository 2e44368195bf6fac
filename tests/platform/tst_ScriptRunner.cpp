// SPDX-License-Identifier: MIT
// The script runner with a probe as osascript: the script on standard input,
// the order of one call's scripts, calls side by side within the limit, the
// timeout and quit ending whole process groups, and nothing ever waited for.
#include "ScriptRunner.h"

#include "ScriptProbe.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;
using ScriptProbe::RunnerPath;
using ScriptProbe::StderrCapture;
using ScriptProbe::livingGroupMembers;
using ScriptProbe::membersLeftAfterKill;
using TestSupport::EnvGuard;

namespace {

// Generous: the suites share a loaded machine.
constexpr int deadlineMs = 30'000;

// The system-log texts in capture that contain needle.
qsizetype entriesWith(StderrCapture &capture, const QByteArray &needle)
{
    qsizetype count = 0;
    for (const QByteArray &entry : capture.entries())
        count += entry.contains(needle) ? 1 : 0;
    return count;
}

} // namespace

class tst_ScriptRunner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void scriptOnStandardInput_data();
    void scriptOnStandardInput();
    void runnerOutputIgnored_data();
    void runnerOutputIgnored();
    void runnerUnusable_data();
    void runnerUnusable();
    void resultReported_data();
    void resultReported();
    void droppedAtQuitIsReported();
    void timeoutEndsTheWholeGroup();
    void hungCallDoesNotHoldOthers();
    void atMostEightAtOnceTheRestInOrder();
    void shutdownEndsEarlyWhenAllIsDone();

private:
    QString m_probe;
};

void tst_ScriptRunner::initTestCase()
{
    m_probe = qEnvironmentVariable("CORVANE_SCRIPT_PROBE");
    QVERIFY2(QFileInfo(m_probe).isExecutable(), "CORVANE_SCRIPT_PROBE must name the probe runner");
}

void tst_ScriptRunner::scriptOnStandardInput_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("one line") << u"tell application \"Corvane\" to call detected number \"1\""_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("line breaks and tabs") << u"try\n\tend try\r\nx\n"_s;
    QTest::newRow("shell text stays text") << u"$(touch pwned) `touch pwned2` ; touch pwned3 | cat > pwned4 'x' \"y\""_s;
    QTest::newRow("non-ASCII") << u"Zo\u00eb \u00c6r\u00f8 \u674e \U0001F4DE"_s;
    // Far more than a pipe holds: the write must go on while the runner reads.
    QTest::newRow("one megabyte") << QString(1 << 20, u'a') + u"\u00e9"_s;
}

void tst_ScriptRunner::scriptOnStandardInput()
{
    QFETCH(QString, source);
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));
    const QString workDir = QDir::currentPath();

    StderrCapture log;
    ScriptRunner runner;
    QSignalSpy ended(&runner, &ScriptRunner::scriptEnded);
    runner.run(u"A"_s, source);
    QVERIFY(ended.wait(deadlineMs));
    QCOMPARE(ended.first().first().toString(), u"A"_s);
    QVERIFY(runner.isIdle());
    QCOMPARE(log.take(), QByteArray());

    const QList<QByteArray> scripts = path.records(u"script"_s);
    QCOMPARE(scripts.size(), 1);
    QCOMPARE(scripts.first(), source.toUtf8());
    // No arguments: the script never reaches a command line.
    QCOMPARE(path.records(u"args"_s), QList<QByteArray>{QByteArray()});
    for (const char *name : {"pwned", "pwned2", "pwned3", "pwned4"})
        QVERIFY(!QFileInfo::exists(workDir + u'/' + QString::fromLatin1(name)));
}

void tst_ScriptRunner::runnerOutputIgnored_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("floods stdout and stderr") << QByteArray("noisy");
    // Writing into a pipe nobody reads must not kill the monitor (SIGPIPE).
    QTest::newRow("exits without reading") << QByteArray("exit");
    // QtTest's own SIGPIPE handler ends the test where the write lets the
    // signal through, as a crash reporter's would end the monitor.
    QTest::newRow("closes its input while it runs") << QByteArray("close");
}

void tst_ScriptRunner::runnerOutputIgnored()
{
    QFETCH(QByteArray, mode);
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));
    EnvGuard probeMode("CORVANE_PROBE_MODE", mode);

    StderrCapture log;
    ScriptRunner runner;
    QSignalSpy idle(&runner, &ScriptRunner::idle);
    runner.run(u"A"_s, QString(1 << 20, u'x'));
    QVERIFY(idle.wait(deadlineMs));
    QCOMPARE(log.take(), QByteArray());
    QCOMPARE(path.records(u"clock"_s).size(), 1);
}

void tst_ScriptRunner::runnerUnusable_data()
{
    QTest::addColumn<std::optional<QByteArray>>("runner");
    QTest::addColumn<QFile::Permissions>("permissions");
    QTest::addColumn<QByteArray>("pathVariable");
    const QFile::Permissions rwx = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QTest::newRow("missing") << std::optional<QByteArray>() << rwx << QByteArray();
    QTest::newRow("not executable") << std::optional<QByteArray>("#!/bin/sh\ntouch ran\n")
                                    << (QFile::ReadOwner | QFile::WriteOwner) << QByteArray();
    QTest::newRow("cannot start") << std::optional<QByteArray>("#!/nonexistent/interpreter\n") << rwx << QByteArray();
    // Only absolute PATH entries count: a runner reachable through a
    // relative or empty entry (the current folder) is not used.
    QTest::newRow("relative PATH entry") << std::optional<QByteArray>("#!/bin/sh\ntouch ran\n") << rwx
                                         << QByteArray("bin");
    QTest::newRow("empty PATH entries") << std::optional<QByteArray>("#!/bin/sh\ntouch ran\n") << rwx
                                        << QByteArray("::");
    QTest::newRow("PATH unset") << std::optional<QByteArray>("#!/bin/sh\ntouch ran\n") << rwx
                                << QByteArray("unset");
}

void tst_ScriptRunner::runnerUnusable()
{
    QFETCH(std::optional<QByteArray>, runner);
    QFETCH(QFile::Permissions, permissions);
    QFETCH(QByteArray, pathVariable);
    RunnerPath path;
    QVERIFY(path.isValid());
    if (runner)
        QVERIFY(path.writeRunner(*runner, permissions));
    // Run from where the relative entry would find the runner: "bin" from
    // its parent folder, "" (the current folder) from bin itself.
    const QString oldCurrent = QDir::currentPath();
    const auto restoreCurrent = qScopeGuard([&] { QDir::setCurrent(oldCurrent); });
    QVERIFY(QDir::setCurrent(pathVariable == "bin" ? path.binPath() + u"/.."_s : path.binPath()));
    std::optional<EnvGuard> pathGuard;
    if (!pathVariable.isEmpty())
        pathGuard.emplace("PATH", pathVariable == "unset" ? QByteArray() : pathVariable);

    StderrCapture capture;
    ScriptRunner scriptRunner;
    QSignalSpy ended(&scriptRunner, &ScriptRunner::scriptEnded);
    // The call's next script is tried all the same.
    scriptRunner.run(u"A"_s, u"tell application \"Corvane\""_s);
    scriptRunner.run(u"A"_s, u"tell application \"Corvane\""_s);
    QVERIFY(QTest::qWaitFor([&] { return ended.size() == 2; }, deadlineMs));
    const QByteArray log = capture.take();
    // Exactly one system-log entry each, naming the runner; nothing else happens.
    QCOMPARE(log.count('\n'), 2);
    QCOMPARE(log.count("osascript"), 2);
    QVERIFY(!QFileInfo::exists(path.binPath() + u"/ran"_s));
    QVERIFY(!QFileInfo::exists(path.binPath() + u"/../ran"_s));
}

void tst_ScriptRunner::resultReported_data()
{
    // An osascript of the test's: its text (none: there is none), the limit
    // it runs under, and what its submitter hears. PATH holds only the
    // runner's folder: other programs by their full names.
    QTest::addColumn<std::optional<QByteArray>>("runner");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("detail");
    using Status = ScriptResult::Status;
    const int normal = ScriptRunner::timeoutMs;
    const auto sh = [](const char *body) { return std::optional<QByteArray>(QByteArray("#!/bin/sh\n") + body); };
    QTest::newRow("success") << sh("/bin/cat >/dev/null\n") << normal << int(Status::Succeeded) << 0 << QString();
    QTest::newRow("exits 1: the first line of its standard error") << sh(
        "/bin/cat >/dev/null\necho 'execution error: Corvane got an error (-1728)' >&2\necho 'a second line' >&2\n"
        "exit 1\n") << normal << int(Status::Exited) << 1 << u"execution error: Corvane got an error (-1728)"_s;
    QTest::newRow("exits 3 saying nothing") << sh("exit 3\n") << normal << int(Status::Exited) << 3 << QString();
    QTest::newRow("a line end of CR LF") << sh("printf 'no Corvane\\r\\n' >&2\nexit 1\n") << normal
                                         << int(Status::Exited) << 1 << u"no Corvane"_s;
    // Cut to 200 UTF-16 units, never inside a pair: 199 units, then a pair
    // that would end at 201.
    QTest::newRow("a long first line, cut") << sh("printf '%0199d\\360\\237\\223\\236 and more' 0 >&2\nexit 1\n")
                                            << normal << int(Status::Exited) << 1 << QString(199, u'0');
    // Far more than a pipe holds, on one line: read to the end, kept short.
    QTest::newRow("floods its standard error")
        << sh("/usr/bin/head -c 3000000 /dev/zero | /usr/bin/tr '\\000' x >&2\nexit 2\n") << normal
        << int(Status::Exited) << 2 << QString(200, u'x');
    QTest::newRow("killed by a signal") << sh("kill -TERM $$\n") << normal << int(Status::Killed) << 15 << QString();
    QTest::newRow("hangs past the limit")
        << sh("exec /bin/sleep 600\n") << 300 << int(Status::TimedOut) << 0 << QString();
    QTest::newRow("missing") << std::optional<QByteArray>() << normal << int(Status::RunnerMissing) << 0 << QString();
    QTest::newRow("cannot start") << std::optional<QByteArray>("#!/nonexistent/interpreter\n") << normal
                                  << int(Status::NotStarted) << 0 << u"No such file or directory"_s;
}

void tst_ScriptRunner::resultReported()
{
    QFETCH(std::optional<QByteArray>, runner);
    QFETCH(int, timeoutMs);
    RunnerPath path;
    QVERIFY(path.isValid());
    if (runner)
        QVERIFY(path.writeRunner(*runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    StderrCapture capture;
    ScriptRunner scriptRunner;
    scriptRunner.setTimeout(timeoutMs);
    QList<ScriptResult> results;
    QStringList order;
    connect(&scriptRunner, &ScriptRunner::scriptEnded, this, [&] { order << u"ended"_s; });
    scriptRunner.run(u"A"_s, u"tell application \"Corvane\""_s, [&](const ScriptResult &result) {
        results << result;
        order << u"result"_s;
    });
    // Never from inside run().
    QVERIFY(results.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return order.size() == 2; }, deadlineMs));
    QCOMPARE(order, (QStringList { u"result"_s, u"ended"_s }));
    QTEST(int(results.first().status), "status");
    QTEST(results.first().code, "code");
    QTEST(results.first().detail, "detail");
}

void tst_ScriptRunner::droppedAtQuitIsReported()
{
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));
    StderrCapture capture;
    ScriptRunner runner;
    QStringList heard;
    const auto note = [&](const QString &script) {
        return [&heard, script](const ScriptResult &result) {
            heard << script + (result.status == ScriptResult::Status::Dropped ? u" dropped"_s : u" ran"_s);
        };
    };
    // One running (it hangs), one waiting behind it.
    runner.run(u"A"_s, u"#hang"_s, note(u"A1"_s));
    runner.run(u"A"_s, u"A2"_s, note(u"A2"_s));
    QVERIFY(QTest::qWaitFor([&] { return path.records(u"script"_s).size() == 1; }, deadlineMs));
    QSignalSpy shutdownDone(&runner, &ScriptRunner::shutdownDone);
    runner.beginShutdown(0);
    QVERIFY(shutdownDone.wait(deadlineMs));
    // Every script hears of it before quit goes on.
    QCOMPARE(heard.size(), 2);
    QVERIFY(heard.contains(u"A1 dropped"_s));
    QVERIFY(heard.contains(u"A2 dropped"_s));
    // One handed over after quit, too.
    runner.run(u"B"_s, u"B1"_s, note(u"B1"_s));
    QVERIFY(QTest::qWaitFor([&] { return heard.size() == 3; }, deadlineMs));
    QCOMPARE(heard.last(), u"B1 dropped"_s);
}

void tst_ScriptRunner::timeoutEndsTheWholeGroup()
{
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));

    StderrCapture capture;
    ScriptRunner runner;
    // Long enough to see the runner and its child first, many times over.
    runner.setTimeout(3000);
    QSignalSpy ended(&runner, &ScriptRunner::scriptEnded);
    bool servedMeanwhile = false;
    runner.run(u"CALL-7"_s, u"#hang"_s);
    QTimer::singleShot(0, this, [&] { servedMeanwhile = runner.runningCount() == 1; });
    // The runner and the child it started, in its group.
    pid_t group = 0;
    QVERIFY(QTest::qWaitFor([&] {
        const QList<RunnerPath::Run> runs = path.runs();
        group = runs.isEmpty() ? 0 : runs.first().pid;
        return group > 0 && livingGroupMembers(group).size() == 2;
    }, deadlineMs));

    QVERIFY(ended.wait(deadlineMs));
    // The event loop ran while the runner hung (the first turn may come
    // only now: the runner can be seen before the loop turned at all).
    QVERIFY(servedMeanwhile);
    QCOMPARE(membersLeftAfterKill(group, deadlineMs), QList<pid_t>());
    const QList<QByteArray> entries = capture.entries();
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.first().contains("killed") && entries.first().contains("CALL-7"), entries.first().constData());
}

void tst_ScriptRunner::hungCallDoesNotHoldOthers()
{
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));

    StderrCapture capture;
    ScriptRunner runner;
    QStringList endedCalls;
    connect(&runner, &ScriptRunner::scriptEnded, this, [&](const QString &call) { endedCalls << call; });
    // The first call's runner hangs; its second script must wait for it.
    runner.run(u"A"_s, u"#hang"_s);
    runner.run(u"B"_s, u"#sleep 100\nB1"_s);
    runner.run(u"A"_s, u"A2"_s);
    runner.run(u"B"_s, u"#sleep 100\nB2"_s);
    runner.run(u"B"_s, u"B3"_s);
    QVERIFY(QTest::qWaitFor([&] { return endedCalls.count(u"B"_s) == 3; }, deadlineMs));
    QCOMPARE(endedCalls.count(u"A"_s), 0);

    // The two calls' first runners start together, in either order.
    QList<RunnerPath::Run> runs = path.runs();
    QCOMPARE(runs.size(), 4);
    const auto hungRun = std::find_if(runs.cbegin(), runs.cend(),
                                      [](const RunnerPath::Run &run) { return run.script == "#hang"; });
    QVERIFY(hungRun != runs.cend());
    const pid_t hung = hungRun->pid;
    runs.erase(hungRun);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QVERIFY2(runs.at(i).script.endsWith(QByteArray(QByteArray("B") + QByteArray::number(i + 1))), runs.at(i).script.constData());
        // Each starts only once the one before it has ended.
        if (i > 0)
            QVERIFY(runs.at(i).start >= runs.at(i - 1).done);
    }

    // Quit: the hung script is ended with its group, the one behind it dropped.
    QSignalSpy shutdownDone(&runner, &ScriptRunner::shutdownDone);
    QElapsedTimer quit;
    quit.start();
    runner.beginShutdown(300);
    QVERIFY(shutdownDone.wait(deadlineMs));
    qInfo("shutdown with a hung runner took %lld ms (budget 300 ms)", quit.elapsed());
    QCOMPARE(membersLeftAfterKill(hung, deadlineMs), QList<pid_t>());
    QCOMPARE(entriesWith(capture, "call A was ended"), 1);
    QCOMPARE(entriesWith(capture, "call A was not run"), 1);
    QCOMPARE(capture.entries().size(), 2);
    // Nothing runs after quit.
    runner.run(u"C"_s, u"C1"_s);
    QCOMPARE(entriesWith(capture, "call C was not run"), 1);
    QTest::qWait(0);
    QCOMPARE(path.runs().size(), 4);
}

void tst_ScriptRunner::atMostEightAtOnceTheRestInOrder()
{
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));

    StderrCapture capture;
    ScriptRunner runner;
    QStringList endedCalls;
    connect(&runner, &ScriptRunner::scriptEnded, this, [&](const QString &call) { endedCalls << call; });
    for (int i = 0; i < ScriptRunner::maxRunning; ++i)
        runner.run(u"H"_s + QString::number(i), u"#hang"_s);
    for (int i = 1; i <= 4; ++i)
        runner.run(u"Q"_s + QString::number(i), u"Q"_s + QString::number(i));
    QCOMPARE(runner.runningCount(), ScriptRunner::maxRunning);
    QCOMPARE(runner.waitingCount(), 4);
    QVERIFY(QTest::qWaitFor([&] { return path.records(u"script"_s).size() == ScriptRunner::maxRunning; },
                            deadlineMs));
    QCOMPARE(runner.runningCount(), ScriptRunner::maxRunning);

    // One slot frees: the waiting calls take it one after the other, in order.
    const QList<RunnerPath::Run> hung = path.runs();
    QCOMPARE(::kill(-hung.first().pid, SIGKILL), 0);
    QVERIFY(QTest::qWaitFor([&] { return endedCalls.size() == 5; }, deadlineMs));
    const QList<RunnerPath::Run> runs = path.runs().mid(ScriptRunner::maxRunning);
    QCOMPARE(runs.size(), 4);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        QCOMPARE(runs.at(i).script, QByteArray("Q") + QByteArray::number(i + 1));
        if (i > 0)
            QVERIFY(runs.at(i).start >= runs.at(i - 1).done);
    }
    QCOMPARE(runner.runningCount(), ScriptRunner::maxRunning - 1);

    QSignalSpy shutdownDone(&runner, &ScriptRunner::shutdownDone);
    runner.beginShutdown(0);
    QVERIFY(shutdownDone.wait(deadlineMs));
    for (const RunnerPath::Run &run : hung)
        QCOMPARE(membersLeftAfterKill(run.pid, deadlineMs), QList<pid_t>());
    QCOMPARE(entriesWith(capture, "was ended"), ScriptRunner::maxRunning - 1);
}

void tst_ScriptRunner::shutdownEndsEarlyWhenAllIsDone()
{
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));

    StderrCapture capture;
    ScriptRunner runner;
    runner.run(u"A"_s, u"#sleep 200\nA1"_s);
    runner.run(u"A"_s, u"A2"_s);
    runner.run(u"B"_s, u"B1"_s);
    QSignalSpy shutdownDone(&runner, &ScriptRunner::shutdownDone);
    // Waiting scripts share the budget; quit goes on as soon as all are done,
    // long before the budget is used up.
    runner.beginShutdown(120'000);
    QVERIFY(shutdownDone.wait(deadlineMs));
    QCOMPARE(path.runs().size(), 3);
    for (const RunnerPath::Run &run : path.runs())
        QVERIFY(run.done > 0);
    QCOMPARE(capture.take(), QByteArray());
}

QTEST_GUILESS_MAIN(tst_ScriptRunner)
#include "tst_ScriptRunner.moc"
