// SPDX-License-Identifier: MIT
// The call history through the real programs: the demo's calls (Skype, SIP,
// a phone modem, an Android phone; scripts/demo.sh) kept with their outcomes
// and exported; a call whose osascript fails kept with the reason, which the
// Calls list shows as its mark.
#include "CallHistoryStore.h"
#include "CallListModel.h"
#include "E2eSupport.h"
#include "MonitorSandbox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// An osascript that fails as a missing Corvane makes the real one fail.
const QByteArray failingOsascript = "#!/bin/sh\n"
                                    "cat >/dev/null\n"
                                    "echo \"execution error: Corvane got an error: Can't continue. (-1708)\" >&2\n"
                                    "exit 1\n";

// One exported call: the columns by name.
using Row = QHash<QString, QString>;

// The CSV the export wrote, for names without commas or quotes.
QList<Row> rows(const QByteArray &csv)
{
    QList<Row> out;
    const QList<QByteArray> lines = csv.split('\n');
    const QStringList header = QString::fromUtf8(lines.value(0)).trimmed().split(u',');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(u',');
        Row row;
        for (qsizetype c = 0; c < header.size(); ++c)
            row.insert(header.at(c), fields.value(c));
        out.append(row);
    }
    return out;
}

QByteArray exportCalls(const QString &home, int *exitCode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("CORVANE_SKYPE_MONITOR"), { u"--export-calls"_s, u"-"_s });
    process.waitForFinished(E2eSupport::deadline);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

} // namespace

class tst_HistoryEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void demoCallsAreKept();
    void failingOsascriptMarksTheCall();
};

void tst_HistoryEndToEnd::initTestCase()
{
    for (const char *name : { "SKYPE_SIMULATOR", "CORVANE_SKYPE_MONITOR", "CORVANE_SCENARIOS" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
}

void tst_HistoryEndToEnd::demoCallsAreKept()
{
    for (const char *program : { "xvfb-run", "baresip", "dbus-run-session" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            QSKIP(qPrintable(QString::fromLatin1(program) + u" is missing (scripts/install-deps.sh)"_s));
    }
    const QString bin = QFileInfo(qEnvironmentVariable("CORVANE_SKYPE_MONITOR")).absolutePath();
    QTemporaryDir runtime;
    QVERIFY(runtime.isValid());
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display, so that the demo runs under its own Xvfb; and no user's
    // session bus to look for Skype on.
    for (const QString &name :
        { u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s })
        env.remove(name);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(u"bash"_s, { QStringLiteral(CORVANE_DEMO_SCRIPT), bin });
    QVERIFY(demo.waitForFinished(240000));
    const QByteArray output = demo.readAll();
    QVERIFY2(demo.exitStatus() == QProcess::NormalExit && demo.exitCode() == 0, output.constData());
    QVERIFY2(output.contains("corvane-skype-monitor --export-calls -"), output.constData());

    const QString home = QDir(bin + u"/../demo/home"_s).absolutePath();
    int exitCode = -1;
    const QList<Row> calls = rows(exportCalls(home, &exitCode));
    QCOMPARE(exitCode, 0);
    const auto count
        = [&calls](const QString &source, const QString &direction, const QString &outcome, const QString &corvane) {
              return std::count_if(calls.cbegin(), calls.cend(), [&](const Row &row) {
                  return row.value(u"source"_s) == source && row.value(u"direction"_s) == direction
                      && (outcome.isNull() || row.value(u"outcome"_s) == outcome) && row.value(u"corvane"_s) == corvane;
              });
          };
    // Skype's scenarios: answered calls, a missed one, an outgoing one that
    // Corvane is not told of.
    QVERIFY2(count(u"skype"_s, u"incoming"_s, u"answered"_s, u"sent"_s) >= 3, output.constData());
    QCOMPARE(count(u"skype"_s, u"incoming"_s, u"missed"_s, u"sent"_s), 1);
    QCOMPARE(count(u"skype"_s, u"outgoing"_s, u"answered"_s, u"not-sent"_s), 1);
    QCOMPARE(count(u"modem"_s, u"incoming"_s, u"answered"_s, u"sent"_s), 1);
    // The softphone's and the phone's outcomes hang on how fast their
    // stand-ins play; that each came, ended and reached Corvane is what counts here.
    QCOMPARE(count(u"sip"_s, u"incoming"_s, QString(), u"sent"_s), 1);
    QCOMPARE(count(u"kdeconnect"_s, u"incoming"_s, QString(), u"sent"_s), 1);
    for (const Row &row : calls)
        QVERIFY2(!row.value(u"outcome"_s).isEmpty(), qPrintable(row.value(u"id"_s)));
    QVERIFY(QFile::exists(bin + u"/../demo/screenshot.png"_s) || QFile::exists(bin + u"/../demo/screenshot.xwd"_s));
}

void tst_HistoryEndToEnd::failingOsascriptMarksTheCall()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString osascript = dir.filePath(u"failing-osascript"_s);
    {
        QFile file(osascript);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(failingOsascript);
    }
    QVERIFY(QFile::setPermissions(osascript, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    MonitorSandbox sandbox;
    QVERIFY(sandbox.start(osascript));
    QVERIFY(sandbox.newHome());
    QVERIFY(sandbox.writeSettings(E2eSupport::skypeAlone()));

    QProcess simulator;
    QVERIFY(E2eSupport::startStandIn(simulator, qEnvironmentVariable("SKYPE_SIMULATOR"),
        { u"--expect-timeout"_s, u"30000"_s, u"--scale"_s, u"0.01"_s,
            qEnvironmentVariable("CORVANE_SCENARIOS") + u"/incoming-pstn-answered.txt"_s },
        sandbox.environment()));
    QVERIFY(sandbox.sessionBus().waitForName(u"com.Skype.API"_s));
    E2eSupport::Monitor monitor;
    QVERIFY(monitor.start(sandbox.environment()));
    QVERIFY(QTest::qWaitFor([&] { return simulator.state() == QProcess::NotRunning; }, 120000));
    // The detection script failed: the end script has nothing to end.
    QVERIFY2(monitor.waitForLog(u"Corvane was not told of the call from \"+15555550100\" (\"Ann Lee\"): osascript "
                                u"exited with status 1: execution error: Corvane got an error: Can't continue. "
                                u"(-1708)."_s),
        qPrintable(monitor.log()));
    QCOMPARE(monitor.quit(), 0);

    int exitCode = -1;
    const QList<Row> calls = rows(exportCalls(sandbox.home(), &exitCode));
    QCOMPARE(exitCode, 0);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().value(u"corvane"_s), u"failed"_s);
    QCOMPARE(calls.first().value(u"outcome"_s), u"answered"_s);

    // What the Calls list marks the call with, and says in the mark's tooltip.
    CallHistoryStore store;
    QCOMPARE(store.openForReading(sandbox.home() + u"/.local/share/com.corvane.skypemonitor/calls.sqlite"_s),
        CallHistoryStore::Status::Ok);
    const std::optional<CallRecord> record = store.record(calls.first().value(u"id"_s));
    QVERIFY(record);
    QVERIFY(record->call.detectionScriptFailed);
    const QString mark = CallListModel::corvaneProblemText(record->call);
    QVERIFY2(
        mark.contains(u"osascript exited with status 1: execution error: Corvane got an error"_s), qPrintable(mark));
}

QTEST_GUILESS_MAIN(tst_HistoryEndToEnd)
#include "tst_HistoryEndToEnd.moc"
