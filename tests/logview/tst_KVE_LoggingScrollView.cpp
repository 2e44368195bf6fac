// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollView.h"

#include "KeyedArchive.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Fixed reading for the stamp clock, chosen so that each field needs its zero padding. Printed it
// is 23 characters (10 for the date, a space, 12 for the time), and a space follows it in an
// entry. That makes the 24 which later tests add to or take from entry lengths.
const QDateTime fixedNow(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
const QString fixedStamp = u"2026-03-04 05:06:07.089"_s;

using TestSupport::StderrCapture;

QString logText(const KVE_LoggingScrollView &view)
{
    return view.textView()->textStorage()->string();
}

// Logs and waits until the append has run.
void logNow(KVE_LoggingScrollView &view, const QString &text, bool stamp = false)
{
    // The size is taken before the request because the append comes later, from the event loop
    // that qWaitFor() runs. Waiting for growth works even for empty text, since an entry has at
    // least its line feed. A missing (null) text adds nothing and would run into the 5 second
    // limit. A failed QVERIFY here leaves only this helper, and the calling test goes on.
    const qsizetype before = logText(view).size();
    view.logEntry(text, stamp);
    QVERIFY(QTest::qWaitFor([&] { return logText(view).size() > before; }, 5000));
}

QColor backgroundAt(const KVE_LoggingScrollView &view, int position)
{
    // The store keeps colour per entry, so the character position is first turned into the entry
    // that holds it. Two positions inside one entry therefore give the same answer.
    const LogTextStore *store = view.textView()->textStorage();
    return store->entryBackground(store->entryAt(position));
}

QFileDialog *openSavePanel(KVE_LoggingScrollView &view)
{
    // The save button is passed as the sender, as a click on it would do. The view keeps hold of
    // the panel and reports null from savePanel() once it has closed, which the tests use to tell
    // that a save or a cancel has finished.
    view.save(view.saveButton());
    return view.savePanel();
}

QComboBox *formatPopUp(QFileDialog *panel)
{
    // A widget file dialog has combo boxes of its own, for the folder and the file type, so the
    // format pop-up is told apart by its "tag" property. A combo box without that property reads
    // as 0.
    const auto popUps = panel->findChildren<QComboBox *>();
    for (QComboBox *popUp : popUps) {
        if (popUp->property("tag").toInt() == KVE_LoggingScrollView::formatPopUpTag)
            return popUp;
    }
    return nullptr;
}

// Types the name as a user would; selectFile() leaves a focused name field alone.
void chooseFile(QFileDialog *panel, const QString &path)
{
    // This is the object name Qt gives the name field of its own widget dialog. A native platform
    // dialog has no such child, and the check below would then stop the helper.
    auto *nameField = panel->findChild<QLineEdit *>(u"fileNameEdit"_s);
    QVERIFY(nameField);
    nameField->setText(path);
}

QByteArray readFile(const QString &path)
{
    // A file that cannot be opened and an empty file both give an empty array, so callers compare
    // with content that is not empty, such as "old" or a saved entry.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot with a partner ending in _data
// runs once per row of it. Most tests build a view of their own; what they share are the view
// class's static settings: the stamp clock, threaded mode, the global lock and the copying of
// entries to standard error. A test that changes one of these must see it put back, through
// cleanup() or a scope guard.
class tst_KVE_LoggingScrollView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    // Entries
    void entryText_data();
    void entryText();
    void appendsAfterTheCallInRequestOrder();
    void requestsFromOtherThreadsKeepTheirOrder();
    void burstLetsOtherEventsIn();
    void entryIsOneRunWithFontAndBackground();
    void errorEntryIsRedWhateverItsWords();
    void storeReadsBack_data();
    void storeReadsBack();
    void highlightRule_data();
    void highlightRule();
    void logEntryOfValues();
    void entriesGoToStandardError();
    void longEntryIsCutEverywhere();
    void followsTheEndOnlyWhenAtTheEnd();
    void mirrorNeverFollows();
    void selectionStaysWhileTheLogGrows();
    void threadedModeWithLock();

    // Construction and layout
    void freshView();
    void letterButtonsWithoutImages();
    void tileExample();
    void buttonsFollowTheFont();
    void tileWithoutScrollerMovesNothing();
    void makeStepsRunOnce();

    // Archive
    void archiveRoundTrip();
    void archiveWithTagButNoColours();
    void archiveWithoutTagKeepsConstruction();
    void archiveOfAnotherClass();
    void colourAndFontCodecs_data();
    void colourAndFontCodecs();
    void badColourIsRefused();

    // Clear and save
    void clearEmptiesTheLog();
    void saveAsPlainText();
    void saveAsRichText();
    void formatSwitchChangesTheExtension();
    void extensionIsSettledBeforeReplacing_data();
    void extensionIsSettledBeforeReplacing();
    void cancelWritesNothing();
    void failedSaveIsShown_data();
    void failedSaveIsShown();
};

void tst_KVE_LoggingScrollView::initTestCase()
{
    // The clock is static, so this one setting serves the views of all tests. Without it no
    // expected text with a stamp could be written down beforehand.
    KVE_LoggingScrollView::setStampClock([] { return fixedNow; });
}

void tst_KVE_LoggingScrollView::cleanup()
{
    // Runs after each test and each data row, also when a check failed and the test returned
    // early. threadedModeWithLock() can therefore switch both settings on without putting them
    // back itself.
    KVE_LoggingScrollView::setThreaded(false);
    KVE_LoggingScrollView::setUseGlobalLock(false);
}

void tst_KVE_LoggingScrollView::entryText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stamp");
    QTest::addColumn<QString>("entry");
    // QString() is null while u""_s is empty but not null, so a row can tell "same as the entry"
    // from "stored as empty text".
    QTest::addColumn<QString>("stored"); // null: the entry itself

    QTest::newRow("gains a line feed") << u"Started."_s << false << u"Started.\n"_s << QString();
    QTest::newRow("keeps its line feed") << u"Started.\n"_s << false << u"Started.\n"_s << QString();
    QTest::newRow("empty text is a lone line feed") << u""_s << false << u"\n"_s << QString();
    QTest::newRow("stamped") << u"Started."_s << true << fixedStamp + u" Started.\n"_s << QString();
    QTest::newRow("stamped empty text") << u""_s << true << fixedStamp + u" \n"_s << QString();
    // The final line feed is decided by the text as given, not by what unescaping makes of it.
    // This text ends in the letter n, so the escape becomes one line feed and another is added;
    // real line feed at the end, as in "Started.\n", gets no second one.
    QTest::newRow("escaped n at the end gives an empty line") << u"a\\n"_s << false << u"a\n\n"_s << QString();
    // Backslash, r and quote together become the bare quote. A backslash r before anything else
    // turns into a carriage return, as the next row shows.
    QTest::newRow("escaped CR before a quote is dropped")
        << u"say \\r\"hi\\r\""_s << false << u"say \"hi\"\n"_s << QString();
    // The carriage return stays one: the log keeps the characters logged.
    QTest::newRow("escaped t, r, n elsewhere")
        << u"a\\tb\\rc\\nd"_s << false << u"a\tb\rc\nd\n"_s << QString();
    QTest::newRow("escaped quote stays") << u"a\\\"b"_s << false << u"a\\\"b\n"_s << QString();
    // A backslash does not escape another one. Of the two in a\\n the first stays as it is, the
    // second joins the n to make a line feed, and the usual final line feed follows.
    QTest::newRow("doubled backslash before n") << u"a\\\\n"_s << false << u"a\\\n\n"_s << QString();

    // Longer than the limit: cut there, the ellipsis before the line feed.
    const qsizetype limit = KVE_LoggingScrollView::maximumEntryLength;
    const QString cutEnd = u"\u2026\n"_s;
    // The line feed counts towards the limit: limit - 1 letters and the line feed make exactly the
    // limit, so nothing is cut.
    QTest::newRow("limit with its line feed stays")
        << QString(limit - 1, u'a') << false << QString(limit - 1, u'a') + u'\n' << QString();
    // With its line feed this entry would be limit + 1 long. The cut keeps the first limit
    // characters and adds the ellipsis and the line feed after them, so a cut entry can be up to
    // limit + 2 long.
    QTest::newRow("one over the limit is cut")
        << QString(limit, u'a') << false << QString(limit, u'a') + cutEnd << QString();
    // The stamp and its space take 24 of the characters allowed, which leaves limit - 24 of the
    // text.
    QTest::newRow("the stamp counts") << QString(limit, u'b') << true
                                      << fixedStamp + u' ' + QString(limit - 24, u'b') + cutEnd << QString();
    // The emoji takes two UTF-16 units and here they lie on both sides of the limit. Half a pair
    // would be invalid text, so the whole pair goes and the entry keeps one character less than
    // the limit.
    QTest::newRow("surrogate pair at the cut kept whole")
        << QString(limit - 1, u'a') + u"\U0001F600b"_s << false << QString(limit - 1, u'a') + cutEnd << QString();
    // Here the pair fills the last two places, units limit - 2 and limit - 1, so it stays and the
    // cut falls on the b after it.
    QTest::newRow("pair just inside the limit")
        << QString(limit - 2, u'a') + u"\U0001F600b"_s << false
        << QString(limit - 2, u'a') + u"\U0001F600"_s + cutEnd << QString();
    // Unescaping shrinks the text; the cut counts what it builds.
    QTest::newRow("escapes shrink below the limit")
        << u"\\n"_s.repeated(limit / 2) << false << QString(limit / 2 + 1, u'\n') << QString();
    // The source is four times the limit and unescapes to twice the limit. The cut comes after
    // limit line feeds, and the added end is the same as for ordinary text.
    QTest::newRow("escaped line feeds over the limit")
        << u"\\n"_s.repeated(2 * limit) << false << QString(limit, u'\n') + cutEnd << QString();
    // Three source characters give one quote, so the limit is reached well inside the source. The
    // x and the escaped line feed at its end lie past the cut and must leave no trace in the
    // result.
    QTest::newRow("escaped quotes, escape at the end")
        << u"\\r\""_s.repeated(limit + 100) + u"x\\n"_s << false << QString(limit, u'"') + cutEnd << QString();
}

