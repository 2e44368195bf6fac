// SPDX-License-Identifier: MIT
// The KDE Connect source against kdeconnect-simulator on a private session
// bus, and its records of recent rings.
#include "KdeConnectRings.h"
#include "KdeConnectSource.h"
#include "PrivateBus.h"

#include <QMetaEnum>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks the records of recent rings and the source that follows KDE Connect. Rows of Event carry
// their own times into KdeConnectRings, so expiry is tested there without waiting. The source is
// tested with a simulator process that plays a text scenario on a private bus, while recorded()
// turns the source's signals into lines, compared in order with the expected ones. The source
// tests share one bus and one process object, so cleanup() must end the process and see its name
// leave the bus before the next scenario starts.
struct Event
{
    QString kind; // "ring" or "missed"
    QString device, number;
    qint64 atMs;
};

// Appends one line to events for each signal received, through the pointer; the list it returns is
// empty. It has to be called before start(), or the first state and log lines are lost. The lines
// carry no call id, so an "end" line is tied to its ring by its place in the list alone.
QStringList recorded(CallSource &source, QObject *context, QStringList *events)
{
    // An empty number is written as "?" and an empty name is left out, so "ring ? on Pixel 7" is a
    // call with neither.
    QObject::connect(&source, &CallSource::incoming, context,
                     [events](const QString &, const QString &number, const QString &name, const QString &device) {
                         *events << u"ring "_s + (number.isEmpty() ? u"?"_s : number)
                                 + (name.isEmpty() ? QString() : u" name "_s + name) + u" on "_s + device;
                     });
    QObject::connect(&source, &CallSource::ended, context, [events](const QString &, CallModel::Outcome outcome) {
        *events << u"end "_s + CallModel::outcomeId(outcome);
    });
    QObject::connect(&source, &CallSource::message, context, [events](const QString &text) { *events << u"log "_s + text; });
    // The state is written by its enum key, so the expected lines read "state Waiting" and do not
    // depend on the numeric values.
    QObject::connect(&source, &CallSource::stateChanged, context, [events](CallSource::State state) {
        *events << u"state "_s + QString::fromLatin1(QMetaEnum::fromType<CallSource::State>().valueToKey(int(state)));
    });
    return {};
}

// Prints both lists whole, one event a line, when they differ. A braced list passed as an argument
// needs parentheses around it, since the preprocessor splits arguments at commas inside braces.
// The arguments are evaluated more than once, so they must have no side effects.
#define COMPARE_EVENTS(actual, expected)                                                                           \
    QVERIFY2((actual) == (expected),                                                                               \
             qPrintable(u"got:\n  "_s + (actual).join(u"\n  "_s) + u"\nexpected:\n  "_s + (expected).join(u"\n  "_s)))

} // namespace

// QTest needs the metatype for the events column. The macro has to stand at global scope, after
// the namespace that declares Event.
Q_DECLARE_METATYPE(QList<Event>)

class tst_KdeConnectSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void rings_data();
    void rings();
    void ringRecordsAreBounded();
    void scenario_data();
    void scenario();
    void ringRecordsExpire();
    void missingServiceSaysWhatToDo();

private:
    bool startSimulator(const QByteArray &scenario);

    // Declared before the process, so it is destroyed after it: members go in reverse order.
    PrivateBus m_bus;
    QTemporaryDir m_dir;
    QProcess m_simulator;
    // Raised at each simulator start. It numbers the scenario files and the connections of
    // scenario(), so that rows do not share a name.
    int m_runs = 0;
};

// If the simulator's path is not set or the bus does not start, this fails and QTest runs none of
// the tests.
void tst_KdeConnectSource::initTestCase()
{
    QVERIFY(!qEnvironmentVariableIsEmpty("KDECONNECT_SIMULATOR"));
    QVERIFY(m_bus.start());
    QVERIFY(m_dir.isValid());
    PrivateBus::endWithTest(m_simulator);
}

