// SPDX-License-Identifier: MIT
// The real monitor with Debian's ModemManager on a private system bus, its
// modems fake AT modems of the test, corvane-stub as osascript on PATH. The
// test plays the network's side through the modems (a ring, the caller's
// number, the caller hanging up) and the user's through ModemManager
// (Accept, Hangup, as mmcli does).
#include "E2eSupport.h"
#include "FakeAtModem.h"
#include "ModemManagerNames.h"
#include "MonitorSandbox.h"
#include "RealModemManager.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Expected = E2eSupport::ExpectedEntry;

// A call-log entry of the modems': the name unknown, the device "Phone".
Expected phoneCall(const QString &number, int minSeconds = -1, int maxSeconds = -1)
{
    return { number, u"Unknown"_s, u"Phone"_s, minSeconds, maxSeconds };
}

// A withheld number is waited for 5 s before the ring is reported.
constexpr int reportDeadlineMs = 60000;

const QString detectedText = u"Phone detected incoming call"_s;

} // namespace

Q_DECLARE_METATYPE(QList<E2eSupport::ExpectedEntry>)

class tst_ModemManagerEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void scenario_data();
    void scenario();

private:
    // Plays one step of a row (see scenario_data()).
    bool play(const QString &step);
    bool allCallsOver() const;

    MonitorSandbox m_sandbox;
    QTemporaryDir m_sockets;
    std::unique_ptr<RealModemManager> m_modemManager;
    std::vector<std::unique_ptr<FakeAtModem>> m_modems;
    QStringList m_modemPaths; // ModemManager's, in the order of m_modems
    QList<int> m_lastCall; // per modem, the index of its last ring
    E2eSupport::Monitor m_monitor;
};

