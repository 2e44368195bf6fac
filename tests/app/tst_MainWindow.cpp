// SPDX-License-Identifier: MIT
// The main window's menus and find bar, driven by their shortcuts.
#include "MainWindow.h"

#include "CommandLine.h"
#include "KVE_LoggingScrollView.h"
#include "KVE_SplitViewController.h"
#include "LogFindBar.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

// Drives the main window through its menu actions, shortcuts and focus, and checks the effect on
// the log, console field, clipboard and find bar. Apart from the menu listing, which uses a bare
// window that is never shown, the tests start from the Window fixture, so their ranges and
// expected texts rest on its three entries. The split view controller is shared by the whole
// process, so cleanup() undoes a split between tests. Much of the checking is about routing: one
// command acts on whichever pane or field has the focus.
char *toString(const LogTextRange &range)
{
    // QTest::toString returns a newly allocated string, which QCOMPARE prints on a mismatch and
    // then deletes. A failed range reads as, say, {8, 5}.
    return QTest::toString(u"{%1, %2}"_s.arg(range.location).arg(range.length));
}

namespace {

// Looks an action up by its object name anywhere below the window. A wrong name aborts the run
// with that name, so callers use the result without a null check.
QAction *action(const MainWindow &window, const char *name)
{
    auto *found = window.findChild<QAction *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no action %s", name);
    return found;
}

QString logText(const KVE_LoggingScrollView *view)
{
    return view->textView()->string();
}

// A shown, active main window with three entries in its log, on its Activity tab.
struct Window
{
    // Shortcuts and focus changes need an active window, so the constructor waits for that before
    // it logs anything.
    Window()
    {
        window.showActivityTab();
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (const QString &line : { u"one"_s, u"two error"_s, u"three"_s })
            window.logView()->logEntry(line, false);
        // Polled, because entries need not be in the view when logEntry() returns. Each entry ends
        // in a newline, so "one" starts at 0, "two error" at 4 and "three" at 14, 20 characters in
        // all; the ranges in the tests are counted from this.
        QTRY_COMPARE(logText(window.logView()), u"one\ntwo error\nthree\n"_s);
    }
    MainWindow window;
};

} // namespace

// QtTest runs each private slot as a test, except cleanup(), which it calls after every one of
// them, failed or not.
class tst_MainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void menusHoldTheCommands();
    void copyAndSelectAllFollowTheFocus();
    void findOpensTheBar();
    void saveAndClearActOnTheLog();
    void clearLogIsUndone();
    void splitLogToggles();
    void quitQuits();
};

