// SPDX-License-Identifier: MIT
// The Calls tab through its seams: the rows and what they show, search and
// filters, new calls coming in, the missed calls that wait to be seen, the
// context commands and the keys, deleting and undoing, export and clearing.
#include "CallHistoryFixtures.h"
#include "CallListModel.h"
#include "CallListView.h"
#include "CallsPanel.h"
#include "DesktopSettings.h"
#include "KVE_LoggingScrollView.h"
#include "KVE_UserDefaults.h"
#include "LogFindBar.h"
#include "LogTextView.h"
#include "MainWindow.h"
#include "MockClock.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CallHistoryFixtures;
using CallModel::Direction;
using CallModel::Outcome;

// Makes the enum known to Qt's meta-type system, so that it can be a column of the
// searchAndFilters table and come back through QFETCH.
Q_DECLARE_METATYPE(CallView::Kind)

namespace {

// An upper bound, not a pause: the waits below end as soon as their condition holds, so only a
// failing test spends the full 30 seconds.
constexpr int waitMs = 30000;

// Goes through toString(), so a role without a value reads as an empty string. That is why a row
// without a second line can be compared with QString().
QString cell(const CallListModel *model, int row, int column, int role = Qt::DisplayRole)
{
    return model->data(model->index(row, column), role).toString();
}

// The cells from the top row down, so comparing the list checks the sort order along with the
// texts.
QStringList column(const CallListModel *model, int column)
{
    QStringList out;
    for (int row = 0; row < model->rowCount(); ++row)
        out << cell(model, row, column);
    return out;
}

// Runs the event loop until the model is indexed and has this many rows; the count alone could be
// met while rows are still being read. It returns at once when both already hold, so it proves a
// change only where the new count differs from the old one.
bool waitForRows(CallListModel *model, int rows)
{
    return QTest::qWaitFor([&] { return model->isIndexed() && model->rowCount() == rows; }, waitMs);
}

// A main window on a history of a few calls, the Calls tab shown.
struct Fixture
{
    // Fills the history file first, then opens it through CallHistory and hands that to the
    // window. The panel and model pointers are fetched last, come from the window and are not
    // deleted here.
    Fixture()
    {
        DesktopSettings::registerDefaults();
        KVE_UserDefaults::removeDefault(QString::fromUtf16(DesktopSettings::mainWindowTabKey));
        const QString path = CallHistoryStore::defaultPath();
        {
            // The scope ends the writing store before CallHistory opens the same path.
            CallHistoryStore store;
            // A QVERIFY here would only leave the constructor, and the test would go on with a
            // half-made fixture; qFatal ends the run.
            if (store.openForWriting(path) != CallHistoryStore::Status::Ok)
                qFatal("no history");
            // The start times rise from A to F by a second each, and the model lists the newest
            // first. So row 0 is F (Carol Jones), row 1 is C (no name), row 2 is B (Bob) and row 3
            // is A (Ann Lee); the tests pick rows by these numbers.
            const QDateTime t = baseTime();
            CallEntry failed = endedCall(u"F"_s, u"+1 555-555-0111"_s, u"Carol Jones"_s, Outcome::Missed, t.addSecs(4),
                Direction::Incoming, u"kdeconnect"_s, u"Pixel 7"_s);
            // The failed state is what gives this call its mark and enables "send again"; the
            // problem text is what the mark's tooltip must repeat word for word.
            failed.corvane = CallModel::CorvaneState::Failed;
            failed.corvaneProblem = u"osascript exited with status 1: no Corvane"_s;
            failed.detectionScriptFailed = true;
            for (const CallEntry &call : {
                     endedCall(u"A"_s, u"+1 555-555-0100"_s, u"Ann Lee"_s, Outcome::Answered, t.addSecs(1)),
                     endedCall(
                         u"B"_s, u"sip:bob@example.org"_s, u"Bob"_s, Outcome::Busy, t.addSecs(2), Direction::Outgoing),
                     endedCall(u"C"_s, u"+49 30 1234567"_s, QString(), Outcome::Refused, t.addSecs(3),
                         Direction::Incoming, u"modem"_s, u"Phone"_s),
                     failed,
                 }) {
                store.upsert(call);
            }
        }
        history.follow(journal);
        history.open(path);
        window.setCallHistory(&history);
        // The two connections close a circle: the history's count goes to the window title, and
        // the window's word that the calls were seen goes back to the history, which then lowers
        // the count.
        QObject::connect(&history, &CallHistory::unseenMissedCountChanged, &window, &MainWindow::setUnseenMissedCount);
        QObject::connect(&window, &MainWindow::missedCallsSeen, &history, &CallHistory::markMissedSeen);
        panel = window.callsPanel();
        model = panel->model();
    }
    // Members are destroyed in reverse order: the window goes before the history it was given, and
    // the history before the journal it follows. Keep this order when adding members.
    CallJournal journal;
    CallHistory history;
    MainWindow window;
    CallsPanel *panel = nullptr;
    CallListModel *model = nullptr;
};

} // namespace