void tst_ModemManagerEndToEnd::initTestCase()
{
    for (const char *name : { "CORVANE_SKYPE_MONITOR", "CORVANE_STUB" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY(m_sandbox.start(qEnvironmentVariable("CORVANE_STUB")));
    QVERIFY(m_sockets.isValid());
}

void tst_ModemManagerEndToEnd::init()
{
    QVERIFY(m_sandbox.newHome());
    // A new ModemManager for each row: its calls and modems start afresh.
    m_modemManager = std::make_unique<RealModemManager>(m_sandbox.systemBus());
    QVERIFY2(m_modemManager->start(), qPrintable(m_modemManager->error()));
}

void tst_ModemManagerEndToEnd::cleanup()
{
    m_monitor.kill();
    if (!m_modemManager)
        return;
    if (QTest::currentTestFailed())
        qWarning("ModemManager's log, the end:\n%s", qPrintable(m_modemManager->log().right(20000)));
    // Ended before its modems, which it disables as it goes.
    const bool stopped = m_modemManager->stop();
    const QString why = m_modemManager->error();
    m_modemManager.reset();
    m_modems.clear();
    m_modemPaths.clear();
    m_lastCall.clear();
    QVERIFY2(stopped, qPrintable(why));
    QVERIFY(m_sandbox.systemBus().waitForName(u"org.freedesktop.ModemManager1"_s, false));
}

void tst_ModemManagerEndToEnd::scenario_data()
{
    QTest::addColumn<int>("modems");
    // ring M NUMBER         modem M rings with +CLIP (M counts from 0)
    // ring-withheld M       with the number withheld in +CLIP
    // ring-plain M NUMBER   a plain RING: the number only in AT+CLCC
    // reported N            the monitor has logged N rings
    // accept M, hangup M    the user answers or ends modem M's call in ModemManager
    // caller-hangs-up M     NO CARRIER, and AT+CLCC no longer lists the call
    // talk MS               the call goes on for MS milliseconds
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<Expected>>("expected");

    QTest::newRow("answered through ModemManager") << 1
                                                   << QStringList { u"ring 0 +15555550150"_s, u"reported 1"_s,
                                                          u"accept 0"_s, u"talk 1000"_s, u"caller-hangs-up 0"_s }
                                                   << QList<Expected> { phoneCall(u"+15555550150"_s, 1, 3) };
    QTest::newRow("hung up from our side")
        << 1 << QStringList { u"ring 0 +15555550151"_s, u"reported 1"_s, u"accept 0"_s, u"talk 1000"_s, u"hangup 0"_s }
        << QList<Expected> { phoneCall(u"+15555550151"_s, 1, 3) };
    // ModemManager ends a ringing call at its next AT+CLCC poll.
    QTest::newRow("missed") << 1 << QStringList { u"ring 0 +4930123456"_s, u"reported 1"_s, u"caller-hangs-up 0"_s }
                            << QList<Expected> { phoneCall(u"+4930123456"_s) };
    QTest::newRow("number withheld") << 1
                                     << QStringList { u"ring-withheld 0"_s, u"reported 1"_s, u"caller-hangs-up 0"_s }
                                     << QList<Expected> { phoneCall(u"Unknown"_s) };
    // ModemManager learns the number at its first poll, 1.75 to 2.75 s after
    // the call came.
    QTest::newRow("the number only at the first poll")
        << 1 << QStringList { u"ring-plain 0 +15555550152"_s, u"reported 1"_s, u"caller-hangs-up 0"_s }
        << QList<Expected> { phoneCall(u"+15555550152"_s) };
    QTest::newRow("two modems") << 2
                                << QStringList { u"ring 0 +15555550153"_s, u"ring 1 +15555550154"_s, u"reported 2"_s,
                                       u"accept 0"_s, u"talk 1000"_s, u"caller-hangs-up 0"_s, u"caller-hangs-up 1"_s }
                                << QList<Expected> { phoneCall(u"+15555550153"_s, 1, 3), phoneCall(u"+15555550154"_s) };
}

bool tst_ModemManagerEndToEnd::play(const QString &step)
{
    const QStringList words = step.split(u' ');
    const QString &kind = words.at(0);
    if (kind == u"reported"_s)
        return m_monitor.waitForLog(detectedText, words.at(1).toInt(), reportDeadlineMs);
    if (kind == u"talk"_s) {
        // The call's length, not a wait for something to happen.
        QTest::qWait(words.at(1).toInt());
        return true;
    }
    const qsizetype modem = words.at(1).toInt();
    if (modem < 0 || modem >= qsizetype(m_modems.size()))
        return false;
    FakeAtModem &fake = *m_modems.at(modem);
    if (kind.startsWith(u"ring"_s)) {
        const FakeAtModem::Caller caller = kind == u"ring-withheld"_s ? FakeAtModem::Caller::Withheld
            : kind == u"ring-plain"_s                                 ? FakeAtModem::Caller::Unannounced
                                                                      : FakeAtModem::Caller::Presented;
        m_lastCall[modem] = fake.ring(words.value(2), caller);
        return m_lastCall.at(modem) > 0;
    }
    if (kind == u"caller-hangs-up"_s)
        return fake.callerHangsUp(m_lastCall.at(modem));
    // The user's side: the modem's call that is still on.
    const QList<RealModemManager::Call> calls = m_modemManager->calls(m_modemPaths.at(modem));
    const auto on = std::find_if(calls.cbegin(), calls.cend(), [&](const RealModemManager::Call &call) {
        return kind == u"accept"_s ? call.state == ModemManagerNames::stateRingingIn
                                   : call.state != ModemManagerNames::stateTerminated;
    });
    if (on == calls.cend())
        return false;
    return kind == u"accept"_s ? m_modemManager->accept(on->path) : m_modemManager->hangUp(on->path);
}

bool tst_ModemManagerEndToEnd::allCallsOver() const
{
    return std::all_of(m_modemPaths.cbegin(), m_modemPaths.cend(), [this](const QString &modem) {
        const QList<RealModemManager::Call> calls = m_modemManager->calls(modem);
        return std::all_of(calls.cbegin(), calls.cend(),
            [](const RealModemManager::Call &call) { return call.state == ModemManagerNames::stateTerminated; });
    });
}

void tst_ModemManagerEndToEnd::scenario()
{
    QFETCH(int, modems);
    QFETCH(QStringList, steps);
    QFETCH(QList<Expected>, expected);
    // The scripts of different calls run side by side: both lists are
    // compared in the order of their numbers.
    const auto byNumber = [](const auto &a, const auto &b) { return a.number < b.number; };
    std::stable_sort(expected.begin(), expected.end(), byNumber);

    QStringList found;
    for (int i = 0; i < modems; ++i) {
        const QString model = u"Fake AT Modem "_s + QChar(u'A' + i);
        auto modem = std::make_unique<FakeAtModem>(model);
        QVERIFY(modem->listen(m_sockets.filePath(u"modem-"_s + QString::number(i) + u".sock"_s)));
        const QString path = m_modemManager->addModem(*modem);
        QVERIFY2(!path.isEmpty(), qPrintable(m_modemManager->error()));
        m_modems.push_back(std::move(modem));
        m_modemPaths << path;
        m_lastCall << 0;
        found << u"Phone modem found: "_s + model + u'.';
    }
    QVERIFY(m_sandbox.writeSettings(E2eSupport::onlySource(u"modemEnabled"_s)));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    QVERIFY(m_monitor.start(m_sandbox.environment()));
    for (const QString &line : std::as_const(found))
        QVERIFY2(m_monitor.waitForLog(line), qPrintable(m_monitor.log()));

    for (const QString &step : std::as_const(steps))
        QVERIFY2(play(step), qPrintable(step + u" failed: "_s + m_modemManager->error() + u'\n' + m_monitor.log()));
    // Every call over in ModemManager; then ModemManager goes, so that a
    // call the monitor had not seen end would be dropped with a log line.
    QVERIFY(QTest::qWaitFor([this] { return allCallsOver(); }, E2eSupport::deadline));
    QVERIFY2(m_modemManager->stop(), qPrintable(m_modemManager->error()));
    QVERIFY(m_monitor.waitForLog(u"ModemManager went away; waiting for it."_s));

    QList<E2eSupport::StubEntry> entries;
    (void)QTest::qWaitFor(
        [&] {
            entries = E2eSupport::stubEntries(m_sandbox.environment());
            std::stable_sort(entries.begin(), entries.end(), byNumber);
            return E2eSupport::entriesSettled(entries, expected);
        },
        E2eSupport::deadline);
    QCOMPARE(m_monitor.quit(), 0);

    const QString log = m_monitor.log();
    QVERIFY2(entries.size() == expected.size(), qPrintable(log));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString wrong = E2eSupport::entryMismatch(entries.at(i), expected.at(i), before);
        QVERIFY2(wrong.isNull(), qPrintable(wrong));
    }
    QCOMPARE(log.count(detectedText), qsizetype(expected.size()));
    QVERIFY2(!log.contains(u"dropped without an end"_s), qPrintable(log));
}

QTEST_GUILESS_MAIN(tst_ModemManagerEndToEnd)
#include "tst_ModemManagerEndToEnd.moc"
