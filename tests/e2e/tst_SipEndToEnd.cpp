// SPDX-License-Identifier: MIT
// SIP calls between two real baresip processes on loopback, followed by the
// real monitor (offscreen, private buses) through the user's ctrl_tcp, with
// corvane-stub as osascript. Every address is on 127.0.0.1: the configs bind
// there, the URIs are IP literals and the DNS server is 127.0.0.1:53.
//
// The test answers through baresip's console module (a "a" datagram), as the
// user's key press would: ctrl_tcp serves one client at a time in baresip
// 1.0.0, and that client is the monitor.
#include "Baresip.h"
#include "E2eSupport.h"
#include "MonitorSandbox.h"
#include "PrivateBus.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace Qt::StringLiterals;
using E2eSupport::StubEntry;

namespace {

using BaresipSupport::Baresip;
using BaresipSupport::freePorts;
using E2eSupport::deadline;
const QString ann = u"+15555550100"_s;

QString detectedLine(const QString &number, const QString &name)
{
    return u"SIP detected incoming call from \""_s + number + u"\" (\""_s + name + u"\")."_s;
}

} // namespace

class tst_SipEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void answeredCall();
    void neverAnsweredThenAnswered();
    void autoAnswer();
    void baresipStartedAfterTheMonitor();
    void baresipKilledMidCallAndRestarted();

private:
    QProcessEnvironment environment() const { return m_sandbox.environment(); }
    QString ctrlAddress() const { return u"127.0.0.1:"_s + QString::number(m_ctrlPort); }
    // The user's baresip: ctrl_tcp for the monitor, the console to answer.
    std::unique_ptr<Baresip> userAgent(bool autoAnswer = false);
    // A caller with a display name and a number, who dials the user and
    // quits (hanging up) after the given seconds.
    std::unique_ptr<Baresip> caller(int seconds, const QString &account = QString());
    bool startMonitor(const QVariantMap &settings = {});
    bool waitForLog(const QString &text, int count = 1) { return m_monitor.waitForLog(text, count); }
    bool answer();
    QList<StubEntry> entries() const { return E2eSupport::stubEntries(environment()); }
    // Waits until the stub has count entries, the last one ended when asked.
    bool waitForEntries(int count, bool lastEnded);
    void checkEntry(const StubEntry &entry, const QString &number, const QString &name);
    void checkDuration(const StubEntry &entry, Baresip &user);

    MonitorSandbox m_sandbox;
    E2eSupport::Monitor m_monitor;
    quint16 m_userPort = 0, m_callerPort = 0, m_ctrlPort = 0, m_consPort = 0;
    QDateTime m_started;
};