// Each test that needs a window builds its own Fixture as a local, on the temporary home that
// init() has just made. Rows arrive through the event loop, so a test waits for them before it
// reads cells or selects rows.
class tst_CallsPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void rowsShowTheCalls();
    void whenText_data();
    void whenText();
    void searchAndFilters_data();
    void searchAndFilters();
    void newCallsComeInAtTheTop();
    void missedCallsWaitUntilSeen();
    void contextCommands();
    void deleteAndUndo();
    void keysFollowTheTab();
    void clearAsksFirst();
    void exportWritesTheFile();

private:
    // Held by the test object and not by a test function, so it outlives the local Fixture whose
    // history lies in it.
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
};

void tst_CallsPanel::init()
{
    // The guards restore what they found: the last home goes first.
    m_home.reset();
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    QVERIFY(m_home->isValid());
}

void tst_CallsPanel::rowsShowTheCalls()
{
    Fixture f;
    QVERIFY(waitForRows(f.model, 4));
    // Newest first: who, how, where, how long; the number under a name.
    QCOMPARE(column(f.model, CallListModel::CallerColumn),
        (QStringList { u"Carol Jones"_s, u"+49 30 1234567"_s, u"Bob"_s, u"Ann Lee"_s }));
    // The second line holds the number only when the first one holds a name. A call without a name
    // shows its number as the caller, and its second line stays empty.
    QCOMPARE(cell(f.model, 0, CallListModel::CallerColumn, CallListView::SecondLineRole), u"+1 555-555-0111"_s);
    QCOMPARE(cell(f.model, 1, CallListModel::CallerColumn, CallListView::SecondLineRole), QString());
    // An answered call is named by its direction, the others by their outcome: Bob's outgoing call
    // reads "Busy", while Ann Lee's answered one reads "Incoming".
    QCOMPARE(column(f.model, CallListModel::CallColumn),
        (QStringList { u"Missed"_s, u"Refused"_s, u"Busy"_s, u"Incoming"_s }));
    QCOMPARE(column(f.model, CallListModel::SourceColumn),
        (QStringList { u"KDE Connect"_s, u"Phone modem"_s, u"SIP"_s, u"SIP"_s }));
    QCOMPARE(cell(f.model, 0, CallListModel::SourceColumn, CallListView::SecondLineRole), u"Pixel 7"_s);
    QCOMPARE(cell(f.model, 2, CallListModel::SourceColumn, CallListView::SecondLineRole), QString());
    // Only the answered call has a duration; the three that never connected show an empty cell,
    // not "0:00".
    QCOMPARE(
        column(f.model, CallListModel::DurationColumn), (QStringList { QString(), QString(), QString(), u"0:55"_s }));
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds. Once there are hours, the
    // minutes are padded to two digits as well.
    QCOMPARE(CallListModel::durationText(3725), u"1:02:05"_s);
    // Only the call Corvane did not get carries the mark, its tooltip says why.
    QVERIFY(!f.model->data(f.model->index(0, CallListModel::MarkColumn), Qt::DecorationRole).isNull());
    QCOMPARE(
        cell(f.model, 0, CallListModel::MarkColumn, Qt::ToolTipRole), u"osascript exited with status 1: no Corvane"_s);
    for (int row = 1; row < 4; ++row)
        QVERIFY(f.model->data(f.model->index(row, CallListModel::MarkColumn), Qt::DecorationRole).isNull());
    QVERIFY(!f.model->data(f.model->index(0, CallListModel::CallColumn), Qt::DecorationRole).isNull());
    // Bold stands for a missed call not yet seen. Other rows return no font at all, so the view
    // keeps its own; missedCallsWaitUntilSeen checks that the bold goes away.
    QCOMPARE(f.model->data(f.model->index(0, CallListModel::CallerColumn), Qt::FontRole).value<QFont>().bold(), true);
    QVERIFY(f.model->data(f.model->index(1, CallListModel::CallerColumn), Qt::FontRole).isNull());
}

