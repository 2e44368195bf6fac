// SPDX-License-Identifier: MIT
// Caller text bounded as a source takes it, and the log of a flood.
#include "BurstLog.h"
#include "CallerText.h"
#include "MockClock.h"
#include "TestSupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_CallerText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cut_data();
    void cut();
    void boundsPerKindAndOneLineForAFlood();
    void burstLogsStartAndCount();
};

void tst_CallerText::cut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("short enough") << u"Ann Lee"_s << 7 << u"Ann Lee"_s;
    QTest::newRow("one unit too long") << u"Ann Leee"_s << 7 << u"Ann Le…"_s;
    // U+1F642 is two units: cutting between them would leave half a character.
    QTest::newRow("a pair across the cut") << u"abcde\U0001F642xyz"_s << 7 << u"abcde…"_s;
    QTest::newRow("a pair before the cut") << u"abcd\U0001F642xyz"_s << 7 << u"abcd\U0001F642…"_s;
    QTest::newRow("empty") << u""_s << 7 << u""_s;
}

void tst_CallerText::cut()
{
    QFETCH(QString, text);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    const QString cut = CallerText::cut(text, limit);
    QCOMPARE(cut, expected);
    QVERIFY(cut.size() <= limit);
}

void tst_CallerText::boundsPerKindAndOneLineForAFlood()
{
    MockClock clock;
    TestSupport::StderrCapture capture;
    CallerText text(u"KDE Connect"_s);
    const QString huge(100'013, u'x');
    for (int i = 0; i < 10'000; ++i) {
        QCOMPARE(text.number(huge).size(), CallerText::numberLimit);
        QCOMPARE(text.name(huge).size(), CallerText::nameLimit);
        QCOMPARE(text.device(huge).size(), CallerText::deviceLimit);
    }
    QCOMPARE(text.name(u"Ann Lee"_s), u"Ann Lee"_s);
    const QList<QByteArray> logged = capture.entries();
    QCOMPARE(logged.size(), 1);
    QVERIFY2(logged.first().startsWith("KDE Connect: a caller's number of 100013 characters was cut to 64"),
        logged.first().constData());
}

void tst_CallerText::burstLogsStartAndCount()
{
    MockClock clock;
    TestSupport::StderrCapture capture;
    BurstLog log(u"%1 more dropped"_s);
    int asked = 0;
    const auto first = [&]() -> QString { return u"dropped %1"_s.arg(++asked); };
    for (int i = 0; i < 1000; ++i)
        log.happened(first);
    // The flood goes on, then stops; the count waits for the minute.
    clock.advanceMs(BurstLog::quietMs);
    log.flush();
    QCOMPARE(capture.entries(), QList<QByteArray> { "dropped 1" });
    clock.advanceMs(BurstLog::minimumGapMs);
    log.flush();
    // A burst within the minute after a line is counted into the next one.
    log.happened(first);
    clock.advanceMs(BurstLog::minimumGapMs);
    log.flush();
    log.flush();
    // A burst well after: a first line of its own, its text asked for only then.
    clock.advanceMs(BurstLog::minimumGapMs);
    log.happened(first);
    clock.advanceMs(BurstLog::minimumGapMs);
    log.flush();
    QCOMPARE(capture.entries(), (QList<QByteArray> { "dropped 1", "999 more dropped", "1 more dropped", "dropped 2" }));
    QCOMPARE(asked, 2);
}

QTEST_GUILESS_MAIN(tst_CallerText)
#include "tst_CallerText.moc"
