// SPDX-License-Identifier: MIT
// The three programs' command lines: help, version, usage errors; and the
// monitor's standard error going away under it.
#include "Bundle.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Runs the built programs as child processes and judges them by exit status, standard output and
// standard error. The environment variables checked in initTestCase() hold the paths of the
// programs. The table names a variable for each row, and exitStatusAndOutput() looks up its path
// and starts it in an environment without display or session bus. The last test instead keeps a
// monitor running on a pipe, closes the reading end once the launch line has come, and then asks
// the monitor to quit.
class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exitStatusAndOutput_data();
    void exitStatusAndOutput();
    void monitorOutlivesItsStandardError();

private:
    QTemporaryDir m_dir;
};

void tst_CommandLine::initTestCase()
{
    // Checked first, so that a missing variable is reported by name instead of as a program that
    // does not start.
    for (const char *name : { "CORVANE_SKYPE_MONITOR", "CORVANE_STUB", "SKYPE_SIMULATOR" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY(m_dir.isValid());
}

void tst_CommandLine::exitStatusAndOutput_data()
{
    // The name of the environment variable that holds the program's path, not the path itself.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    // 0 for help and version, 2 for a usage error, 1 when the stub cannot read its program file.
    QTest::addColumn<int>("exitCode");
    // Text ending in a newline is the whole expected output; other text need only occur in it, so
    // the help rows can pick one line. Empty text accepts whatever is printed.
    QTest::addColumn<QByteArray>("out");
    // Part of the expected standard error. Empty is strict here, unlike for out: nothing at all
    // may be written.
    QTest::addColumn<QByteArray>("err");

    // One version serves all three programs, so the rows follow a new release without an edit.
    const QByteArray version = Bundle::infoValue(u"CFBundleShortVersionString"_s).toString().toUtf8();
    const QString monitor = u"CORVANE_SKYPE_MONITOR"_s;
    const QString stub = u"CORVANE_STUB"_s;
    const QString simulator = u"SKYPE_SIMULATOR"_s;

    // The monitor answers these without a display (the test unsets DISPLAY
    // and picks no platform).
    QTest::newRow("monitor --version") << monitor << QStringList { u"--version"_s } << 0
                                       << "corvane-skype-monitor " + version + '\n'
                                       << QByteArray();
    QTest::newRow("monitor -v") << monitor << QStringList { u"-v"_s } << 0 << "corvane-skype-monitor " + version + '\n'
                                << QByteArray();
    QTest::newRow("monitor --help") << monitor << QStringList { u"--help"_s } << 0
                                    << QByteArray("Usage: corvane-skype-monitor [options]") << QByteArray();
    QTest::newRow("monitor --help lists --minimized")
        << monitor << QStringList { u"-h"_s } << 0 << QByteArray("  --minimized ") << QByteArray();
    QTest::newRow("monitor --help lists --export-calls")
        << monitor << QStringList { u"--help"_s } << 0 << QByteArray("  --export-calls <file> ") << QByteArray();
    QTest::newRow("monitor, --export-calls without a file")
        << monitor << QStringList { u"--export-calls"_s } << 2 << QByteArray()
        << QByteArray("Missing value after '--export-calls'.");
    QTest::newRow("monitor, unknown option") << monitor << QStringList { u"--bogus"_s } << 2 << QByteArray()
                                             << QByteArray("corvane-skype-monitor: Unknown option 'bogus'.\nUsage: ");
    QTest::newRow("monitor, stray argument")
        << monitor << QStringList { u"extra"_s } << 2 << QByteArray() << QByteArray("Unexpected argument 'extra'.");
    // Qt's own options are no usage error.
    QTest::newRow("monitor, Qt options") << monitor << QStringList { u"-platform"_s, u"offscreen"_s, u"--version"_s }
                                         << 0 << "corvane-skype-monitor " + version + '\n'
                                         << QByteArray();

    QTest::newRow("stub --version") << stub << QStringList { u"--version"_s } << 0 << "corvane-stub " + version + '\n'
                                    << QByteArray();
    QTest::newRow("stub --help") << stub << QStringList { u"--help"_s } << 0
                                 << QByteArray("Usage: corvane-stub [options] [programfile | -] [argument...]")
                                 << QByteArray();
    QTest::newRow("stub, unknown option") << stub << QStringList { u"-x"_s } << 2 << QByteArray()
                                          << QByteArray("corvane-stub: Unknown option 'x'.\nUsage: ");
    QTest::newRow("stub, -e without its statement")
        << stub << QStringList { u"-e"_s } << 2 << QByteArray() << QByteArray("Missing value after '-e'.");
    // After the program file, options belong to the script (as for osascript).
    QTest::newRow("stub, options after the program")
        << stub << QStringList { u"no-such-file"_s, u"-x"_s } << 1 << QByteArray()
        << QByteArray("corvane-stub: cannot read no-such-file");

    QTest::newRow("simulator --version") << simulator << QStringList { u"--version"_s } << 0
                                         << "skype-simulator " + version + '\n'
                                         << QByteArray();
    QTest::newRow("simulator --help") << simulator << QStringList { u"--help"_s } << 0
                                      << QByteArray("Usage: skype-simulator [options] [scenario...]") << QByteArray();
    QTest::newRow("simulator, unknown option") << simulator << QStringList { u"--nope"_s } << 2 << QByteArray()
                                               << QByteArray("skype-simulator: Unknown option 'nope'.\nUsage: ");
    QTest::newRow("simulator, --scale without a factor")
        << simulator << QStringList { u"--scale"_s } << 2 << QByteArray()
        << QByteArray("Missing value after '--scale'.");
}

void tst_CommandLine::exitStatusAndOutput()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited. Without these the program finds neither a display
    // nor a session bus to lean on.
    for (const QString &name :
        { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s })
        env.remove(name);
    // Keeps the stub away from the user's own call log, and gives the last check a path to look
    // at.
    env.insert(u"CORVANE_STUB_DB"_s, m_dir.filePath(u"calls.sqlite"_s));
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable(program.toLatin1().constData()), arguments);
    // A program that reads its standard input gets the end of it at once instead of waiting until
    // the time limit.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    const QByteArray stdOut = process.readAllStandardOutput();
    const QByteArray stdErr = process.readAllStandardError();
    // Comes before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Not QCOMPARE, so that a failure prints what the program wrote to standard error.
    QVERIFY2(process.exitCode() == exitCode, stdErr.constData());
    if (out.endsWith('\n'))
        QCOMPARE(stdOut, out);
    else
        QVERIFY2(stdOut.contains(out), stdOut.constData());
    if (err.isEmpty())
        QCOMPARE(stdErr, QByteArray());
    else
        QVERIFY2(stdErr.contains(err), stdErr.constData());
    // Help and errors run nothing: the stub made no call log.
    QVERIFY(!QFile::exists(m_dir.filePath(u"calls.sqlite"_s)));
}