void tst_KVE_LoggingScrollView::entryText()
{
    QFETCH(QString, text);
    QFETCH(bool, stamp);
    QFETCH(QString, entry);
    QFETCH(QString, stored);
    // The static function is checked first, without a view, so that a failure here points at
    // building the entry and a failure below at adding or storing it.
    QCOMPARE(KVE_LoggingScrollView::entryText(text, stamp), entry);

    // The same through the view, character for character.
    KVE_LoggingScrollView view;
    logNow(view, text, stamp);
    QCOMPARE(logText(view), stored.isNull() ? entry : stored);
}

void tst_KVE_LoggingScrollView::appendsAfterTheCallInRequestOrder()
{
    KVE_LoggingScrollView view;
    view.logEntry(u"first"_s, false);
    view.logEntry(u"second"_s, true);
    // Null and empty differ: an empty text gives an entry with a lone line feed, a null one is
    // dropped even when a stamp is asked for.
    view.logEntry(QString(), true); // a missing text adds nothing
    // No event loop has run since the requests, so the log must still be empty. An append made
    // inside logEntry() would fail here.
    QCOMPARE(logText(view), QString());
    QTRY_COMPARE(logText(view), u"first\n"_s + fixedStamp + u" second\n"_s);
    // One more turn of the event loop gives an entry wrongly made from the null text the chance to
    // appear before the log is compared again.
    QCoreApplication::processEvents();
    QCOMPARE(logText(view), u"first\n"_s + fixedStamp + u" second\n"_s);
}

void tst_KVE_LoggingScrollView::requestsFromOtherThreadsKeepTheirOrder()
{
    KVE_LoggingScrollView view;
    std::thread worker([&view] {
        for (int i = 0; i < 50; ++i)
            view.logEntry(QString::number(i), false);
    });
    // The worker has ended before this thread handles events again, so all 50 requests are waiting
    // when the first is added. The result then depends on the order of the queue alone and not on
    // how the two threads happened to run.
    worker.join();
    QString expected;
    for (int i = 0; i < 50; ++i)
        expected += QString::number(i) + u'\n';
    QTRY_COMPARE(logText(view), expected);
}

