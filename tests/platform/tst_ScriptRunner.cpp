// SPDX-License-Identifier: MIT
#include "ScriptRunner.h"

#include "ScriptProbe.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;
using ScriptProbe::RunnerPath;
using ScriptProbe::StderrCapture;
using TestSupport::EnvGuard;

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
    void hungRunnerKilled();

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
    ScriptRunner::run(source);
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
}

void tst_ScriptRunner::runnerOutputIgnored()
{
    QFETCH(QByteArray, mode);
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));
    EnvGuard probeMode("CORVANE_PROBE_MODE", mode);

    StderrCapture log;
    ScriptRunner::run(QString(1 << 20, u'x'));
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
    ScriptRunner::run(u"tell application \"Corvane\""_s);
    const QByteArray log = capture.take();
    // Exactly one system-log entry, naming the runner; nothing else happens.
    QCOMPARE(log.count('\n'), 1);
    QVERIFY2(log.contains("osascript"), log.constData());
    QVERIFY(!QFileInfo::exists(path.binPath() + u"/ran"_s));
    QVERIFY(!QFileInfo::exists(path.binPath() + u"/../ran"_s));
}

void tst_ScriptRunner::hungRunnerKilled()
{
    RunnerPath path;
    QVERIFY(path.isValid());
    QVERIFY(path.linkRunner(m_probe));
    EnvGuard probeMode("CORVANE_PROBE_MODE", "sleep");

    StderrCapture capture;
    QElapsedTimer timer;
    timer.start();
    ScriptRunner::run(u"x"_s, 300);
    const qint64 elapsed = timer.elapsed();
    const QByteArray log = capture.take();
    QVERIFY2(elapsed >= 300 && elapsed < 60'000, QByteArray::number(elapsed).constData());
    QCOMPARE(log.count('\n'), 1);
    QVERIFY2(log.contains("killed"), log.constData());

    // The probe's pid is in its record name; it must be gone (killed and reaped).
    const QStringList clocks = QDir(path.recordsPath()).entryList({u"*.clock"_s}, QDir::Files);
    QCOMPARE(clocks.size(), 1);
    const pid_t pid = clocks.first().section(u'-', 1).section(u'.', 0, 0).toInt();
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, 0), -1);
    QCOMPARE(errno, ESRCH);
}

QTEST_GUILESS_MAIN(tst_ScriptRunner)
#include "tst_ScriptRunner.moc"