void tst_CallsPanel::whenText_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QString>("text");
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 42));
    // The wording follows the calendar day, not the hours passed. At 10:42 on 4 March, five past
    // midnight is still today, while 18:05 the evening before is "Yesterday" although it is only
    // 16 hours and 37 minutes ago.
    QTest::newRow("today: the time") << QDateTime(QDate(2026, 3, 4), QTime(0, 5)) << u"00:05"_s;
    QTest::newRow("yesterday") << QDateTime(QDate(2026, 3, 3), QTime(18, 5)) << u"Yesterday 18:05"_s;
    // The expected text is made with the same QLocale format, so the row holds whatever locale the
    // test runs in.
    QTest::newRow("older: the date") << QDateTime(QDate(2026, 3, 2), QTime(23, 59))
                                     << QLocale().toString(QDate(2026, 3, 2), QLocale::ShortFormat);
}

void tst_CallsPanel::whenText()
{
    QFETCH(QDateTime, start);
    QFETCH(QString, text);
    // The current time is passed in, which keeps the result independent of the day the test runs.
    QCOMPARE(CallListModel::whenText(start, QDateTime(QDate(2026, 3, 4), QTime(10, 42))), text);
}

void tst_CallsPanel::searchAndFilters_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<CallView::Kind>("kind");
    QTest::addColumn<int>("source"); // index in the source filter
    QTest::addColumn<QStringList>("expected");
    using Kind = CallView::Kind;
    // The stored number is "+1 555-555-0100"; its digits alone, 15555550100, contain 5550100, so
    // the separators must not count. Carol's number ends in 0111 and does not match.
    QTest::newRow("digits across separators") << u"5550100"_s << Kind::All << 0 << QStringList { u"Ann Lee"_s };
    // Lower case finds "Carol Jones", so the search ignores case.
    QTest::newRow("a name") << u"carol"_s << Kind::All << 0 << QStringList { u"Carol Jones"_s };
    QTest::newRow("missed") << QString() << Kind::Missed << 0 << QStringList { u"Carol Jones"_s };
    // This kind goes by direction whatever the outcome, so the missed and the refused call are in
    // it beside the answered one.
    QTest::newRow("incoming") << QString() << Kind::Incoming << 0
                              << QStringList { u"Carol Jones"_s, u"+49 30 1234567"_s, u"Ann Lee"_s };
    QTest::newRow("outgoing") << QString() << Kind::Outgoing << 0 << QStringList { u"Bob"_s };
    QTest::newRow("nothing matches") << u"zebra"_s << Kind::All << 0 << QStringList();
}

void tst_CallsPanel::searchAndFilters()
{
    QFETCH(QString, search);
    QFETCH(CallView::Kind, kind);
    QFETCH(QStringList, expected);
    Fixture f;
    QVERIFY(waitForRows(f.model, 4));
    // Typed key by key, as a user would.
    QTest::keyClicks(f.panel->searchField(), search);
    f.panel->setKind(kind);
    QVERIFY(waitForRows(f.model, int(expected.size())));
    QCOMPARE(column(f.model, CallListModel::CallerColumn), expected);
    QCOMPARE(f.model->view().search, search);
    if (expected.isEmpty())
        QVERIFY(QTest::qWaitFor([&] { return f.model->isIndexed(); }, waitMs));

    // By source, then back to all.
    f.panel->searchField()->clear();
    f.panel->setKind(CallView::Kind::All);
    QComboBox *sources = f.panel->sourceFilter();
    const int modem = sources->findData(u"modem"_s);
    // findData() gives -1 for an unknown source, and index 0 is the entry for all sources, so a
    // real source must lie above 0.
    QVERIFY(modem > 0);
    sources->setCurrentIndex(modem);
    QVERIFY(waitForRows(f.model, 1));
    QCOMPARE(cell(f.model, 0, CallListModel::CallerColumn), u"+49 30 1234567"_s);
    sources->setCurrentIndex(0);
    QVERIFY(waitForRows(f.model, 4));
}