// QTest calls this after each data row as well as after each plain test. A check that fails
// returns from its test at once and can leave the simulator running, and ringRecordsExpire()
// leaves it in a long pause even when it passes, so the process is killed here.
void tst_KdeConnectSource::cleanup()
{
    if (m_simulator.state() != QProcess::NotRunning) {
        m_simulator.kill();
        m_simulator.waitForFinished(5000);
    }
    // A name still held by the old process would satisfy the wait in startSimulator() before the
    // new one is on the bus.
    QVERIFY(m_bus.waitForName(u"org.kde.kdeconnect"_s, false));
}

// Writes the steps to a file of their own and starts the simulator on it. It returns true once the
// process runs and its name is on the bus, so a source started afterwards finds the service there.
// It returns false when the file cannot be written in full, the process does not start or the name
// does not appear in time.
bool tst_KdeConnectSource::startSimulator(const QByteArray &scenario)
{
    const QString file = m_dir.filePath(u"scenario-"_s + QString::number(++m_runs) + u".txt"_s);
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(scenario) != scenario.size())
        return false;
    // Closing flushes what QFile still buffers; the simulator could otherwise read a shortened
    // scenario.
    out.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child keeps the rest of the environment and gets just its session bus replaced, so it
    // meets the source on the private bus and not on the user's own.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
    m_simulator.setProcessEnvironment(env);
    // The simulator's errors appear in the test's output, while its standard output is thrown
    // away.
    m_simulator.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_simulator.setStandardOutputFile(QProcess::nullDevice());
    m_simulator.start(qEnvironmentVariable("KDECONNECT_SIMULATOR"), {file});
    return m_simulator.waitForStarted(10000) && m_bus.waitForName(u"org.kde.kdeconnect"_s);
}