void tst_KVE_LoggingScrollView::burstLetsOtherEventsIn()
{
    // A burst from another thread is added in slices: events queued behind
    // it (here a timer's) are handled while part of it still waits.
    constexpr int burst = 1000;
    // Each entry's stamp takes at least 0.1 ms, so that the burst lasts a dozen
    // slices or more however fast the build is.
    KVE_LoggingScrollView::setStampClock([] {
        // Spins instead of sleeping, because a sleep may last far longer than asked. At 0.1 ms a
        // stamp, a thousand entries need at least 100 ms.
        QElapsedTimer spent;
        spent.start();
        while (spent.nsecsElapsed() < 100'000) { }
        return fixedNow;
    });
    // The clock is static and the checks below may return early, so a guard puts the fixed clock
    // back. Otherwise the tests after this one would run with the slow clock.
    const auto clockAgain = qScopeGuard([] { KVE_LoggingScrollView::setStampClock([] { return fixedNow; }); });
    // A thousand lines on standard error would only bury the test's output.
    KVE_LoggingScrollView::setMirrorsEachEntry(false);
    const auto mirrorAgain = qScopeGuard([] { KVE_LoggingScrollView::setMirrorsEachEntry(true); });
    KVE_LoggingScrollView view;
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const LogTextStore *store = view.textView()->textStorage();
    bool sawPartOfIt = false;
    QTimer timer;
    // A timer with interval 0 fires whenever the event loop has worked off what is queued. It gets
    // its turn during the burst only if the adding returns to the event loop in between.
    timer.setInterval(0);
    // A count strictly between 0 and the whole burst proves that this handler ran while entries
    // were in the log and others still waited.
    connect(&timer, &QTimer::timeout, &view, [&] {
        if (store->entryCount() > 0 && store->entryCount() < burst)
            sawPartOfIt = true;
    });
    std::thread worker([&view] {
        for (int i = 0; i < burst; ++i)
            view.logEntry(QString::number(i), true);
    });
    // Joining before the timer starts puts the whole burst in the queue first. This thread is
    // blocked until then, so the timer cannot see a partial log merely because the worker was
    // still sending.
    worker.join();
    timer.start();
    QTRY_COMPARE_WITH_TIMEOUT(store->entryCount(), qsizetype(burst), 60000);
    QVERIFY(sawPartOfIt);
    // Samples eleven entries, 0, 97 and so on up to 970, which is enough to catch a slice that was
    // lost or put in the wrong place.
    for (int i = 0; i < burst; i += 97)
        QCOMPARE(store->entryText(i), fixedStamp + u' ' + QString::number(i) + u'\n');
    // The last slice was drawn: the view shows the end.
    QCOMPARE(view.textView()->distanceToEnd(), 0);
}

void tst_KVE_LoggingScrollView::entryIsOneRunWithFontAndBackground()
{
    KVE_LoggingScrollView view;
    QFont font(u"Monospace"_s);
    font.setPointSizeF(9);
    view.setLogFont(font);
    logNow(view, u"plain"_s, true);
    logNow(view, u"an ERROR here"_s, true);
    const auto &runs = view.textView()->textStorage()->runs();
    QCOMPARE(runs.size(), size_t(2));
    // 24 for the stamp and its space, 6 for "plain" and its line feed. The next entry has 24 and
    // 14, since "an ERROR here" is 13 characters before its line feed.
    QCOMPARE(runs[0].length, 24 + 6);
    QVERIFY(!runs[0].background.isValid());
    QCOMPARE(runs[0].font, font);
    // Stamp, text and final line feed all carry the colour.
    QCOMPARE(runs[1].length, 24 + 14);
    QCOMPARE(runs[1].background, KVE_LoggingScrollView::defaultErrorColor());
    // The second entry starts where the first run ends, at 30. The two positions looked up are its
    // first character and the last letter of its text, 30 + 24 + 12 = 66.
    const int second = 24 + 6;
    QCOMPARE(backgroundAt(view, second), KVE_LoggingScrollView::defaultErrorColor());
    QCOMPARE(backgroundAt(view, second + 24 + 12), KVE_LoggingScrollView::defaultErrorColor());
    QCOMPARE(view.textView()->textStorage()->entryFont(0).pointSizeF(), 9.0);
}

void tst_KVE_LoggingScrollView::errorEntryIsRedWhateverItsWords()
{
    KVE_LoggingScrollView view;
    // The text holds neither "error" nor "failure", so the highlight rule would leave it plain.
    // Its colour can come only from having been logged through logErrorEntry().
    const QString failure = u"Corvane wurde nicht von dem Anruf benachrichtigt."_s;
    view.logErrorEntry(failure, true);
    logNow(view, u"plain"_s, true);
    // Reads the runs afresh on each call, because entries are added between the checks and a copy
    // kept from before would be out of date.
    const auto runs = [&] { return view.textView()->textStorage()->runs(); };
    QCOMPARE(runs().size(), size_t(2));
    QCOMPARE(runs()[0].length, 24 + failure.size() + 1);
    QCOMPARE(runs()[0].background, KVE_LoggingScrollView::defaultErrorColor());
    QVERIFY(!runs()[1].background.isValid());
    // Its colour is the view's error colour, and none when that is unset.
    view.setHighlightErrorColor(QColor(Qt::magenta));
    view.logErrorEntry(u"second"_s, false);
    // Adds the waiting entries at once, without an event loop turn, so the check can follow
    // directly.
    view.addPendingEntries();
    QCOMPARE(runs().size(), size_t(3));
    QCOMPARE(runs()[2].background, QColor(Qt::magenta));
    view.setHighlightErrorColor(QColor());
    view.logErrorEntry(u"third"_s, false);
    view.addPendingEntries();
    QCOMPARE(runs().size(), size_t(4));
    QVERIFY(!runs()[3].background.isValid());
}

void tst_KVE_LoggingScrollView::storeReadsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // Breaks other than the line feed read back as they were logged.
    QTest::newRow("CR") << u"a\rb\n"_s << u"a\rb\n"_s;
    QTest::newRow("CRLF") << u"a\r\nb\n"_s << u"a\r\nb\n"_s;
    // Qt's text documents use this character between paragraphs, and U+FDD0 and U+FDD1 two rows
    // down as frame marks. A store that passed entries through such a document could give them
    // back changed.
    QTest::newRow("paragraph separator") << u"a\u2029b\n"_s << u"a\u2029b\n"_s;
    QTest::newRow("line separator") << u"a\u2028b\n"_s << u"a\u2028b\n"_s;
    QTest::newRow("frame marks") << u"a\ufdd0b\ufdd1c\n"_s << u"a\ufdd0b\ufdd1c\n"_s;
    QTest::newRow("empty lines") << u"\n\n\n"_s << u"\n\n\n"_s;
    // Everything else exactly as appended.
    const QString exact = u"no-break\u00a0space, tab\there, Ren\u00e9e \U0001F600 \ufffc{}\\ end\n"_s;
    QTest::newRow("exact") << exact << exact;
    // The store adds no line feed of its own: "tail" and the "last" appended after it end up on
    // one line but stay two entries.
    QTest::newRow("no final line feed") << u"tail"_s << u"tail"_s;
}

void tst_KVE_LoggingScrollView::storeReadsBack()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    LogTextStore store;
    const QFont font(u"Monospace"_s);
    // The row's text goes between two red entries of known length, 12 and 5 characters, so that a
    // break in it which shifted a boundary or let a colour run over would show in the runs on
    // either side.
    store.appendAttributedString(u"first error\n"_s, font, Qt::red);
    store.appendAttributedString(text, font, QColor());
    store.appendAttributedString(u"last\n"_s, font, Qt::red);
    const QString whole = u"first error\n"_s + expected + u"last\n"_s;
    QCOMPARE(store.string(), whole);
    // The length is in UTF-16 units, as QString::size() counts them, so the emoji in the "exact"
    // row counts as two.
    QCOMPARE(store.length(), whole.size());

    // Three runs that cover the text exactly, the breaks included.
    const std::vector<LogTextRun> runs = store.runs();
    QCOMPARE(runs.size(), size_t(3));
    QCOMPARE(runs[0].length, 12);
    QCOMPARE(runs[0].background, QColor(Qt::red));
    QCOMPARE(runs[1].length, expected.size());
    QVERIFY(!runs[1].background.isValid());
    QCOMPARE(runs[2].length, 5);
    QCOMPARE(runs[2].background, QColor(Qt::red));
    QCOMPARE(runs[2].font.family(), font.family());
}

void tst_KVE_LoggingScrollView::highlightRule_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key1");
    QTest::addColumn<bool>("key1Colours");
    QTest::addColumn<QString>("key2");
    QTest::addColumn<bool>("errorColour");
    QTest::addColumn<QColor>("expected");

    // An invalid colour stands for no highlight, both as a result here and as a setting in the
    // view.
    const QColor none;
    const QColor red = KVE_LoggingScrollView::defaultErrorColor();
    const QColor key1 = KVE_LoggingScrollView::defaultHighlight1Color();
    const QColor key1Error = KVE_LoggingScrollView::defaultHighlight1ErrorColor();
    const QColor key2 = KVE_LoggingScrollView::defaultHighlight2Color();
    const QString noKey;

    QTest::newRow("defaults: capitals") << u"ATTACH ERROR\n"_s << noKey << true << noKey << true << red;
    QTest::newRow("defaults: mixed case") << u"call FaiLure\n"_s << noKey << true << noKey << true << red;
    // Error words match as parts of the entry regardless of case, but as whole strings: "failed"
    // shares only the letters "fail" with "failure".
    QTest::newRow("defaults: failed is not failure") << u"call failed\n"_s << noKey << true << noKey << true << none;
    QTest::newRow("defaults: plain") << u"Started.\n"_s << noKey << true << noKey << true << none;
    QTest::newRow("key 1") << u"CALL 12 RINGING\n"_s << u"call"_s << true << noKey << true << key1;
    QTest::newRow("key 1 with an error word") << u"call error\n"_s << u"call"_s << true << noKey << true << key1Error;
    // Keys are looked for in the whole entry, stamp included. The text is just "x", and "05:06" is
    // found in the stamp's time, 05:06:07.089.
    QTest::newRow("digit key matches in the stamp")
        << fixedStamp + u" x\n"_s << u"05:06"_s << true << noKey << true << key1;
    QTest::newRow("key 2") << u"USER ann\n"_s << u"call"_s << true << u"user"_s << true << key2;
    QTest::newRow("key 1 wins over key 2") << u"call user\n"_s << u"call"_s << true << u"user"_s << true << key1;
    // A match on key 1 settles the choice between the two keys even when it has no colour to give,
    // so key 2 is not tried and the entry stays plain.
    QTest::newRow("key 1 without colours skips key 2")
        << u"call user\n"_s << u"call"_s << false << u"user"_s << true << none;
    // After key 1 has matched without giving a colour, the general error words are still tried.
    // "error" is found, and the entry takes the general error colour instead of key 2's.
    QTest::newRow("key 1 without colours, then errors")
        << u"call user error\n"_s << u"call"_s << false << u"user"_s << true << red;
    // Every string contains the empty string, so without a special case an empty key would colour
    // the whole log.
    QTest::newRow("empty key never matches") << u"anything\n"_s << u""_s << true << noKey << true << none;
    QTest::newRow("error colour unset") << u"error\n"_s << noKey << true << noKey << false << none;
}