void tst_CallsPanel::newCallsComeInAtTheTop()
{
    // A minute after the base time, and so later than the four stored calls, which began 1 to 4
    // seconds after it: the new call sorts to the top. The durations below come from moving this
    // clock, not from real waiting.
    MockClock clock(baseTime().addSecs(60));
    Fixture f;
    QVERIFY(waitForRows(f.model, 4));
    CallEntry call;
    call.identifier = u"N"_s;
    call.source = u"skype"_s;
    call.device = u"Skype"_s;
    call.number = u"+15555550199"_s;
    call.name = u"Dan"_s;
    // The journal is the only thing touched; the history follows it and the model follows the
    // history, so the new row shows that the whole chain works.
    f.journal.start(call);
    QVERIFY(waitForRows(f.model, 5));
    QCOMPARE(cell(f.model, 0, CallListModel::CallerColumn), u"Dan"_s);
    QCOMPARE(cell(f.model, 0, CallListModel::CallColumn), u"Ringing"_s);
    // Two seconds of ringing before the answer. They must not count: the call is 75 seconds long
    // from the answer, shown as 1:15, where counting from the start would give 1:17.
    clock.advanceSeconds(2);
    f.journal.answer(u"N"_s);
    // The number of rows stays at five from here on, so the test has to wait for the cell's text
    // and not for a row count.
    QTRY_COMPARE_WITH_TIMEOUT(cell(f.model, 0, CallListModel::CallColumn), u"In progress"_s, waitMs);
    clock.advanceSeconds(75);
    f.journal.end(u"N"_s, Outcome::Answered);
    QTRY_COMPARE_WITH_TIMEOUT(cell(f.model, 0, CallListModel::DurationColumn), u"1:15"_s, waitMs);
    QCOMPARE(cell(f.model, 0, CallListModel::CallColumn), u"Incoming"_s);
    // A missed call appears in the Missed view once it has ended so.
    f.panel->setKind(CallView::Kind::Missed);
    // Only Carol's call is here; Dan's was answered and stays out. That gives the count a clear
    // step from one to two.
    QVERIFY(waitForRows(f.model, 1));
    // The same call again under a new identifier, which makes it a second entry and not a change
    // to the first.
    call.identifier = u"M"_s;
    f.journal.start(call);
    f.journal.end(u"M"_s, Outcome::Missed);
    QVERIFY(waitForRows(f.model, 2));
    QCOMPARE(cell(f.model, 0, CallListModel::CallColumn), u"Missed"_s);
}

