// SPDX-License-Identifier: MIT
// The road every call takes: its times, its duration and its outcome.
#include "CallJournal.h"

#include "MockClock.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using CallModel::Outcome;

// Runs a CallJournal through start, answer and end while a MockClock supplies the time, then reads
// the finished CallEntry from the callEnded signal. The journal is never handed the clock, yet its
// start times are compared with MockClock::defaultStart(), so the clock has to be standing before
// a call starts. Other cases cover the initial Corvane state for each direction, the limit on open
// calls, and the text ids of outcomes and states.
Q_DECLARE_METATYPE(CallEntry)

class tst_CallJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void durationAndOutcome_data();
    void durationAndOutcome();
    void outgoingCallsAreNotSentToCorvane();
    void oldestOpenCallEndsUnknownBeyondTheBound();
    void idsRoundTrip();
};

namespace {

// Leaves start, end, outcome and duration alone, as filling those is the journal's work under
// test. The identifier is what tells two calls apart; the rest is the same for each.
CallEntry call(const QString &identifier, CallModel::Direction direction = CallModel::Direction::Incoming)
{
    CallEntry entry;
    entry.identifier = identifier;
    entry.source = u"sip"_s;
    entry.device = u"SIP"_s;
    entry.direction = direction;
    entry.number = u"+15555550100"_s;
    return entry;
}

} // namespace

void tst_CallJournal::durationAndOutcome_data()
{
    QTest::addColumn<int>("answerAfter"); // seconds, -1: never
    QTest::addColumn<int>("endAfter");
    QTest::addColumn<int>("serviceDuration"); // -1: none
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("duration"); // -1: none
    // Ringing does not count: answered at 5 and ended at 80 gives 80 - 5 = 75 seconds.
    QTest::newRow("answered: from answer to end") << 5 << 80 << -1 << int(Outcome::Answered) << 75;
    // The clock would again give 75, so a result of 70 can only come from the value passed to
    // end().
    QTest::newRow("the service's own count wins") << 5 << 80 << 70 << int(Outcome::Answered) << 70;
    QTest::newRow("never answered: no duration") << -1 << 30 << -1 << int(Outcome::Missed) << -1;
}

void tst_CallJournal::durationAndOutcome()
{
    QFETCH(int, answerAfter);
    QFETCH(int, endAfter);
    QFETCH(int, serviceDuration);
    QFETCH(int, outcome);
    QFETCH(int, duration);
    MockClock clock;
    CallJournal journal;
    QSignalSpy ended(&journal, &CallJournal::callEnded);
    journal.start(call(u"A"_s));
    QCOMPARE(journal.openCall(u"A"_s)->start, MockClock::defaultStart());
    if (answerAfter >= 0) {
        clock.advanceSeconds(answerAfter);
        journal.answer(u"A"_s);
    }
    // endAfter counts from the start, so the seconds already advanced come off: 80 - 5 = 75 more.
    // std::max turns the -1 of an unanswered call into 0; without it the clock would move 31
    // seconds instead of 30.
    clock.advanceSeconds(endAfter - std::max(answerAfter, 0));
    journal.end(u"A"_s, Outcome(outcome), serviceDuration >= 0 ? std::optional<qint64>(serviceDuration) : std::nullopt);
    QCOMPARE(ended.size(), 1);
    const auto entry = ended.first().first().value<CallEntry>();
    QCOMPARE(entry.end, MockClock::defaultStart().addSecs(endAfter));
    QCOMPARE(entry.outcome, std::optional(Outcome(outcome)));
    QCOMPARE(entry.duration, duration >= 0 ? std::optional<qint64>(duration) : std::nullopt);
    QCOMPARE(journal.openCallCount(), 0);
    // Told once: a second end of the same call adds nothing.
    journal.end(u"A"_s, Outcome::Unknown);
    QCOMPARE(ended.size(), 1);
}

void tst_CallJournal::outgoingCallsAreNotSentToCorvane()
{
    CallJournal journal;
    journal.start(call(u"A"_s, CallModel::Direction::Outgoing));
    QCOMPARE(journal.openCall(u"A"_s)->corvane, CallModel::CorvaneState::NotSent);
    journal.start(call(u"B"_s));
    QCOMPARE(journal.openCall(u"B"_s)->corvane, CallModel::CorvaneState::Pending);
}

void tst_CallJournal::oldestOpenCallEndsUnknownBeyondTheBound()
{
    CallJournal journal;
    QSignalSpy ended(&journal, &CallJournal::callEnded);
    // The <= starts one call more than the bound, so exactly one has to give way: "0", the first
    // started.
    for (qsizetype i = 0; i <= CallJournal::maxOpenCalls; ++i)
        journal.start(call(QString::number(i)));
    QCOMPARE(journal.openCallCount(), CallJournal::maxOpenCalls);
    QCOMPARE(ended.size(), 1);
    const auto entry = ended.first().first().value<CallEntry>();
    QCOMPARE(entry.identifier, u"0"_s);
    QCOMPARE(entry.outcome, std::optional(Outcome::Unknown));
}

void tst_CallJournal::idsRoundTrip()
{
    for (const Outcome outcome : { Outcome::Answered, Outcome::Missed, Outcome::Refused, Outcome::Busy,
             Outcome::Cancelled, Outcome::Failed, Outcome::Unknown })
        QCOMPARE(CallModel::outcomeFromId(CallModel::outcomeId(outcome)), std::optional(outcome));
    QCOMPARE(CallModel::corvaneStateId(CallModel::CorvaneState::NotSent), u"not-sent"_s);
    // An id has to match exactly; the enumerator's own spelling is not one, and gives nullopt
    // rather than Unknown.
    QCOMPARE(CallModel::outcomeFromId(u"Answered"), std::nullopt);
}

QTEST_GUILESS_MAIN(tst_CallJournal)
#include "tst_CallJournal.moc"