void tst_KVE_LoggingScrollView::highlightRule()
{
    QFETCH(QString, entry);
    QFETCH(QString, key1);
    QFETCH(bool, key1Colours);
    QFETCH(QString, key2);
    QFETCH(bool, errorColour);
    QFETCH(QColor, expected);

    KVE_LoggingScrollView view;
    view.setHighlight1Key(key1);
    view.setHighlight2Key(key2);
    if (!key1Colours) {
        view.setHighlight1Color(QColor());
        view.setHighlight1ErrorColor(QColor());
    }
    if (!errorColour)
        view.setHighlightErrorColor(QColor());
    // Asks for the colour directly, without logging, so entries can be given with their stamp and
    // line feed already in place.
    QCOMPARE(view.highlightColorForEntry(entry), expected);
}

void tst_KVE_LoggingScrollView::logEntryOfValues()
{
    KVE_LoggingScrollView view;
    view.setDefaultLogEntryIncludesDateStamp(false);
    view.logEntry(QVariant(u"text"_s));
    view.logEntry(QVariant(42));
    // An invalid variant has no text and adds nothing, like a null string.
    view.logEntry(QVariant());
    view.logEntry(QVariant(QStringList{u"a"_s, u"b"_s}));
    // The four requests above are still waiting at this point, yet they are expected without a
    // stamp. The default must therefore be read when logEntry() is called and not when the entry
    // is added.
    view.setDefaultLogEntryIncludesDateStamp(true);
    view.logEntry(QVariant(u"stamped"_s));
    QTRY_COMPARE(logText(view), u"text\n42\n(\n    a,\n    b\n)\n"_s + fixedStamp + u" stamped\n"_s);
}

void tst_KVE_LoggingScrollView::entriesGoToStandardError()
{
    KVE_LoggingScrollView view;
    StderrCapture capture;
    logNow(view, u"Incoming call from Ren\u00e9e"_s, true);
    const QString written = QString::fromUtf8(capture.take());
    // An entry follows a prefix that ends in "] ", and is written as UTF-8. The count below shows
    // that its own line feed is the one written, with no second one after it.
    QVERIFY2(written.contains(u"] "_s + fixedStamp + u" Incoming call from Ren\u00e9e\n"_s), qPrintable(written));
    QCOMPARE(written.count(u'\n'), 1);
}

void tst_KVE_LoggingScrollView::longEntryIsCutEverywhere()
{
    // The error word lies past the cut: what is shown is not highlighted.
    const qsizetype limit = KVE_LoggingScrollView::maximumEntryLength;
    // The text passes the limit ten letters before the error word begins, so highlighting the text
    // as logged would colour the entry and highlighting the text as shown does not.
    const QString text = QString(limit + 10, u'x') + u" error"_s;
    KVE_LoggingScrollView view;
    StderrCapture capture;
    logNow(view, text);
    const QString shown = QString(limit, u'x') + u"\u2026\n"_s;
    QCOMPARE(logText(view), shown);
    const auto &runs = view.textView()->textStorage()->runs();
    QCOMPARE(runs.size(), size_t(1));
    QVERIFY(!runs.front().background.isValid());
    // Standard error gets the same cut entry.
    const QList<QByteArray> entries = capture.entries();
    QCOMPARE(entries.size(), 1);
    // The captured entries come without their final line feed, so one character is taken off what
    // the view shows. The ellipsis stays.
    QCOMPARE(QString::fromUtf8(entries.front()), shown.chopped(1));
}

void tst_KVE_LoggingScrollView::followsTheEndOnlyWhenAtTheEnd()
{
    KVE_LoggingScrollView view;
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QScrollBar *bar = view.textView()->verticalScrollBar();
    // Waiting for each line lets every append find the view at the end and move it on. At 120
    // pixels high the view is soon too small for them, which the check on the maximum confirms.
    for (int i = 0; i < 40; ++i)
        logNow(view, u"line %1"_s.arg(i));
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
    // The view's own scroller shows the same, a moment later (it is drawn at
    // most once per interval, not at every append).
    QTRY_COMPARE(view.verticalScroller()->value(), bar->value());
    QCOMPARE(view.verticalScroller()->maximum(), bar->maximum());

    // One pixel back: new entries leave the view where it is.
    bar->setValue(bar->maximum() - 1);
    const int kept = bar->value();
    logNow(view, u"more"_s);
    QCOMPARE(bar->value(), kept);
    // The old maximum was kept + 1. A larger one shows that the new entry did lengthen the range,
    // so the unchanged value means the view held still and not that there was nothing to follow.
    QVERIFY(bar->maximum() > kept + 1);

    // Going back to the end starts the following again; no other setting is involved.
    view.scrollToEnd();
    logNow(view, u"again"_s);
    QCOMPARE(bar->value(), bar->maximum());

    view.scrollToBeginning();
    QCOMPARE(bar->value(), 0);
}

void tst_KVE_LoggingScrollView::mirrorNeverFollows()
{
    KVE_LoggingScrollView view;
    view.setIsMirror(true);
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 40; ++i)
        logNow(view, u"line %1"_s.arg(i));
    // Without something to scroll, a value of 0 would prove nothing.
    QVERIFY(view.textView()->verticalScrollBar()->maximum() > 0);
    QCOMPARE(view.textView()->verticalScrollBar()->value(), 0);
}

void tst_KVE_LoggingScrollView::selectionStaysWhileTheLogGrows()
{
    KVE_LoggingScrollView view;
    logNow(view, u"first"_s);
    logNow(view, u"second"_s);
    QCOMPARE(view.textView()->selectedRange().location, 0);
    QCOMPARE(view.textView()->selectedRange().length, 0);

    // The log is "first\nsecond\n", 13 characters, so this selects 11 from position 2 up to the
    // very end. That is the hard case: the next entry goes in exactly where the selection ends,
    // and a plain text cursor there could be carried along.
    view.textView()->setSelectedRange({2, view.textView()->textStorage()->length() - 2});
    // The selection is read back instead of assumed, so the comparison below is about the append
    // and not about how setSelectedRange() treats its range.
    const LogTextRange selected = view.textView()->selectedRange();
    logNow(view, u"third"_s);
    QCOMPARE(view.textView()->selectedRange().location, selected.location);
    QCOMPARE(view.textView()->selectedRange().length, selected.length);
}

void tst_KVE_LoggingScrollView::threadedModeWithLock()
{
    KVE_LoggingScrollView::setThreaded(true);
    KVE_LoggingScrollView::setUseGlobalLock(true);
    KVE_LoggingScrollView view;
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Numbers are padded to two digits, "00" to "29", so that sorting the lines as text below
    // gives the order of the numbers.
    for (int i = 0; i < 30; ++i)
        view.logEntry(u"entry %1 error"_s.arg(QString::number(i).rightJustified(2, u'0')), false);
    // Line feeds are counted because the order of the entries is not known here, and so the whole
    // text cannot be compared.
    QTRY_COMPARE(logText(view).count(u'\n'), 30);
    // Any order, each entry whole and coloured; threaded mode never scrolls.
    QStringList lines = logText(view).split(u'\n', Qt::SkipEmptyParts);
    lines.sort();
    for (int i = 0; i < 30; ++i)
        QCOMPARE(lines.at(i), u"entry %1 error"_s.arg(QString::number(i).rightJustified(2, u'0')));
    QCOMPARE(view.textView()->verticalScrollBar()->value(), 0);
    for (const auto &run : view.textView()->textStorage()->runs())
        QCOMPARE(run.background, KVE_LoggingScrollView::defaultErrorColor());
}