void tst_CallsPanel::missedCallsWaitUntilSeen()
{
    Fixture f;
    // Chosen before the window is shown, so that the Calls tab is not in view at any time before
    // the test opens it.
    f.window.showActivityTab();
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    // The one unseen call is Carol's; Busy and Refused do not count as missed.
    QTRY_COMPARE_WITH_TIMEOUT(f.history.unseenMissedCount(), 1, waitMs);
    QCOMPARE(f.window.windowTitle(), u"(1) Corvane Skype Monitor"_s);
    QSignalSpy seen(&f.window, &MainWindow::missedCallsSeen);
    // The Activity tab shown: they wait.
    QTest::qWait(MainWindow::missedSeenDelayMs * 2);
    QCOMPARE(seen.size(), 0);
    f.window.showCallsTab();
    // The signal comes only after the tab has been shown for a while, hence the wait. The history
    // then marks the calls, and the title and the bold follow, each through its own later update.
    QVERIFY(seen.wait(waitMs));
    QTRY_COMPARE_WITH_TIMEOUT(f.window.windowTitle(), u"Corvane Skype Monitor"_s, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(
        f.model->data(f.model->index(0, CallListModel::CallerColumn), Qt::FontRole).isNull(), waitMs);
    // The tab chosen comes back next time.
    QCOMPARE(
        KVE_UserDefaults::readDefault(QString::fromUtf16(DesktopSettings::mainWindowTabKey)).toString(), u"calls"_s);
    // The choice is stored on every switch, so a second window built now starts away from the
    // Calls tab.
    f.window.showActivityTab();
    MainWindow another;
    QVERIFY(!another.isCallsTabShown());
}

void tst_CallsPanel::contextCommands()
{
    Fixture f;
    QVERIFY(waitForRows(f.model, 4));
    QStringList opened;
    QList<QString> sentAgain;
    // Three hooks: the first turns a call into an address to open, or into nothing when it cannot
    // be called back; the second opens the address; the third sends the call to Corvane again.
    // Here they only record what they get, and only numbers with a leading "+" can be called.
    f.panel->setActions({
        [](const CallEntry &call) -> std::optional<QUrl> {
            if (call.number.startsWith(u'+'))
                return QUrl(u"tel:"_s + call.number);
            return std::nullopt;
        },
        [&opened](const QUrl &uri) { opened << uri.toString(); },
        [&sentAgain](const CallEntry &call) { sentAgain << call.identifier; },
    });
    CallListView *view = f.panel->view();
    // Selects the whole row and then brings up the context menu, as a user would, before the state
    // of the commands is read.
    const auto select = [&](int row) {
        view->selectionModel()->setCurrentIndex(
            f.model->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        f.panel->contextMenu();
    };
    QClipboard *clipboard = QApplication::clipboard();

    select(0); // Carol Jones, missed, Corvane not told
    QVERIFY(f.panel->sendAgainAction()->isEnabled());
    QVERIFY(f.panel->callBackAction()->isEnabled());
    f.panel->copyNumberAction()->trigger();
    QCOMPARE(clipboard->text(), u"+1 555-555-0111"_s);
    f.panel->copyNameAction()->trigger();
    QCOMPARE(clipboard->text(), u"Carol Jones"_s);
    f.panel->callBackAction()->trigger();
    // The number is passed on as stored, separators included; toString() gives the readable form
    // of the address, so the space stays a space.
    QCOMPARE(opened, QStringList { u"tel:+1 555-555-0111"_s });
    f.panel->sendAgainAction()->trigger();
    QCOMPARE(sentAgain, QStringList { u"F"_s });

    select(2); // Bob: an address, no handler; Corvane got what it is told
    QVERIFY(!f.panel->callBackAction()->isEnabled());
    QVERIFY(!f.panel->sendAgainAction()->isEnabled());
    select(1); // no name
    QVERIFY(!f.panel->copyNameAction()->isEnabled());
    QVERIFY(f.panel->copyNumberAction()->isEnabled());

    // Without the hooks, both are greyed.
    f.panel->setActions({});
    select(0);
    QVERIFY(!f.panel->callBackAction()->isEnabled());
    QVERIFY(!f.panel->sendAgainAction()->isEnabled());
}

void tst_CallsPanel::deleteAndUndo()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QVERIFY(waitForRows(f.model, 4));
    // A line in the log as a witness: if the Delete key went to the wrong view, this text would be
    // the one to suffer.
    f.window.logView()->logEntry(u"kept"_s, false);
    CallListView *view = f.panel->view();
    view->setFocus();
    // Rows 1 and 2, with the keys.
    view->selectionModel()->setCurrentIndex(
        f.model->index(1, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Shift+Down stretches the selection from row 1 to row 2, so one Delete removes both calls as
    // a single step to undo.
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(waitForRows(f.model, 2));
    QCOMPARE(column(f.model, CallListModel::CallerColumn), (QStringList { u"Carol Jones"_s, u"Ann Lee"_s }));
    // Everything, then Edit › Undo twice brings all back.
    QTest::keySequence(&f.window, QKeySequence::SelectAll);
    QTest::keyClick(view, Qt::Key_Delete);
    QVERIFY(waitForRows(f.model, 0));
    QAction *undo = f.window.findChild<QAction *>(u"undoAction"_s);
    QVERIFY(undo->isEnabled());
    // Steps come back newest first: the first undo returns the two calls deleted last, the second
    // the other two. One goes by the shortcut and one by the action, and afterwards nothing is
    // left to undo.
    QTest::keySequence(&f.window, QKeySequence::Undo);
    QVERIFY(waitForRows(f.model, 2));
    undo->trigger();
    QVERIFY(waitForRows(f.model, 4));
    QVERIFY(!undo->isEnabled());
    // The Delete key never reached the log.
    QCOMPARE(f.window.logView()->textView()->string(), u"kept\n"_s);
}

void tst_CallsPanel::keysFollowTheTab()
{
    Fixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&f.window));
    QVERIFY(waitForRows(f.model, 4));
    CallListView *view = f.panel->view();
    view->setFocus();
    // Row 3 is the oldest call, Ann Lee's, whose number the clipboard must hold.
    view->selectionModel()->setCurrentIndex(
        f.model->index(3, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Ctrl+C copies the call's number; Ctrl+F goes to the search field.
    QTest::keySequence(&f.window, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), u"+1 555-555-0100"_s);
    QTest::keySequence(&f.window, QKeySequence::Find);
    QVERIFY(f.panel->searchField()->hasFocus());
    // The same shortcut opens the log's find bar on the Activity tab, so here the bar has to stay
    // hidden.
    QVERIFY(f.window.findBar()->isHidden());
    // The Delete key on the log reaches neither the calls nor the log.
    f.window.showActivityTab();
    f.window.logView()->logEntry(u"kept"_s, false);
    f.window.logView()->textView()->setFocus();
    QTest::keyClick(f.window.logView()->textView(), Qt::Key_Delete);
    QTest::keySequence(&f.window, QKeySequence::Find);
    QVERIFY(f.window.findBar()->isVisible());
    // A deleted call would have enabled Undo, so this catches a deletion even before the row count
    // shows it.
    QVERIFY(!f.window.findChild<QAction *>(u"undoAction"_s)->isEnabled());
    QCOMPARE(f.model->rowCount(), 4);
}

void tst_CallsPanel::clearAsksFirst()
{
    Fixture f;
    f.window.show();
    QVERIFY(waitForRows(f.model, 4));
    // The command becomes available a little after the rows do, so it is polled and not checked
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(f.panel->clearHistoryAction()->isEnabled(), waitMs);
    // The window's own action, found by name, must lead to the same question as the panel's, which
    // the second half triggers.
    f.window.findChild<QAction *>(u"clearHistoryAction"_s)->trigger();
    QMessageBox *question = f.panel->clearQuestion();
    QVERIFY(question);
    QTRY_VERIFY(question->isVisible());
    question->reject();
    // The panel forgets the question once it is closed, so the pointer held here must not be used
    // after this; the second round fetches a new one.
    QTRY_VERIFY(!f.panel->clearQuestion());
    QCOMPARE(f.model->rowCount(), 4);

    f.panel->clearHistoryAction()->trigger();
    question = f.panel->clearQuestion();
    QVERIFY(question);
    // Found by object name, so the test does not depend on the button's wording.
    auto *clear = question->findChild<QAbstractButton *>(u"clearHistoryButton"_s);
    QVERIFY(clear);
    clear->click();
    QVERIFY(waitForRows(f.model, 0));
}

void tst_CallsPanel::exportWritesTheFile()
{
    Fixture f;
    f.window.show();
    QVERIFY(waitForRows(f.model, 4));
    QTRY_VERIFY_WITH_TIMEOUT(f.panel->exportAction()->isEnabled(), waitMs);
    f.panel->exportAction()->trigger();
    LogSavePanel *panel = f.panel->exportPanel();
    QVERIFY(panel);
    QCOMPARE(panel->requiredExtension(), u"csv"_s);
    // Without an extension: the panel is expected to add the required one, so the file is looked
    // for as "calls.csv".
    const QString target = m_home->path() + u"/calls"_s;
    panel->selectFile(target);
    // Set up before accept(), so that a quick finish cannot slip past it.
    QSignalSpy finished(f.panel, &CallsPanel::exportFinished);
    panel->accept();
    QVERIFY(finished.wait(waitMs));
    // The signal's first argument is the error text; empty means the file was written.
    QCOMPARE(finished.first().first().toString(), QString());
    QFile file(target + u".csv"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Splitting at the line feed leaves the carriage return on the line: the file ends its lines
    // with both.
    QCOMPARE(lines.first(), QByteArray("id,start,end,direction,outcome,source,device,number,name,duration,corvane\r"));
    // The last line is ended too, so split() yields an empty sixth piece after it.
    QCOMPARE(lines.size(), 6); // the header, four calls, the last line's end
}

// The class is declared in a .cpp file, so the generated moc code has to be included below it.
QTEST_MAIN(tst_CallsPanel)
#include "tst_CallsPanel.moc"
