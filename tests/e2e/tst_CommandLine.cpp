// SPDX-License-Identifier: MIT
// The three programs' command lines: help, version, usage errors.
#include "Bundle.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exitStatusAndOutput_data();
    void exitStatusAndOutput();

private:
    QTemporaryDir m_dir;
};

void tst_CommandLine::initTestCase()
{
    for (const char *name : { "CORVANE_SKYPE_MONITOR", "CORVANE_STUB", "SKYPE_SIMULATOR" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY(m_dir.isValid());
}

void tst_CommandLine::exitStatusAndOutput_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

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
    for (const QString &name :
        { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s })
        env.remove(name);
    env.insert(u"CORVANE_STUB_DB"_s, m_dir.filePath(u"calls.sqlite"_s));
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable(program.toLatin1().constData()), arguments);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(30000));
    const QByteArray stdOut = process.readAllStandardOutput();
    const QByteArray stdErr = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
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

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