void tst_KVE_LoggingScrollView::freshView()
{
    KVE_LoggingScrollView view;
    QCOMPARE(view.tag(), 0);
    QCOMPARE(view.identifier(), u""_s);
    QVERIFY(view.defaultLogEntryIncludesDateStamp());
    QVERIFY(!view.isMirror());
    // QCOMPARE takes a null string and an empty one as equal, so isNull() is needed to show that
    // no key has been set at all.
    QVERIFY(view.highlight1Key().isNull());
    QVERIFY(view.highlight2Key().isNull());
    const QStringList errorWords{u"error"_s, u"failure"_s};
    QCOMPARE(view.highlight1ErrorKeys(), errorWords);
    QCOMPARE(view.highlight2ErrorKeys(), errorWords);
    QCOMPARE(view.highlightErrorKeys(), errorWords);
    QCOMPARE(view.highlight1Color(), QColor::fromRgbF(0.831f, 0.871f, 0.906f));
    QCOMPARE(view.highlight1ErrorColor(), QColor::fromRgbF(1.0f, 0.863f, 0.478f));
    QCOMPARE(view.highlight2Color(), QColor::fromRgbF(0.647f, 0.714f, 0.796f));
    QCOMPARE(view.highlight2ErrorColor(), QColor::fromRgbF(1.0f, 0.863f, 0.478f));
    QCOMPARE(view.highlightErrorColor(), QColor::fromRgbF(0.941f, 0.627f, 0.627f));
    QCOMPARE(view.logFont().pointSizeF(), 11.0);
    QVERIFY(view.hasVerticalScroller());
    QVERIFY(!view.hasHorizontalScroller());
    QVERIFY(view.textView());
    QVERIFY(view.textView()->isReadOnly());
    QVERIFY(view.textView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(view.textView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(view.textView()->string(), u""_s);
}

void tst_KVE_LoggingScrollView::letterButtonsWithoutImages()
{
    KVE_LoggingScrollView view;
    QVERIFY(!KVE_LoggingScrollView::hasButtonImages());
    QCOMPARE(view.clearButton()->text(), u"x"_s);
    QCOMPARE(view.saveButton()->text(), u"s"_s);
    QCOMPARE(view.splitButton()->text(), u""_s);
    QCOMPARE(view.clearButton()->toolTip(), u"Clear Log"_s);
    QCOMPARE(view.saveButton()->toolTip(), u"Save Log..."_s);
    QCOMPARE(view.splitButton()->toolTip(), u"Split Log View"_s);
    // A button that took the focus when clicked would take it away from the text.
    QCOMPARE(view.splitButton()->focusPolicy(), Qt::NoFocus);

    // The clear button clears.
    logNow(view, u"x"_s);
    view.clearButton()->click();
    QCOMPARE(logText(view), QString());
}

void tst_KVE_LoggingScrollView::tileExample()
{
    KVE_LoggingScrollView view;
    view.resize(300, 200);
    view.tile();
    // Worked layout for 300 by 200 with a one pixel border. The text takes x 1 to 287, the
    // scroller follows at 288 and is 11 wide, and the buttons start 3 further in at 291. The
    // scroller begins below the 8 high split button and its last row is 182, the first row of the
    // save button, so the two overlap by one pixel. Save and clear overlap by three.
    QCOMPARE(view.splitButton()->geometry(), QRect(291, 0, 10, 8));
    QCOMPARE(view.clearButton()->geometry(), QRect(291, 190, 9, 11));
    QCOMPARE(view.saveButton()->geometry(), QRect(291, 182, 9, 11));
    QCOMPARE(view.verticalScroller()->geometry(), QRect(288, 8, 11, 175));
    QCOMPARE(view.textView()->geometry(), QRect(1, 1, 287, 198));
}

void tst_KVE_LoggingScrollView::buttonsFollowTheFont()
{
    KVE_LoggingScrollView view;
    view.resize(300, 200);
    // A screen reader names what each does, not its letter.
    QCOMPARE(view.clearButton()->accessibleName(), u"Clear Log"_s);
    QCOMPARE(view.saveButton()->accessibleName(), u"Save Log"_s);
    QCOMPARE(view.splitButton()->accessibleName(), u"Split Log View"_s);
    // split() works as a switch, and the button's name follows what the next press would do. The
    // second call undoes the split so that the sizes below belong to a single view.
    view.split();
    QCOMPARE(view.splitButton()->accessibleName(), u"Remove Log View Split"_s);
    view.split();

    // A large font (a user's, or a desktop's scaled one) gives larger buttons,
    // in the same proportions, and a letter as large as they are.
    QFont large = view.font();
    large.setPixelSize(40);
    view.setFont(large);
    const int scroller = view.verticalScroller()->width();
    // The exact width depends on the fonts of the machine, so only a lower bound is fixed here and
    // the sizes below are given relative to the width found. They keep the small layout's ratio:
    // scroller 11, buttons 9 by 11, split button 10. The new sizes must be in place when setFont()
    // returns, as no event loop runs in between.
    QVERIFY2(scroller >= 25, qPrintable(QString::number(scroller)));
    QCOMPARE(view.clearButton()->size(), QSize(scroller - 2, scroller));
    QCOMPARE(view.saveButton()->size(), QSize(scroller - 2, scroller));
    QCOMPARE(view.splitButton()->width(), scroller - 1);
    QVERIFY(view.splitButton()->height() > 8);
    QCOMPARE(view.clearButton()->font().pixelSize(), scroller);
    // Laid out along the wider scroller as before.
    QCOMPARE(view.clearButton()->geometry().right(), view.width() - 1);
    // QRect::bottom() is the last row inside the rectangle, so this is the same one pixel overlap
    // as in tileExample(), where 8 + 175 - 1 = 182.
    QCOMPARE(view.verticalScroller()->geometry().bottom(), view.saveButton()->y());
}

void tst_KVE_LoggingScrollView::tileWithoutScrollerMovesNothing()
{
    KVE_LoggingScrollView view;
    view.resize(300, 200);
    const QRect clear = view.clearButton()->geometry();
    view.setHasVerticalScroller(false);
    view.resize(320, 220);
    view.tile();
    QCOMPARE(view.clearButton()->geometry(), clear);
    // The view has not been shown, so isVisible() would be false in any case. isHidden() tells
    // that the scroller itself was hidden.
    QVERIFY(view.verticalScroller()->isHidden());
    // With the scroller gone the text takes the full width inside the border: 320 - 2 and 220 - 2.
    QCOMPARE(view.textView()->geometry(), QRect(1, 1, 318, 218));
}

void tst_KVE_LoggingScrollView::makeStepsRunOnce()
{
    KVE_LoggingScrollView view;
    QAbstractButton *split = view.splitButton();
    LogTextView *text = view.textView();
    // The number of children also covers the clear and save buttons, whose pointers are not
    // compared: a second button would raise it.
    const auto children = view.children().size();
    view.makeSplitButton();
    view.makeClearButton();
    view.makeSaveButton();
    view.makeTextView();
    QCOMPARE(view.splitButton(), split);
    QCOMPARE(view.textView(), text);
    QCOMPARE(view.children().size(), children);
}

void tst_KVE_LoggingScrollView::archiveRoundTrip()
{
    KVE_LoggingScrollView view;
    view.setGeometry(10, 20, 300, 200);
    view.setTag(-7);
    view.setIdentifier(u"activity"_s);
    view.setHighlight1Key(u"CALL"_s);
    view.setHighlight1Color(QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.5f));
    view.setHighlight1ErrorKeys({u"boom"_s});
    view.setHighlight2Key(u"USER"_s);
    // An unset colour and the empty word list below differ from what a new view has, so they show
    // whether the archive carries "nothing" as a value of its own or lets the defaults come back.
    view.setHighlight2ErrorColor(QColor());
    view.setHighlightErrorKeys({});
    view.setDefaultLogEntryIncludesDateStamp(false);
    view.setIsMirror(true);
    QFont font(u"Serif"_s);
    font.setPointSizeF(20);
    view.setLogFont(font);
    logNow(view, u"not archived"_s);

    // fromArchivedData() hands over a new view without a parent, so the caller has to delete it.
    std::unique_ptr<KVE_LoggingScrollView> back(KVE_LoggingScrollView::fromArchivedData(view.archivedData()));
    QVERIFY(back);
    QCOMPARE(back->geometry(), QRect(10, 20, 300, 200));
    QCOMPARE(back->tag(), -7);
    QCOMPARE(back->identifier(), u"activity"_s);
    QCOMPARE(back->highlight1Key(), u"CALL"_s);
    // Compared with the view's own colour and not with 0.1, 0.2, 0.3, since QColor rounds the
    // components when it stores them.
    QCOMPARE(back->highlight1Color(), view.highlight1Color());
    QCOMPARE(back->highlight1ErrorKeys(), QStringList{u"boom"_s});
    QCOMPARE(back->highlight1ErrorColor(), view.highlight1ErrorColor());
    QCOMPARE(back->highlight2Key(), u"USER"_s);
    QCOMPARE(back->highlight2Color(), view.highlight2Color());
    QVERIFY(!back->highlight2ErrorColor().isValid());
    QCOMPARE(back->highlightErrorKeys(), QStringList{});
    QCOMPARE(back->highlightErrorColor(), view.highlightErrorColor());
    QVERIFY(!back->defaultLogEntryIncludesDateStamp());
    // Not part of the archive.
    QVERIFY(!back->isMirror());
    QCOMPARE(back->logFont().pointSizeF(), 11.0);
    QCOMPARE(logText(*back), QString());
}

void tst_KVE_LoggingScrollView::archiveWithTagButNoColours()
{
    std::unique_ptr<KVE_LoggingScrollView> view(
        KVE_LoggingScrollView::initWithCoder({u"KVE_LoggingScrollView"_s, {{u"tag"_s, qint64(3)}}}));
    QVERIFY(view);
    QCOMPARE(view->tag(), 3);
    // Once a tag is present the settings are taken from the archive, and a missing one becomes
    // false, null, unset or empty instead of keeping the value a new view has. The result is a
    // view that colours nothing, not even an entry with "error" in it.
    QVERIFY(!view->defaultLogEntryIncludesDateStamp());
    QVERIFY(view->identifier().isNull());
    QVERIFY(!view->highlightErrorColor().isValid());
    QVERIFY(view->highlightErrorKeys().isEmpty());
    logNow(*view, u"an error"_s);
    QVERIFY(!view->textView()->textStorage()->runs().front().background.isValid());
}

void tst_KVE_LoggingScrollView::archiveWithoutTagKeepsConstruction()
{
    // The object holds a colour, so the codecs must be registered before it can be archived.
    KVE_LoggingScrollView::registerArchiveCodecs();
    const KeyedArchive::Object object{u"KVE_LoggingScrollView"_s,
                                      {{u"highlight1Key"_s, u"CALL"_s},
                                       {u"defaultLogEntryIncludesDateStamp"_s, false},
                                       {u"highlightErrorColor"_s, QColor(Qt::blue)}}};
    const QByteArray data = KeyedArchive::archivedDataWithRootObject(QVariant::fromValue(object));
    std::unique_ptr<KVE_LoggingScrollView> view(KVE_LoggingScrollView::fromArchivedData(data));
    QVERIFY(view);
    // The archive does hold a key, a stamp setting and a colour, but the tag decides whether
    // settings are read. Without it all three keep the values of a new view.
    QVERIFY(view->highlight1Key().isNull());
    QVERIFY(view->defaultLogEntryIncludesDateStamp());
    QCOMPARE(view->highlightErrorColor(), KVE_LoggingScrollView::defaultErrorColor());
}

void tst_KVE_LoggingScrollView::archiveOfAnotherClass()
{
    // Two kinds of failure are kept apart. A sound archive whose root is something else gives
    // null, while bytes that are no archive at all throw, so a caller has to handle both.
    QVERIFY(!KVE_LoggingScrollView::initWithCoder({u"NSScrollView"_s, {{u"tag"_s, qint64(1)}}}));
    QVERIFY(!KVE_LoggingScrollView::fromArchivedData(KeyedArchive::archivedDataWithRootObject(u"text"_s)));
    QVERIFY_THROWS_EXCEPTION(KeyedArchive::Error, KVE_LoggingScrollView::fromArchivedData("not an archive"));
}

void tst_KVE_LoggingScrollView::colourAndFontCodecs_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("default error colour") << QVariant(KVE_LoggingScrollView::defaultErrorColor());
    QTest::newRow("translucent colour") << QVariant(QColor::fromRgbF(0.25f, 0.5f, 0.75f, 0.5f));
    QTest::newRow("black") << QVariant(QColor(Qt::black));
    QFont font(u"DejaVu Sans Mono"_s);
    font.setPointSizeF(10.5);
    QTest::newRow("font") << QVariant(font);
}