void tst_KdeConnectSource::rings_data()
{
    // What each event does: a ring is call cN (N counting the events); a
    // missed call ends the call of its ring ("ends cN") or is a call of its
    // own ("alone"). Expired and replaced calls follow, as "unknown cN".
    QTest::addColumn<QList<Event>>("events");
    QTest::addColumn<QStringList>("expected");
    // The boundary rows are built from the constant, so they move with it; the "120 s" in their
    // names does not.
    const qint64 life = KdeConnectRings::defaultLifetimeMs;
    const QString a = u"pixel"_s, b = u"galaxy"_s, n = u"+15555550100"_s;

    QTest::newRow("missed after its ring ends it") << QList<Event> { { u"ring"_s, a, n, 0 },
        { u"missed"_s, a, n, 30'000 } } << QStringList { u"c1"_s, u"ends c1"_s };
    QTest::newRow("missed without its ring is a call of its own")
        << QList<Event> { { u"missed"_s, a, n, 0 } } << QStringList { u"alone"_s };
    // An age equal to the lifetime is already too old: expire(life) gives up c1 before the missed
    // call is looked up, and that call then stands alone.
    QTest::newRow("missed 120 s after the ring") << QList<Event> { { u"ring"_s, a, n, 0 }, { u"missed"_s, a, n, life } }
                                                 << QStringList { u"c1"_s, u"unknown c1"_s, u"alone"_s };
    // One millisecond younger than in the row above, and the record still matches.
    QTest::newRow("missed just inside 120 s") << QList<Event> { { u"ring"_s, a, n, 0 },
        { u"missed"_s, a, n, life - 1 } } << QStringList { u"c1"_s, u"ends c1"_s };
    // Phone and number must both match. Here the number is the same and the phone differs; in the
    // next row it is the other way round.
    QTest::newRow("missed on another phone")
        << QList<Event> { { u"ring"_s, a, n, 0 }, { u"missed"_s, b, n, 10 } } << QStringList { u"c1"_s, u"alone"_s };
    QTest::newRow("missed from another number")
        << QList<Event> { { u"ring"_s, a, n, 0 }, { u"missed"_s, a, u"+15555550101"_s, 10 } }
        << QStringList { u"c1"_s, u"alone"_s };
    // A match uses up the record, so the second missed call finds none.
    QTest::newRow("a second missed for one ring") << QList<Event> { { u"ring"_s, a, n, 0 }, { u"missed"_s, a, n, 10 },
        { u"missed"_s, a, n, 20 } } << QStringList { u"c1"_s, u"ends c1"_s, u"alone"_s };
    // The second ring from the same number on the same phone replaces the first, which ends as
    // unknown. The age then counts from the later ring: 150,000 - 60,000 = 90,000 ms, inside the
    // 120 s, whereas counted from the first ring it would be too old.
    QTest::newRow("the later of two rings counts")
        << QList<Event> { { u"ring"_s, a, n, 0 }, { u"ring"_s, a, n, 60'000 }, { u"missed"_s, a, n, 150'000 } }
        << QStringList { u"c1"_s, u"unknown c1"_s, u"c2"_s, u"ends c2"_s };
    // The one before ends as the next one rings.
    QTest::newRow("no number on both") << QList<Event> { { u"ring"_s, a, QString(), 0 },
        { u"missed"_s, a, QString(), 10 } }
                                       << QStringList { u"c1"_s, u"ends c1"_s };
    // The second ring is on another phone, so it does not replace c1; c1 goes because its lifetime
    // is over when the next event comes.
    QTest::newRow("a ring nobody calls missed") << QList<Event> { { u"ring"_s, a, n, 0 }, { u"ring"_s, b, n, life } }
                                                << QStringList { u"c1"_s, u"unknown c1"_s, u"c2"_s };
}

// Replays a row with the event times as the clock. Records that run out or are replaced come back
// as ids and are written down as "unknown", ahead of what the event itself leads to.
void tst_KdeConnectSource::rings()
{
    QFETCH(QList<Event>, events);
    QFETCH(QStringList, expected);
    KdeConnectRings rings;
    QStringList got;
    const auto unknown = [&](const QStringList &ids) {
        for (const QString &id : ids)
            got << u"unknown "_s + id;
    };
    for (qsizetype i = 0; i < events.size(); ++i) {
        const Event &event = events.at(i);
        unknown(rings.expire(event.atMs));
        if (event.kind == u"ring"_s) {
            // The number is the event's place in the row, missed calls included: a ring that is
            // the third event is c3, even if it is only the second ring.
            const QString id = u"c"_s + QString::number(i + 1);
            unknown(rings.ring(event.device, event.number, event.atMs, id));
            got << id;
        } else if (const std::optional<QString> rung = rings.missed(event.device, event.number, event.atMs)) {
            got << u"ends "_s + *rung;
        } else {
            got << u"alone"_s;
        }
    }
    QCOMPARE(got, expected);
    // Every record goes once its time is up.
    rings.expire(events.last().atMs + KdeConnectRings::defaultLifetimeMs);
    QCOMPARE(rings.size(), 0);
    // With no records left there is no time to wait for, so the optional is empty.
    QVERIFY(!rings.nextExpiry());
}

void tst_KdeConnectSource::ringRecordsAreBounded()
{
    KdeConnectRings rings;
    // Many callers, and one caller again and again behind an older ring.
    rings.ring(u"pixel"_s, u"+15555550999"_s, 0, u"first"_s);
    QStringList ended;
    // Each round rings once from a new number and once from the same one. The repeated caller
    // replaces its own record, and the new callers push the count up to the limit. expire() is not
    // called here, so the bound has to hold without it.
    for (int i = 0; i < 5 * KdeConnectRings::maxRecords; ++i) {
        ended << rings.ring(u"pixel"_s, u"+1555555"_s + QString::number(i), i, u"a"_s + QString::number(i));
        ended << rings.ring(u"pixel"_s, u"+15555550000"_s, i, u"b"_s + QString::number(i));
    }
    // 10 * maxRecords + 1 rings went in and maxRecords records remain, so the rest must have been
    // handed back as ended. With a limit of 10, for example, that is 101 rings, 10 kept and 91
    // ended.
    QCOMPARE(rings.size(), KdeConnectRings::maxRecords);
    // Every call that lost its record ended, each once.
    QCOMPARE(ended.size(), qsizetype(2 * 5 * KdeConnectRings::maxRecords + 1 - KdeConnectRings::maxRecords));
    // A set drops duplicates, so equal sizes mean that no id was handed back twice.
    QCOMPARE(QSet<QString>(ended.begin(), ended.end()).size(), ended.size());
    QVERIFY(ended.contains(u"first"_s));
    // The newest is kept, the oldest went.
    QCOMPARE(rings.missed(u"pixel"_s, u"+15555550000"_s, 5 * KdeConnectRings::maxRecords),
        std::optional<QString>(u"b"_s + QString::number(5 * KdeConnectRings::maxRecords - 1)));
    QVERIFY(!rings.missed(u"pixel"_s, u"+15555550999"_s, 5 * KdeConnectRings::maxRecords));
}

void tst_KdeConnectSource::scenario_data()
{
    QTest::addColumn<QByteArray>("steps");
    QTest::addColumn<QStringList>("expected");

    // Each scenario's last step has its time to arrive before the daemon leaves.
    const QByteArray phone = "phone pixel7 Pixel 7\nattach\npause 100\n";
    const QByteArray end = "pause 100\n";
    // The lines that the steps in phone lead to. Rows put them in front of their own lines and
    // close with leaves, which is what the source reports when the simulator exits at the end of
    // its steps.
    const QStringList connected{u"state Waiting"_s, u"state Connected"_s, u"log KDE Connect: Pixel 7 is reachable."_s};
    const QStringList leaves{u"log KDE Connect: Pixel 7 is no longer reachable."_s,
                             u"log KDE Connect went away; waiting for it."_s, u"state Waiting"_s};

    // What follows the number is the name, space included: "Ann Lee" arrives whole.
    QTest::newRow("a ring with a contact name")
        << phone + "ring pixel7 +15555550100 Ann Lee\n" + end
        << connected + QStringList{u"ring +15555550100 name Ann Lee on Pixel 7"_s} + leaves;
    // The daemon gives the number as the name when the caller is no contact.
    QTest::newRow("a caller not in the contacts, written with separators")
        << phone + "ring pixel7 +1-555-555-0101\n" + end
        << connected + QStringList{u"ring +15555550101 on Pixel 7"_s} + leaves;
    // A dash in the steps means no number; the source passes it on as an empty string, recorded as
    // "?".
    QTest::newRow("no number") << phone + "ring pixel7 -\n" + end << connected + QStringList{u"ring ? on Pixel 7"_s} + leaves;
    // The first missed call belongs to the ring before it and just ends it. The second had no
    // ring, so the source reports a ring and its end together, and the end still has a call to
    // belong to.
    QTest::newRow("missed after its ring, and a missed call alone") << phone
            + "ring pixel7 +15555550102 Bo\npause 20\nmissed pixel7 +15555550102 Bo\nmissed pixel7 +15555550103\n" + end
                                                                    << connected
            + QStringList { u"ring +15555550102 name Bo on Pixel 7"_s, u"end missed"_s,
                  u"ring +15555550103 on Pixel 7"_s, u"end missed"_s }
            + leaves;
    // Its first call comes before the source has listed it again.
    QTest::newRow("a phone paired later")
        << "stranger s9 Galaxy S9\nattach\npause 50\npair s9\nring s9 +15555550104\npause 50\nunpair s9\n"_ba
        << QStringList{u"state Waiting"_s, u"state Connected"_s, u"log KDE Connect: Galaxy S9 is reachable."_s,
                       u"ring +15555550104 on Galaxy S9"_s, u"log KDE Connect: Galaxy S9 is no longer reachable."_s,
                       u"log KDE Connect went away; waiting for it."_s, u"state Waiting"_s};
    // No state line is expected while the phone is away: the source stays Connected as long as the
    // daemon is there, and the phone's coming and going is logged.
    QTest::newRow("out of reach and back")
        << phone + "pause 20\nunreachable pixel7\npause 50\nreachable pixel7\npause 50\nring pixel7 +15555550105\n" + end
        << connected + QStringList{u"log KDE Connect: Pixel 7 is no longer reachable."_s,
                                   u"log KDE Connect: Pixel 7 is reachable."_s, u"ring +15555550105 on Pixel 7"_s}
            + leaves;
    // The spoofed ring must leave no line, and the real ring after it shows that the source still
    // listens.
    QTest::newRow("a spoofed ring")
        << phone + "spoof pixel7 +15555550199 Mallory\nring pixel7 +15555550106\n" + end
        << connected + QStringList{u"ring +15555550106 on Pixel 7"_s} + leaves;
    // The source is already Waiting when the daemon returns, so it goes straight to Connected.
    // That is why the second part spells out its lines instead of using connected again, whose
    // first line is Waiting.
    QTest::newRow("the daemon restarted")
        << phone + "pause 20\nquit\npause 50\nstart\nattach\nring pixel7 +15555550107\n" + end
        << connected + leaves + QStringList{u"state Connected"_s, u"log KDE Connect: Pixel 7 is reachable."_s,
                                            u"ring +15555550107 on Pixel 7"_s}
            + leaves;
}

void tst_KdeConnectSource::scenario()
{
    QFETCH(QByteArray, steps);
    QFETCH(QStringList, expected);
    QVERIFY(startSimulator(steps));
    // The source comes after startSimulator(), so the service is on the bus when it starts and no
    // "not running" line gets in front of the expected ones.
    KdeConnectSource source(m_bus.connect(u"source-"_s + QString::number(m_runs)));
    QStringList events;
    recorded(source, this, &events);
    source.start();
    // qWaitFor() runs the event loop, so the source handles its signals while the scenario plays.
    // The minute is an upper limit; the wait ends with the process.
    QVERIFY(QTest::qWaitFor([&] { return m_simulator.state() == QProcess::NotRunning; }, 60000));
    QCOMPARE(m_simulator.exitCode(), 0);
    (void)QTest::qWaitFor([&] { return events.size() >= expected.size(); }, 10000);
    // The result of the wait above is ignored on purpose: after a timeout this check fails and
    // prints both lists. As that wait stops at "at least as many", surplus lines are caught here
    // too.
    COMPARE_EVENTS(events, expected);
    source.stop();
    // No event loop runs between stop() and this line, so stop() has to report the state before it
    // returns.
    QCOMPARE(events.last(), u"state Disconnected"_s);
}

void tst_KdeConnectSource::ringRecordsExpire()
{
    // The long pause keeps the daemon on the bus, so the call cannot end because the daemon left.
    // cleanup() kills the process.
    QVERIFY(startSimulator("phone pixel7 Pixel 7\nattach\nring pixel7 +15555550108\npause 200000\n"));
    KdeConnectSource source(m_bus.connect(u"source-expiry"_s));
    // Set before start(), so that the ring is recorded with 300 ms and the test does not wait out
    // the default lifetime.
    source.setRingLifetime(300);
    QStringList events;
    recorded(source, this, &events);
    source.start();
    QVERIFY(QTest::qWaitFor([&] { return events.contains(u"ring +15555550108 on Pixel 7"_s); }, 20000));
    QCOMPARE(source.ringRecordCount(), 1);
    // Nothing more arrives from the phone, so the source has to drop the record by itself as time
    // passes.
    QVERIFY(QTest::qWaitFor([&] { return source.ringRecordCount() == 0; }, 10000));
    // Nobody said it was missed: how it ended is not known.
    QCOMPARE(events.last(), u"end unknown"_s);
}

void tst_KdeConnectSource::missingServiceSaysWhatToDo()
{
    // No kdeconnectd on the bus: said once, with what to do; the source waits.
    {
        KdeConnectSource source(m_bus.connect(u"no-daemon"_s));
        QStringList events;
        recorded(source, this, &events);
        source.start();
        // Stops at the second line; a third one that has come by then fails the comparison.
        QVERIFY(QTest::qWaitFor([&] { return events.size() >= 2; }, 10000));
        COMPARE_EVENTS(events,
            (QStringList { u"state Waiting"_s,
                u"log KDE Connect is not running: install it for calls of a paired Android phone, or switch Android "
                u"phones off in Preferences."_s }));
    }
    // No session bus at all.
    KdeConnectSource source(QDBusConnection(u"no-such-connection"_s));
    QStringList events;
    recorded(source, this, &events);
    source.start();
    // Compared with no wait: both lines have to come from within start(). The state is
    // Disconnected and not Waiting, since without a bus there is nothing that could announce the
    // service.
    COMPARE_EVENTS(events,
        (QStringList { u"log No session bus: KDE Connect is not followed; switch Android phones off in Preferences."_s,
            u"state Disconnected"_s }));
}

// A core application without a GUI is enough: it gives D-Bus and QProcess their event loop and
// needs no display.
QTEST_GUILESS_MAIN(tst_KdeConnectSource)
#include "tst_KdeConnectSource.moc"