void tst_SipEndToEnd::initTestCase()
{
    for (const char *name : { "CORVANE_SKYPE_MONITOR", "CORVANE_STUB" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY2(!QStandardPaths::findExecutable(u"baresip"_s).isEmpty(),
        "baresip is missing: scripts/install-deps.sh installs baresip-core");
    QVERIFY2(QFile::exists(BaresipSupport::modules + u"/ctrl_tcp.so"_s),
        qPrintable(BaresipSupport::modules + u" has no ctrl_tcp.so"_s));
    QVERIFY(m_sandbox.start(qEnvironmentVariable("CORVANE_STUB")));
}

void tst_SipEndToEnd::init()
{
    QVERIFY(m_sandbox.newHome());
    QSet<quint16> taken;
    m_userPort = freePorts(taken, 2);
    m_callerPort = freePorts(taken, 2);
    m_ctrlPort = freePorts(taken);
    m_consPort = freePorts(taken);
    QCOMPARE(taken.size(), 6);
    m_started = QDateTime::currentDateTimeUtc().addSecs(-1);
}

void tst_SipEndToEnd::cleanup()
{
    m_monitor.kill();
}

std::unique_ptr<Baresip> tst_SipEndToEnd::userAgent(bool autoAnswer)
{
    const QString folder = m_sandbox.homeFile(u"user"_s);
    const QString extra = u"module cons.so\ncons_listen 127.0.0.1:"_s + QString::number(m_consPort)
        + u"\nmodule_app ctrl_tcp.so\nctrl_tcp_listen 127.0.0.1:"_s + QString::number(m_ctrlPort) + u'\n';
    return std::make_unique<Baresip>(folder, BaresipSupport::config(m_userPort, folder, extra),
        u"<sip:me@127.0.0.1:"_s + QString::number(m_userPort) + u">;regint=0"_s
            + (autoAnswer ? u";answermode=auto"_s : QString()) + u'\n');
}

std::unique_ptr<Baresip> tst_SipEndToEnd::caller(int seconds, const QString &account)
{
    const QString folder = m_sandbox.homeFile(u"caller"_s);
    auto agent = std::make_unique<Baresip>(folder, BaresipSupport::config(m_callerPort, folder),
        (account.isEmpty() ? u"\"Ann Lee\" <sip:"_s + ann : account) + u"@127.0.0.1:"_s + QString::number(m_callerPort)
            + u">;regint=0\n"_s);
    const bool started = agent->start(environment(),
        { u"-e"_s, u"/dial sip:me@127.0.0.1:"_s + QString::number(m_userPort), u"-t"_s, QString::number(seconds) });
    if (!started)
        qWarning("the caller's baresip did not start: %s", agent->output().constData());
    return started ? std::move(agent) : nullptr;
}

bool tst_SipEndToEnd::startMonitor(const QVariantMap &settings)
{
    QVariantMap values = settings;
    values.insert(u"sipAddress"_s, ctrlAddress());
    return m_sandbox.writeSettings(values) && m_monitor.start(environment());
}

bool tst_SipEndToEnd::answer()
{
    QUdpSocket console;
    return console.writeDatagram("a", QHostAddress::LocalHost, m_consPort) == 1;
}

bool tst_SipEndToEnd::waitForEntries(int count, bool lastEnded)
{
    return QTest::qWaitFor(
        [&] {
            const QList<StubEntry> found = entries();
            return found.size() == count && found.last().end.isEmpty() != lastEnded;
        },
        deadline);
}

void tst_SipEndToEnd::checkEntry(const StubEntry &entry, const QString &number, const QString &name)
{
    static const QRegularExpression uuid(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
    QVERIFY2(uuid.match(entry.identifier).hasMatch(), qPrintable(entry.identifier));
    QCOMPARE(entry.number, number);
    QCOMPARE(entry.name, name);
    QCOMPARE(entry.device, u"SIP"_s);
    QVERIFY(QDateTime::fromString(entry.start, Qt::ISODate) >= m_started);
}

void tst_SipEndToEnd::checkDuration(const StubEntry &entry, Baresip &user)
{
    // The monitor times the call from its own reading of the events: within
    // a second of what baresip says.
    QVERIFY(user.waitFor("terminated (duration:"));
    const int reported = user.reportedDuration();
    static const QRegularExpression note(u"^Call duration: 0:0(\\d)$"_s);
    const QRegularExpressionMatch match = note.match(entry.note);
    QVERIFY2(match.hasMatch(), qPrintable(entry.note));
    QVERIFY2(qAbs(match.captured(1).toInt() - reported) <= 1,
        qPrintable(entry.note + u" against baresip's "_s + QString::number(reported)));
    QVERIFY(QDateTime::fromString(entry.end, Qt::ISODate) >= QDateTime::fromString(entry.start, Qt::ISODate));
}

void tst_SipEndToEnd::answeredCall()
{
    auto user = userAgent();
    QVERIFY(user->start(environment()));
    QVERIFY(startMonitor());
    QVERIFY(waitForLog(u"Connected to the SIP softphone at "_s + ctrlAddress() + u'.'));

    auto call = caller(5);
    QVERIFY(call);
    QVERIFY(waitForLog(detectedLine(ann, u"Ann Lee"_s)));
    QVERIFY(answer());
    QVERIFY(call->waitForExit());
    QVERIFY(waitForEntries(1, true));
    const StubEntry entry = entries().first();
    checkEntry(entry, ann, u"Ann Lee"_s);
    checkDuration(entry, *user);

    // Skype is switched on but not there: its error line, and the monitor
    // runs for the softphone; stopping it disconnects.
    QCOMPARE(m_monitor.quit(), 0);
    const QString log = m_monitor.log();
    const QString missing = E2eSupport::firstMissingInOrder(log,
        { u"Corvane Skype Monitor launched."_s, u"Error: Skype is not running."_s,
            u"Connected to the SIP softphone at "_s + ctrlAddress() + u'.', detectedLine(ann, u"Ann Lee"_s),
            u"Disconnected."_s });
    QVERIFY2(missing.isNull(), qPrintable(u"missing in the log, in order: "_s + missing + u"\n"_s + log));
    QCOMPARE(log.count(u"SIP detected incoming call"_s), 1);
}

void tst_SipEndToEnd::neverAnsweredThenAnswered()
{
    auto user = userAgent();
    QVERIFY(user->start(environment()));
    // A prefix to add shows which numbers are prepared: not an address.
    QVERIFY(startMonitor({ { u"addPrefix"_s, u"9"_s } }));
    QVERIFY(waitForLog(u"Connected to the SIP softphone at "_s + ctrlAddress() + u'.'));

    // A caller with neither display name nor number, never answered.
    auto first = caller(2, u"<sip:alice"_s);
    QVERIFY(first);
    const QString alice = u"alice@127.0.0.1:"_s + QString::number(m_callerPort);
    QVERIFY(waitForLog(detectedLine(alice, u"Unknown"_s)));
    QVERIFY(first->waitForExit());
    first.reset();

    auto second = caller(5);
    QVERIFY(second);
    QVERIFY(waitForLog(detectedLine(ann, u"Ann Lee"_s)));
    QVERIFY(answer());
    QVERIFY(second->waitForExit());
    // The events of one connection come in order: once the second call has
    // ended, the end of the first has been read.
    QVERIFY(waitForEntries(2, true));
    const QList<StubEntry> found = entries();
    checkEntry(found.at(0), alice, u"Unknown"_s);
    QVERIFY(found.at(0).end.isEmpty());
    QVERIFY(found.at(0).note.isEmpty());
    checkEntry(found.at(1), u"9"_s + ann, u"Ann Lee"_s);
    checkDuration(found.at(1), *user);
}

void tst_SipEndToEnd::autoAnswer()
{
    // baresip answers by itself and sends no CALL_INCOMING.
    auto user = userAgent(true);
    QVERIFY(user->start(environment()));
    QVERIFY(startMonitor());
    QVERIFY(waitForLog(u"Connected to the SIP softphone at "_s + ctrlAddress() + u'.'));
    auto call = caller(3);
    QVERIFY(call);
    QVERIFY(waitForLog(detectedLine(ann, u"Ann Lee"_s)));
    QVERIFY(call->waitForExit());
    QVERIFY(waitForEntries(1, true));
    const StubEntry entry = entries().first();
    checkEntry(entry, ann, u"Ann Lee"_s);
    checkDuration(entry, *user);
}

void tst_SipEndToEnd::baresipStartedAfterTheMonitor()
{
    QVERIFY(startMonitor());
    QVERIFY(waitForLog(u"Waiting for the SIP softphone at "_s + ctrlAddress() + u'.'));
    auto user = userAgent(true);
    QVERIFY(user->start(environment()));
    QVERIFY(waitForLog(u"Connected to the SIP softphone at "_s + ctrlAddress() + u'.'));
    auto call = caller(3);
    QVERIFY(call);
    QVERIFY(call->waitForExit());
    QVERIFY(waitForEntries(1, true));
    checkEntry(entries().first(), ann, u"Ann Lee"_s);
    // Waiting is said once, however many attempts it took.
    QCOMPARE(m_monitor.log().count(u"Waiting for the SIP softphone"_s), 1);
}

void tst_SipEndToEnd::baresipKilledMidCallAndRestarted()
{
    auto user = userAgent();
    QVERIFY(user->start(environment()));
    QVERIFY(startMonitor());
    const QString connected = u"Connected to the SIP softphone at "_s + ctrlAddress() + u'.';
    QVERIFY(waitForLog(connected));

    auto first = caller(5);
    QVERIFY(first);
    QVERIFY(waitForLog(detectedLine(ann, u"Ann Lee"_s)));
    QVERIFY(answer());
    QVERIFY(user->waitFor("Call established"));
    user->kill();
    QVERIFY(waitForLog(u"The SIP softphone at "_s + ctrlAddress() + u" went away; waiting for it."_s));
    QVERIFY(waitForLog(u"Open SIP calls dropped without an end: 1."_s));
    // Its hang-up would wait for the dead peer's answer.
    first.reset();

    QVERIFY(user->start(environment()));
    QVERIFY(waitForLog(connected, 2));
    auto second = caller(5);
    QVERIFY(second);
    QVERIFY(waitForLog(detectedLine(ann, u"Ann Lee"_s), 2));
    QVERIFY(answer());
    QVERIFY(second->waitForExit());
    QVERIFY(waitForEntries(2, true));
    const QList<StubEntry> found = entries();
    // The call that went with baresip keeps no end; the next one is whole.
    checkEntry(found.at(0), ann, u"Ann Lee"_s);
    QVERIFY(found.at(0).end.isEmpty());
    checkEntry(found.at(1), ann, u"Ann Lee"_s);
    checkDuration(found.at(1), *user);
    QCOMPARE(m_monitor.log().count(u"went away"_s), 1);
}

QTEST_GUILESS_MAIN(tst_SipEndToEnd)
#include "tst_SipEndToEnd.moc"