void tst_MainWindow::cleanup()
{
    // A test that stops at a failed check may leave the shared controller split, and the next test
    // would then start with a mirror pane.
    KVE_SplitViewController *split = KVE_SplitViewController::sharedSplitViewController();
    if (split->isSplit())
        split->removeSplitView();
    // Runs pending deleteLater() calls for all objects now, so that nothing from one test is still
    // alive in the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_MainWindow::menusHoldTheCommands()
{
    MainWindow window;
    const QList<QAction *> menus = window.menuBar()->actions();
    QStringList titles;
    for (const QAction *menu : menus)
        titles << menu->text();
    QCOMPARE(titles, (QStringList { u"&File"_s, u"&Edit"_s, u"&View"_s, u"&Help"_s }));
    // Gives a menu's entries in order with "-" for a separator, so the comparisons below fix the
    // grouping as well as the names. The index is the menu's place in the bar: 0 is File, 3 is
    // Help.
    const auto entries = [&menus](int index) {
        QStringList names;
        const QList<QAction *> items = menus.at(index)->menu()->actions();
        for (const QAction *item : items)
            names << (item->isSeparator() ? u"-"_s : item->text());
        return names;
    };
    QCOMPARE(entries(0),
        (QStringList { u"Start Monitoring"_s, u"-"_s, u"Save Log\u2026"_s, u"Export Calls\u2026"_s, u"-"_s,
            u"Quit"_s }));
    QCOMPARE(entries(1),
        (QStringList { u"Undo"_s, u"-"_s, u"Copy"_s, u"Select All"_s, u"-"_s, u"Find\u2026"_s, u"-"_s, u"Clear Log"_s,
            u"Clear History\u2026"_s, u"-"_s, u"Preferences\u2026"_s }));
    QCOMPARE(entries(2), QStringList { u"Split Log"_s });
    QCOMPARE(entries(3), QStringList { u"About Corvane Skype Monitor"_s });
    QCOMPARE(action(window, "undoAction")->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    QVERIFY(!action(window, "undoAction")->isEnabled());

    // Start/Stop follows the monitor and asks for it.
    QSignalSpy startStop(&window, &MainWindow::startStopRequested);
    // Triggering only emits the request; the entry's text changes with setMonitoring().
    action(window, "startStopAction")->trigger();
    QCOMPARE(startStop.size(), 1);
    window.setMonitoring(true);
    QCOMPARE(action(window, "startStopAction")->text(), u"Stop Monitoring"_s);
    window.setMonitoring(false);
    QCOMPARE(action(window, "startStopAction")->text(), u"Start Monitoring"_s);

    // About names the program, its version and licence.
    action(window, "aboutAction")->trigger();
    auto *about = window.findChild<QMessageBox *>(u"aboutBox"_s);
    QVERIFY(about);
    QCOMPARE(about->text(), u"Corvane Skype Monitor "_s + CommandLine::version());
    QVERIFY(about->informativeText().contains(u"MIT licence"_s));
    about->close();

    // Two empty lists compare equal, so without this check the comparisons below could pass on a
    // platform that binds no keys at all.
    for (const auto key : { QKeySequence::Save, QKeySequence::Copy, QKeySequence::SelectAll, QKeySequence::Find })
        QVERIFY(!QKeySequence::keyBindings(key).isEmpty());
    QCOMPARE(action(window, "saveLogAction")->shortcuts(), QKeySequence::keyBindings(QKeySequence::Save));
    // Not every platform has a standard Quit key; where the list is empty, the action must carry
    // Ctrl+Q instead.
    const QList<QKeySequence> quitKeys = QKeySequence::keyBindings(QKeySequence::Quit);
    QCOMPARE(action(window, "quitAction")->shortcuts(),
        quitKeys.isEmpty() ? QList<QKeySequence> { QKeySequence(u"Ctrl+Q"_s) } : quitKeys);
    QCOMPARE(action(window, "undoAction")->shortcuts(), QKeySequence::keyBindings(QKeySequence::Undo));
    QCOMPARE(action(window, "copyAction")->shortcuts(), QKeySequence::keyBindings(QKeySequence::Copy));
    QCOMPARE(action(window, "selectAllAction")->shortcuts(), QKeySequence::keyBindings(QKeySequence::SelectAll));
    QCOMPARE(action(window, "findAction")->shortcuts(), QKeySequence::keyBindings(QKeySequence::Find));
    QCOMPARE(action(window, "preferencesAction")->shortcut(), QKeySequence(u"Ctrl+,"_s));
    // No key clears the log or the history: a stray Delete must not wipe them.
    QVERIFY(action(window, "clearLogAction")->shortcuts().isEmpty());
    QVERIFY(action(window, "clearHistoryAction")->shortcuts().isEmpty());
}

void tst_MainWindow::copyAndSelectAllFollowTheFocus()
{
    Window w;
    KVE_LoggingScrollView *log = w.window.logView();
    QClipboard *clipboard = QGuiApplication::clipboard();

    log->textView()->setFocus();
    QTest::keySequence(&w.window, QKeySequence::SelectAll);
    QCOMPARE(log->textView()->selectedRange(), (LogTextRange { 0, 20 }));
    // Emptied first, so that text left by an earlier copy cannot satisfy the next check.
    clipboard->clear();
    QTest::keySequence(&w.window, QKeySequence::Copy);
    QCOMPARE(clipboard->text(), u"one\ntwo error\nthree\n"_s);
    // A stray Delete leaves the log alone.
    QTest::keyClick(log->textView(), Qt::Key_Delete);
    QTest::keyClick(log->textView(), Qt::Key_Backspace);
    QCOMPARE(logText(log), u"one\ntwo error\nthree\n"_s);

    // The menu's Copy, with the log focused, copies the log's selection.
    log->textView()->setSelectedRange({ 4, 3 });
    clipboard->clear();
    action(w.window, "copyAction")->trigger();
    QCOMPARE(clipboard->text(), u"two"_s);

    // In the console the keys and the menu act on the field's own text.
    QLineEdit *field = w.window.commandField();
    field->setFocus();
    QTest::keyClicks(field, u"get call"_s);
    QTest::keySequence(&w.window, QKeySequence::SelectAll);
    QCOMPARE(field->selectedText(), u"get call"_s);
    field->setSelection(0, 3);
    action(w.window, "copyAction")->trigger();
    QCOMPARE(clipboard->text(), u"get"_s);
    action(w.window, "selectAllAction")->trigger();
    QCOMPARE(field->selectedText(), u"get call"_s);
    // The log still has its earlier selection, which shows that Select All went to the field
    // alone.
    QCOMPARE(log->textView()->selectedRange(), (LogTextRange { 4, 3 }));
}

void tst_MainWindow::findOpensTheBar()
{
    Window w;
    LogFindBar *bar = w.window.findBar();
    QVERIFY(bar->isHidden());
    // Starts from the console, so the shortcut has to work without the log being focused and has
    // to move the focus to the bar.
    w.window.commandField()->setFocus();
    QTest::keySequence(&w.window, QKeySequence::Find);
    QVERIFY(bar->isVisible());
    QVERIFY(bar->findField()->hasFocus());
    QTest::keyClicks(bar->findField(), u"ERROR"_s);
    QTest::keyClick(bar->findField(), Qt::Key_Return);
    // The search ignores case: "ERROR" finds "error", which starts at 8, after "one\n" (4) and
    // "two " (4), and is 5 long.
    QCOMPARE(w.window.logView()->textView()->selectedRange(), (LogTextRange { 8, 5 }));
    // F3 again wraps to the same, only match.
    QTest::keyClick(&w.window, Qt::Key_F3);
    QCOMPARE(w.window.logView()->textView()->selectedRange(), (LogTextRange { 8, 5 }));
    QTest::keyClick(bar->findField(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
}

void tst_MainWindow::saveAndClearActOnTheLog()
{
    Window w;
    KVE_LoggingScrollView *log = w.window.logView();
    log->textView()->setFocus();
    QTest::keySequence(&w.window, QKeySequence::Save);
    QFileDialog *panel = log->savePanel();
    QVERIFY(panel);
    QTRY_VERIFY(panel->isVisible());
    panel->reject();
    // The view gives up its panel once it is dismissed, possibly not until events have run, hence
    // the polling.
    QTRY_VERIFY(!log->savePanel());

    action(w.window, "clearLogAction")->trigger();
    QCOMPARE(logText(log), QString());
}

void tst_MainWindow::clearLogIsUndone()
{
    Window w;
    KVE_LoggingScrollView *log = w.window.logView();
    QAction *undo = action(w.window, "undoAction");
    log->textView()->setFocus();
    log->clearButton()->click();
    QCOMPARE(logText(log), QString());
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), u"Undo Clear Log"_s);
    // Ctrl+Z in the console is the field's own undo.
    QLineEdit *field = w.window.commandField();
    field->setFocus();
    QTest::keyClicks(field, u"ping"_s);
    // Sent to the field itself. The typed word goes in one undo step, and the log must stay empty,
    // since its own clear is still waiting to be undone.
    QTest::keySequence(field, QKeySequence::Undo);
    QCOMPARE(field->text(), QString());
    QCOMPARE(logText(log), QString());
    // With the log focused, the key brings the log back.
    log->textView()->setFocus();
    QTest::keySequence(&w.window, QKeySequence::Undo);
    QCOMPARE(logText(log), u"one\ntwo error\nthree\n"_s);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(undo->text(), u"Undo"_s);

    // The menu's Clear Log too, and from the menu; until the next entry.
    action(w.window, "clearLogAction")->trigger();
    QVERIFY(undo->isEnabled());
    // A new entry after a clear ends the chance to undo it, so the old three entries cannot return
    // on top of "four".
    log->logEntry(u"four"_s, false);
    QTRY_COMPARE(logText(log), u"four\n"_s);
    QVERIFY(!undo->isEnabled());
    // Triggering the disabled action must change nothing.
    undo->trigger();
    QCOMPARE(logText(log), u"four\n"_s);

    // Another pane beside the log answers for itself when it has the focus.
    QLineEdit other(&w.window);
    int undone = 0;
    other.show();
    // A pane brings its widget, a function for the menu's text and a function that undoes. The
    // window uses them while that widget has the focus.
    w.window.addUndoPane({ &other, [] { return u"Undo Delete Call"_s; }, [&undone] { ++undone; } });
    other.setFocus();
    QCOMPARE(undo->text(), u"Undo Delete Call"_s);
    undo->trigger();
    QCOMPARE(undone, 1);
    // Back in the log the text is the plain "Undo", because the entry "four" has already ended its
    // undo.
    log->textView()->setFocus();
    QCOMPARE(undo->text(), u"Undo"_s);
}

void tst_MainWindow::splitLogToggles()
{
    Window w;
    KVE_SplitViewController *split = KVE_SplitViewController::sharedSplitViewController();
    QAction *splitAction = action(w.window, "splitLogAction");
    QVERIFY(splitAction->isCheckable());
    splitAction->trigger();
    QVERIFY(split->isSplit());
    QCOMPARE(split->loggingScrollView(), w.window.logView());
    QVERIFY(splitAction->isChecked());

    // The commands follow the focused pane: saving from the mirror pane.
    KVE_LoggingScrollView *mirror = split->mirrorLoggingScrollView();
    mirror->textView()->setFocus();
    QCOMPARE(w.window.currentLogPane(), mirror);
    QTest::keySequence(&w.window, QKeySequence::Save);
    QVERIFY(mirror->savePanel());
    mirror->savePanel()->reject();
    QTRY_VERIFY(!mirror->savePanel());
    // Clearing from either pane clears the one log, and the split stays.
    action(w.window, "clearLogAction")->trigger();
    // The command went to the focused mirror, yet the main view is empty too: both panes show the
    // same text.
    QCOMPARE(logText(w.window.logView()), QString());
    QVERIFY(split->isSplit());

    // The log's own split button unsplits; the menu shows it when opened.
    w.window.logView()->splitButton()->click();
    QVERIFY(!split->isSplit());
    // The check mark is brought up to date when the menu is about to show; emitting the signal by
    // hand does this without opening a popup.
    Q_EMIT w.window.findChild<QMenu *>(u"viewMenu"_s)->aboutToShow();
    QVERIFY(!splitAction->isChecked());
    // The mirror had the focus before the split was removed, so the current pane has to fall back
    // to the main log.
    QCOMPARE(w.window.currentLogPane(), w.window.logView());
}

void tst_MainWindow::quitQuits()
{
    Window w;
    // The shortcut ends the event loop (the way out then runs as usual).
    QAction *quit = action(w.window, "quitAction");
    QSignalSpy triggered(quit, &QAction::triggered);
    // Queued before exec(), which blocks, and delivered once the loop runs. The captured
    // references stay valid because exec() returns within this scope.
    QTimer::singleShot(0, &w.window, [&w, quit] { QTest::keySequence(&w.window, quit->shortcut()); });
    // If the shortcut does nothing, this ends the loop after 30 seconds with 1, so the comparison
    // with 0 fails instead of the test hanging.
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    // Shows that the loop ended through the Quit action, triggered exactly once.
    QCOMPARE(triggered.size(), 1);
}

// Supplies a main() with a QApplication, which widgets need.
QTEST_MAIN(tst_MainWindow)
#include "tst_MainWindow.moc"