void tst_KVE_LoggingScrollView::colourAndFontCodecs()
{
    QFETCH(QVariant, value);
    KVE_LoggingScrollView::registerArchiveCodecs();
    const QVariant back = KeyedArchive::unarchiveObjectWithData(KeyedArchive::archivedDataWithRootObject(value));
    // The type is checked first, because QVariant::value() gives a default-made object for a type
    // it cannot convert, and the comparisons below would then fail for a misleading reason.
    QCOMPARE(back.typeId(), value.typeId());
    if (value.typeId() == QMetaType::QFont) {
        // Fonts are compared by family and size alone, unlike colours, which must come back equal
        // in full.
        QCOMPARE(back.value<QFont>().family(), value.value<QFont>().family());
        QCOMPARE(back.value<QFont>().pointSizeF(), value.value<QFont>().pointSizeF());
    } else {
        QCOMPARE(back, value);
    }
}

void tst_KVE_LoggingScrollView::badColourIsRefused()
{
    KVE_LoggingScrollView::registerArchiveCodecs();
    // A colour whose components are not numbers, inside an otherwise good archive.
    const QByteArray good = KeyedArchive::archivedDataWithRootObject(QColor(Qt::black));
    QByteArray bad = good;
    // The components of black are stored as text. If they were not found, the archive would stay
    // unaltered and the test would not be about components, hence the check that follows.
    const qsizetype at = bad.indexOf("0 0 0");
    QVERIFY(at >= 0);
    // Five bytes replace five, so nothing else in the archive moves and the letter is the one
    // thing wrong with it.
    bad.replace(at, 5, "0 x 0");
    QVERIFY_THROWS_EXCEPTION(KeyedArchive::Error, KeyedArchive::unarchiveObjectWithData(bad));
    // An unset colour is refused when writing as well, so it has to be dealt with before it gets
    // to the codec. archiveRoundTrip() covers a view that has one.
    QVERIFY_THROWS_EXCEPTION(KeyedArchive::Error, KeyedArchive::archivedDataWithRootObject(QColor()));
}