// A session may hand the monitor a pipe or a journal stream as standard
// error, and that reader can go away while the monitor runs for months.
void tst_CommandLine::monitorOutlivesItsStandardError()
{
    int errorPipe[2];
    // Close-on-exec keeps both ends out of the monitor. If it inherited the reading end, the pipe
    // would still have a reader after the test closes its own, and the write at quitting would
    // succeed. The copy that dup2() makes below does not carry the flag, so standard error stays
    // open.
    QCOMPARE(::pipe2(errorPipe, O_CLOEXEC), 0);
    const int writeEnd = errorPipe[1];

    QTemporaryDir home;
    QVERIFY(home.isValid());
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"DBUS_SESSION_BUS_ADDRESS"_s })
        env.remove(name);
    // A new, empty home, so the user's own settings neither affect this run nor are changed by it.
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    // Here the monitor really starts, unlike in the rows above, and so needs a platform that works
    // without a display.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    // Runs in the child between fork and exec, where only async-signal-safe calls such as these
    // two are allowed. The default action for SIGPIPE survives exec, so a write to the broken pipe
    // kills the monitor unless it sees to the signal itself.
    process.setChildProcessModifier([writeEnd] {
        ::dup2(writeEnd, STDERR_FILENO);
        // As a shell or a session starts it.
        ::signal(SIGPIPE, SIG_DFL);
    });
    process.start(qEnvironmentVariable("CORVANE_SKYPE_MONITOR"), {});
    ::close(writeEnd);
    QVERIFY(process.waitForStarted());

    // The launch line comes after the monitor's quit signals are set up.
    QByteArray seen;
    // One limit for the whole wait: each poll() gets what is left of the 30 seconds, so a monitor
    // that keeps logging other lines cannot extend it.
    QDeadlineTimer deadline(30000);
    while (!seen.contains("Corvane Skype Monitor launched.") && !deadline.hasExpired()) {
        pollfd readable { errorPipe[0], POLLIN, 0 };
        // Zero is the time limit, a negative result an error; both leave the loop, and the check
        // after it fails with the text read so far.
        if (::poll(&readable, 1, int(deadline.remainingTime())) <= 0)
            break;
        char buffer[4096];
        const ssize_t count = ::read(errorPipe[0], buffer, sizeof buffer);
        // Zero is the end of the pipe, thus a monitor that has already gone. It can be seen
        // because the test closed its own writing end after the start; otherwise the pipe would
        // stay open until the deadline.
        if (count <= 0)
            break;
        // Collected rather than checked piece by piece, as the launch line may arrive split over
        // two reads.
        seen.append(buffer, count);
    }
    ::close(errorPipe[0]);
    QVERIFY2(seen.contains("Corvane Skype Monitor launched."), seen.constData());

    // Quitting logs a line into the pipe that nobody reads any more.
    process.terminate();
    QVERIFY(process.waitForFinished(30000));
    // Death by a signal counts as CrashExit, so this fails if SIGPIPE ends the monitor, and also
    // if the SIGTERM from terminate() does so without an orderly quit.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
