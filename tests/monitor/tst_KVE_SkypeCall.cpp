// SPDX-License-Identifier: MIT
#include "KVE_SkypeCall.h"
#include "MockClock.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A clock that moves one second at each reading.
class TickingClock : public MockClock
{
public:
    // Seen through the records below, the first reading is 04:00:00 UTC and later ones follow at
    // 04:00:01, 04:00:02 and so on.
    TickingClock()
        : MockClock(QDateTime(QDate(2026, 12, 22), QTime(4, 0), Qt::UTC))
    {
        // The step is in milliseconds. As two readings are never equal, an unchanged date in a
        // test shows that the record did not take a new time.
        setStepPerReading(1000);
    }
};

} // namespace

// Checks a call record's initial state, its setters and its text form. Most checks rest on the
// modification date: it moves when a setter stores something new and stays put otherwise.
class tst_KVE_SkypeCall : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshRecord();
    void valueSetters_data();
    void valueSetters();
    void stringSettersCompareByIdentity();
    void description();
};

void tst_KVE_SkypeCall::freshRecord()
{
    // The clock is not handed to the record, yet it must exist before the record is built, since
    // the dates checked below come from it.
    TickingClock clock;
    QString callID = u"12"_s;
    const auto call = KVE_SkypeCall::skypeCallWithCallID(callID);
    // Changes the caller's string after the record was made. The record must still say 12, not 92.
    callID[0] = u'9';
    QCOMPARE(call->callID(), u"12"_s);
    QVERIFY(QRegularExpression(u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s)
                .match(call->identifier())
                .hasMatch());
    // The identifier belongs to the record and is not derived from the call ID: a second record
    // for call 12 gets another one.
    QVERIFY(call->identifier() != KVE_SkypeCall(u"12"_s).identifier());
    QCOMPARE(call->creationDate(), QDateTime(QDate(2026, 12, 22), QTime(4, 0), Qt::UTC));
    // Holds only if both dates come from one clock reading, as a second reading would be one
    // second later.
    QCOMPARE(call->modificationDate(), call->creationDate());
    QVERIFY(!call->name().isNull() && call->name().isEmpty());
    QVERIFY(!call->number().isNull() && call->number().isEmpty());
    QVERIFY(!call->requestedCallInfo() && !call->isIncoming());
    QVERIFY(!call->notifiedCorvaneOfStart() && !call->notifiedCorvaneOfEnd());
    QCOMPARE(call->ringCount(), 0);
    QCOMPARE(call->duration(), 0);
}

// The number in each row selects a case of the switch in valueSetters(), so the two must be kept
// in step.
void tst_KVE_SkypeCall::valueSetters_data()
{
    QTest::addColumn<int>("field");
    QTest::newRow("requestedCallInfo") << 0;
    QTest::newRow("isIncoming") << 1;
    QTest::newRow("ringCount") << 2;
    QTest::newRow("duration") << 3;
    QTest::newRow("notifiedCorvaneOfStart") << 4;
    QTest::newRow("notifiedCorvaneOfEnd") << 5;
}

void tst_KVE_SkypeCall::valueSetters()
{
    QFETCH(int, field);
    TickingClock clock;
    KVE_SkypeCall call(u"12"_s);
    // Sets the chosen field to its on or off value and tells whether the getter returns it. Field
    // 5 is handled by the default branch, so a new row needs a case of its own.
    const auto set = [&](bool on) {
        switch (field) {
        case 0:
            call.setRequestedCallInfo(on);
            return call.requestedCallInfo() == on;
        case 1:
            call.setIsIncoming(on);
            return call.isIncoming() == on;
        case 2:
            call.setRingCount(on ? 7 : 0);
            return call.ringCount() == (on ? 7 : 0);
        case 3:
            call.setDuration(on ? 75 : 0);
            return call.duration() == (on ? 75 : 0);
        case 4:
            call.setNotifiedCorvaneOfStart(on);
            return call.notifiedCorvaneOfStart() == on;
        default:
            call.setNotifiedCorvaneOfEnd(on);
            return call.notifiedCorvaneOfEnd() == on;
        }
    };
    const QDateTime created = call.modificationDate();
    QVERIFY(set(false)); // the value already stored: not a change
    QCOMPARE(call.modificationDate(), created);
    QVERIFY(set(true));
    const QDateTime changed = call.modificationDate();
    QVERIFY(changed > created);
    QVERIFY(set(true));
    QCOMPARE(call.modificationDate(), changed);
    QCOMPARE(call.creationDate(), created);
}

void tst_KVE_SkypeCall::stringSettersCompareByIdentity()
{
    TickingClock clock;
    KVE_SkypeCall call(u"12"_s);
    QDateTime last = call.modificationDate();
    // Reports whether the date moved since the previous call, then remembers the new date, so
    // every step below is judged alone.
    const auto moved = [&] {
        const bool result = call.modificationDate() != last;
        last = call.modificationDate();
        return result;
    };

    const QString number = QString::fromLatin1("5550100");
    call.setNumber(number);
    QVERIFY(moved());
    call.setNumber(call.number()); // the very string stored
    QVERIFY(!moved());
    // The stored string still shares its characters with number, which makes it the same string to
    // the setter.
    call.setNumber(number);
    QVERIFY(!moved());
    // The copy shares its buffer with number at first. That sharing is what forces detach() to
    // allocate a new one.
    QString copy = number;
    copy.detach(); // equal text, another string
    call.setNumber(copy);
    QVERIFY(moved());
    QCOMPARE(call.number(), number);

    call.setName(call.name()); // the initial empty string itself
    QVERIFY(!moved());
    call.setName(u"Ann"_s);
    QVERIFY(moved());
    // A null string counts as a change from Ann, but is kept as an empty string that is not null.
    call.setName(QString());
    QVERIFY(moved());
    QVERIFY(!call.name().isNull() && call.name().isEmpty());
}

void tst_KVE_SkypeCall::description()
{
    TickingClock clock;
    KVE_SkypeCall call(u"12"_s);
    // The quotes inside the name appear unescaped in the expected text.
    call.setName(u"Ann \"Lee\""_s);
    // Three setters change something here, each reading the clock once after the reading at
    // construction, hence 04:00:03 as the modification date.
    call.setRingCount(2);
    call.setNotifiedCorvaneOfStart(true);

    const QString address = u"0x"_s + QString::number(reinterpret_cast<quintptr>(&call), 16);
    const QString expected = u"<KVE_SkypeCall "_s + address
        + u"> {\n"
          u"\tidentifier: \""_s
        + call.identifier()
        + u"\", \n"
          u"\tcallID: \"12\", \n"
          u"\tcreationDate: 2026-12-22 04:00:00 +0000, \n"
          u"\tmodificationDate: 2026-12-22 04:00:03 +0000, \n"
          u"\trequestedCallInfo: 0, \n"
          u"\tisIncoming: 0, \n"
          u"\tname: \"Ann \"Lee\"\", \n"
          u"\tnumber: \"\", \n"
          u"\tringCount: 2, \n"
          u"\tduration: 0, \n"
          u"\tnotifiedCorvaneOfStart: 1, \n"
          u"\tnotifiedCorvaneOfEnd: 0\n"
          u"}\n"_s;
    QCOMPARE(call.description(), expected);
    // One line opens the block, twelve hold fields and one closes it: 14 line breaks.
    QCOMPARE(call.description().count(u'\n'), 14);
}

QTEST_GUILESS_MAIN(tst_KVE_SkypeCall)
#include "tst_KVE_SkypeCall.moc"