void tst_KVE_LoggingScrollView::clearEmptiesTheLog()
{
    KVE_LoggingScrollView view;
    view.resize(300, 120);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    for (int i = 0; i < 40; ++i)
        logNow(view, u"line error %1"_s.arg(i));
    // The whole log is kept for comparison, because undoing the clear must bring back every
    // character and not just the number of entries.
    const QString whole = logText(view);
    QVERIFY(!view.canUndoClear());
    view.deleteAction(nullptr);
    QCOMPARE(logText(view), QString());
    QVERIFY(view.textView()->textStorage()->runs().empty());
    QCOMPARE(view.textView()->textStorage()->entryCount(), 0);
    QCOMPARE(view.textView()->verticalScrollBar()->value(), 0);

    // Undone: the log back, its end shown.
    QVERIFY(view.canUndoClear());
    QVERIFY(view.undoClear());
    QCOMPARE(logText(view), whole);
    QCOMPARE(view.textView()->distanceToEnd(), 0);
    // The cleared log can be brought back once. After that there is nothing to undo until the next
    // clear.
    QVERIFY(!view.canUndoClear());

    // The button clears too; once the next entry is in, the cleared log is gone.
    view.clearButton()->click();
    QVERIFY(view.canUndoClear());
    logNow(view, u"after"_s);
    QCOMPARE(logText(view), u"after\n"_s);
    // The cleared entries all held "error" and were coloured. The new first entry must not take
    // over that colour.
    QVERIFY(!view.textView()->textStorage()->runs().front().background.isValid());
    QVERIFY(!view.canUndoClear());
    QVERIFY(!view.undoClear());
    QCOMPARE(logText(view), u"after\n"_s);
}

void tst_KVE_LoggingScrollView::saveAsPlainText()
{
    QTemporaryDir dir;
    KVE_LoggingScrollView view;
    view.show();
    logNow(view, u"Call from Ren\u00e9e, \u2605"_s, true);
    logNow(view, u"cr\\rtab\\t"_s);

    // It opens in the user's documents (the test's HOME is its own).
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(documents.startsWith(QDir::homePath()));
    // The folder has to exist, since canonicalFilePath() is empty for a missing one. Canonical
    // paths are compared further down because the home folder may be reached through a symbolic
    // link.
    QVERIFY(QDir().mkpath(documents));
    QFileDialog *panel = openSavePanel(view);
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    QCOMPARE(panel->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(panel->windowModality(), Qt::WindowModal);
    QCOMPARE(
        QFileInfo(panel->directory().absolutePath()).canonicalFilePath(), QFileInfo(documents).canonicalFilePath());
    // The message heads the panel; the window's title is a plain one.
    QCOMPARE(panel->windowTitle(), u"Save Log"_s);
    auto *message = panel->findChild<QLabel *>(u"saveMessageLabel"_s);
    QVERIFY(message && message->isVisible());
    QCOMPARE(message->text(), u"Save Log As:"_s);
    QVERIFY(message->y() < panel->findChild<QLineEdit *>(u"fileNameEdit"_s)->y());
    // One chooser of the type: the format pop-up, not the dialog's own filter too.
    auto *filter = panel->findChild<QComboBox *>(u"fileTypeCombo"_s);
    QVERIFY(filter && !filter->isVisible());
    QCOMPARE(panel->property("allowedFileTypes").toStringList(), QStringList{u"txt"_s});
    QComboBox *popUp = formatPopUp(panel);
    QVERIFY(popUp);
    QCOMPARE(popUp->count(), 2);
    QCOMPARE(popUp->itemText(0), u"Plain Text (TXT)"_s);
    QCOMPARE(popUp->itemText(1), u"Rich Text Format (RTF)"_s);
    QCOMPARE(popUp->currentIndex(), 0);
    QCOMPARE(popUp->parentWidget()->size(), QSize(291, 34));
    // Label and pop-up 8 apart, the pop-up 8 from the right edge.
    auto *label = popUp->parentWidget()->findChild<QLabel *>();
    QVERIFY(label);
    QCOMPARE(label->text(), u"File Format:"_s);
    QCOMPARE(label->x(), 9);
    QCOMPARE(label->y(), 1 + qRound((34 - label->height()) * 0.5));
    // The label starts at 9, so with a gap of 8 the pop-up starts at label width + 17. A label 70
    // wide puts it at 87 with a width of 196, and it ends at 283, 8 short of 291. Upright, 4 + 26
    // + 4 fill the 34.
    QCOMPARE(popUp->geometry(), QRect(label->width() + 17, 4, 291 - label->width() - 25, 26));

    // The default name is the bundle's name; the panel adds the extension.
    QCOMPARE(panel->findChild<QLineEdit *>(u"fileNameEdit"_s)->text(), u"Corvane Skype Monitor Log"_s);

    // Logged while the panel is open: saved as well.
    logNow(view, u"late"_s);
    // Given without an extension; the file is read back below under the name with ".txt" added.
    const QString path = dir.filePath(u"activity"_s);
    chooseFile(panel, path);
    static_cast<QDialog *>(panel)->accept(); // runs the file dialog's own checks
    // The panel goes once the save is done with, so the file is read only after that.
    QTRY_VERIFY(!view.savePanel());
    // Exactly the characters logged, the carriage return included.
    const QByteArray expected = (fixedStamp + u" Call from Ren\u00e9e, \u2605\ncr\rtab\t\nlate\n"_s).toUtf8();
    QCOMPARE(readFile(path + u".txt"_s), expected);
}

void tst_KVE_LoggingScrollView::saveAsRichText()
{
    QTemporaryDir dir;
    KVE_LoggingScrollView view;
    view.show();
    logNow(view, u"Attach failure"_s);
    logNow(view, u"Ren\u00e9e {ok}"_s);

    // The second way into saving, here without a sender. It leads to the same panel as save().
    view.saveDocument(nullptr);
    QFileDialog *panel = view.savePanel();
    QVERIFY(panel);
    formatPopUp(panel)->setCurrentIndex(1);
    const QString path = dir.filePath(u"activity.rtf"_s);
    chooseFile(panel, path);
    static_cast<QDialog *>(panel)->accept(); // runs the file dialog's own checks
    QTRY_VERIFY(!view.savePanel());
    const QByteArray rtf = readFile(path);
    QVERIFY2(rtf.startsWith("{\\rtf1"), rtf.constData());
    // The default error colour in bytes: 0.941 * 255 rounds to 240 and 0.627 * 255 to 160.
    QVERIFY(rtf.contains("\\red240\\green160\\blue160;"));
    // The 1 is the place of that colour in the file's colour table. Both control words for a
    // background carry it, as readers differ in which one they follow.
    QVERIFY(rtf.contains("\\cb1\\chcbpat1 Attach failure\\par"));
    QVERIFY(rtf.contains("Ren\\u233?e \\{ok\\}\\par"));
    // RTF gives font sizes in half points, so the default 11 points become 22.
    QVERIFY(rtf.contains("\\fs22"));
}

void tst_KVE_LoggingScrollView::formatSwitchChangesTheExtension()
{
    KVE_LoggingScrollView view;
    QFileDialog *panel = openSavePanel(view);
    QVERIFY(panel);
    QComboBox *popUp = formatPopUp(panel);
    popUp->setCurrentIndex(1);
    // The format pop-up sets both the allowed types and the suffix added to a bare name. If one of
    // them lagged behind, the panel would offer one format and name the file for the other.
    QCOMPARE(panel->property("allowedFileTypes").toStringList(), QStringList{u"rtf"_s});
    QCOMPARE(panel->defaultSuffix(), u"rtf"_s);
    popUp->setCurrentIndex(0);
    QCOMPARE(panel->property("allowedFileTypes").toStringList(), QStringList{u"txt"_s});
    QCOMPARE(panel->defaultSuffix(), u"txt"_s);
    panel->reject();
}

void tst_KVE_LoggingScrollView::extensionIsSettledBeforeReplacing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("final");
    QTest::addColumn<bool>("asks");

    QTest::newRow("no extension") << u"plain"_s << 0 << QStringList{u"plain.txt"_s} << u"plain.txt"_s << true;
    // The part after the last dot, "25", is not taken for an extension. The file that has exactly
    // the typed name exists too, and must be left alone.
    QTest::newRow("dots in the name")
        << u"day.2026.12.25"_s << 0 << QStringList{u"day.2026.12.25"_s, u"day.2026.12.25.txt"_s}
        << u"day.2026.12.25.txt"_s << true;
    // The extension is compared without regard to case and kept as typed, so no second one is
    // added.
    QTest::newRow("extension in capitals is kept")
        << u"notes.TXT"_s << 0 << QStringList{u"notes.TXT"_s} << u"notes.TXT"_s << true;
    QTest::newRow("the other format's extension")
        << u"report.rtf"_s << 0 << QStringList{u"report.rtf"_s, u"report.rtf.txt"_s} << u"report.rtf.txt"_s
        << true;
    // The typed name is taken but the final one is free, so there must be no question. Asking
    // before the extension is settled would ask about a file that is not going to be written.
    QTest::newRow("only the typed name exists")
        << u"report.rtf"_s << 0 << QStringList{u"report.rtf"_s} << u"report.rtf.txt"_s << false;
    QTest::newRow("RTF, mixed case kept") << u"log.Rtf"_s << 1 << QStringList{u"log.Rtf"_s} << u"log.Rtf"_s << true;
    QTest::newRow("RTF, the other format's extension")
        << u"log.txt"_s << 1 << QStringList{u"log.txt"_s, u"log.txt.rtf"_s} << u"log.txt.rtf"_s << true;
}

void tst_KVE_LoggingScrollView::extensionIsSettledBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(int, format);
    QFETCH(QStringList, existing);
    QFETCH(QString, final);
    QFETCH(bool, asks);

    QTemporaryDir dir;
    // Each file starts with "old" in it, so a file that was overwritten can be told from one left
    // alone.
    for (const QString &name : std::as_const(existing)) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    QWidget window;
    // The window owns the view and deletes it at the end of the test.
    auto *view = new KVE_LoggingScrollView(&window);
    window.show();
    logNow(*view, u"entry"_s);

    LogSavePanel *panel = view->savePanel();
    QVERIFY(!panel);
    view->save(nullptr);
    panel = view->savePanel();
    QVERIFY(panel);
    formatPopUp(panel)->setCurrentIndex(format);
    chooseFile(panel, dir.filePath(typed));
    // Accepts the panel, checks the question that comes up and presses the button with the given
    // role. It runs twice in a row that asks, so the same checks also cover a question put again
    // after a refusal.
    const auto answer = [&](QMessageBox::ButtonRole role) {
        panel->accept();
        QMessageBox *question = panel->replaceQuestion();
        QVERIFY(question);
        QTRY_VERIFY(question->isVisible());
        QCOMPARE(question->windowModality(), Qt::WindowModal);
        QCOMPARE(question->text(), u"\u201c%1\u201d already exists. Do you want to replace it?"_s.arg(final));
        // Nothing written while the question is open.
        QCOMPARE(readFile(dir.filePath(final)), QByteArray("old"));
        // The default button is the one that refuses, so pressing Enter by reflex does not replace
        // a file.
        QCOMPARE(question->buttonRole(question->defaultButton()), QMessageBox::RejectRole);
        // The buttons are searched by role, because their wording may differ by platform and
        // language.
        const auto buttons = question->buttons();
        for (QAbstractButton *button : buttons) {
            if (question->buttonRole(button) == role) {
                button->click();
                return;
            }
        }
        QFAIL("no such button");
    };
    if (asks) {
        // Declined: nothing written, the panel stays open for another name.
        answer(QMessageBox::RejectRole);
        // The second answer must not meet the first question, so this waits until the panel has
        // let go of it.
        QTRY_VERIFY(!panel->replaceQuestion());
        QCOMPARE(view->savePanel(), panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(readFile(dir.filePath(final)), QByteArray("old"));
        answer(QMessageBox::AcceptRole);
    } else {
        panel->accept();
        QVERIFY(!panel->replaceQuestion());
    }
    QTRY_VERIFY(!view->savePanel());
    const QByteArray written = readFile(dir.filePath(final));
    if (format == 0)
        QCOMPARE(written, QByteArray("entry\n"));
    else
        QVERIFY(written.startsWith("{\\rtf1") && written.contains(" entry\\par"));
    // No other file was touched or made.
    for (const QString &name : std::as_const(existing)) {
        if (name != final)
            QCOMPARE(readFile(dir.filePath(name)), QByteArray("old"));
    }
    // The folder must hold the files from before plus the final one, and nothing else such as a
    // leftover temporary file. In the rows that ask, the final name is in the list already and is
    // not added twice.
    QStringList expected = existing;
    if (!expected.contains(final))
        expected.append(final);
    expected.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), expected);
}

void tst_KVE_LoggingScrollView::cancelWritesNothing()
{
    QTemporaryDir dir;
    KVE_LoggingScrollView view;
    logNow(view, u"x"_s);
    QFileDialog *panel = openSavePanel(view);
    QVERIFY(panel);
    // A full, writable path is entered first, so the folder stays empty because of the cancel and
    // not for want of a name.
    chooseFile(panel, dir.filePath(u"never.txt"_s));
    panel->reject();
    QTRY_VERIFY(!view.savePanel());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

void tst_KVE_LoggingScrollView::failedSaveIsShown_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<int>("format");
    QTest::newRow("folder gone, TXT") << u"gone/activity.txt"_s << 0;
    // A read-only folder stops no one running as root; a regular file as folder does.
    QTest::newRow("under a file, TXT") << u"file/activity.txt"_s << 0;
    // Read as rich text, the <i> would vanish from the alert and put the rest in italics. The
    // checks for the plain text format below are there for this name.
    QTest::newRow("under a file, RTF, markup in the name") << u"file/<i>activity.rtf"_s << 1;
}

void tst_KVE_LoggingScrollView::failedSaveIsShown()
{
    QFETCH(QString, relativePath);
    QFETCH(int, format);
    QTemporaryDir dir;
    // An empty regular file that two of the rows use as if it were a folder. Its size of 0 is
    // checked again at the end to show that the failed save left it alone.
    QFile file(dir.filePath(u"file"_s));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QWidget window;
    auto *view = new KVE_LoggingScrollView(&window);
    window.show();
    logNow(*view, u"kept error"_s);
    const QString before = logText(*view);

    QFileDialog *panel = openSavePanel(*view);
    QVERIFY(panel);
    formatPopUp(panel)->setCurrentIndex(format);
    chooseFile(panel, dir.filePath(relativePath));
    // Capturing starts right before the save, so the entry logged above is not in it.
    StderrCapture capture;
    static_cast<QDialog *>(panel)->accept();
    QTRY_VERIFY(view->saveFailureAlert());
    QMessageBox *alert = view->saveFailureAlert();
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->parentWidget(), &window);
    QCOMPARE(alert->windowModality(), Qt::WindowModal);
    // The alert names just the file, without its folder.
    QCOMPARE(alert->text(), u"The log could not be saved as \"%1\"."_s.arg(QFileInfo(relativePath).fileName()));
    QCOMPARE(alert->textFormat(), Qt::PlainText);
    // This is the object name Qt gives the label for the informative text inside a message box.
    // The format set on the alert is that of its main text, so the label that shows the reason is
    // looked at separately.
    auto *reasonLabel = alert->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s);
    QVERIFY(reasonLabel);
    QCOMPARE(reasonLabel->textFormat(), Qt::PlainText);
    QVERIFY(!alert->informativeText().isEmpty());
    // The reason shown to the user is also written to standard error, in the same words.
    QVERIFY(QString::fromUtf8(capture.take()).contains(alert->informativeText()));

    // Nothing written, nothing changed, and the alert goes when closed.
    QCOMPARE(logText(*view), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{u"file"_s});
    QCOMPARE(QFileInfo(file.fileName()).size(), 0);
    alert->accept();
    QTRY_VERIFY(!view->saveFailureAlert());
}

// Makes a QApplication, which the widgets need, and runs the test slots. The include after it
// brings in the meta-object code, needed here because the Q_OBJECT class is declared in a source
// file and not in a header.
QTEST_MAIN(tst_KVE_LoggingScrollView)
#include "tst_KVE_LoggingScrollView.moc"
