// SPDX-License-Identifier: MIT
#include "LogFindBar.h"

#include "KVE_LoggingScrollView.h"
#include "KVE_SplitViewController.h"
#include "LogPaneTracker.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// For QCOMPARE's messages.
char *toString(const LogTextRange &range)
{
    // QCOMPARE finds this overload by argument-dependent lookup, so it stands in the global
    // namespace beside LogTextRange and not in the unnamed one below. QTest::toString() allocates
    // the text with new[], and QCOMPARE frees it after printing.
    return QTest::toString(u"{%1, %2}"_s.arg(range.location).arg(range.length));
}

namespace {

// "a" starts at 0; each line is 16 units with its line feed.
const QStringList lines { u"alpha Error one"_s, u"beta  error two"_s, u"gamm\u00e1 ERROR 3."_s };

// A window as the main window has it: the log, the find bar under it.
struct Window
{
    // The order matters: the tracker takes the view, and the bar takes the tracker. Adding the
    // view and the bar to the layout makes them children of widget, so they are deleted with it.
    Window()
    {
        auto *layout = new QVBoxLayout(&widget);
        view = new KVE_LoggingScrollView;
        panes = new LogPaneTracker(view, &widget);
        bar = new LogFindBar(panes);
        layout->addWidget(view);
        layout->addWidget(bar);
        // The actions sit on the window itself, because a shortcut does not fire through a hidden
        // widget. With them only on the bar, F3 could not reopen it once it is closed.
        widget.addAction(bar->findNextAction());
        widget.addAction(bar->findPreviousAction());
        widget.resize(500, 300);
        widget.show();
        // hasFocus() is true only in the active window, so the focus checks in the tests need this
        // wait and not just a visible window.
        QVERIFY(QTest::qWaitForWindowActive(&widget));
        for (const QString &line : lines)
            view->logEntry(line, false);
        // Polled, since the text need not be in the view when logEntry() returns. The three lines
        // take 16, 16 and 15 units, so the text is 47 units long; the offsets expected in the
        // tests rest on this.
        QTRY_COMPARE(view->textView()->string().count(u'\n'), lines.size());
    }
    // Held by value: it goes out of scope with the Window and takes its child widgets along.
    QWidget widget;
    KVE_LoggingScrollView *view = nullptr;
    LogPaneTracker *panes = nullptr;
    LogFindBar *bar = nullptr;
};

// Sends the key press that one letter of the "keys" column stands for. Return and Enter go to the
// find field; F3 goes to the window, so that it has to arrive as a shortcut and not as a key the
// field handles.
void press(Window &window, QChar key)
{
    QLineEdit *field = window.bar->findField();
    switch (key.unicode()) {
    case u'N':
        QTest::keyClick(field, Qt::Key_Return);
        break;
    case u'E':
        QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case u'P':
        QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
        break;
    case u'3':
        QTest::keyClick(&window.widget, Qt::Key_F3);
        break;
    case u'#':
        QTest::keyClick(&window.widget, Qt::Key_F3, Qt::ShiftModifier);
        break;
    default:
        QFAIL("unknown key");
    }
}

} // namespace

// Drives the find bar through real key events and reads the outcome from the selection of the log
// pane and from the status label. Each test builds its own Window, but the split view controller
// is shared by the whole process, so cleanup() has to put it back. Offsets are counted in UTF-16
// units from the start of the log.
class tst_LogFindBar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void keysFindAndWrap_data();
    void keysFindAndWrap();
    void shortcutsAreTheStandardOnes();
    void findNextOpensAClosedBar();
    void escapeClosesAndReturnsTheFocus();
    void notFoundIsNeverStale();
    void actsOnTheLastFocusedPane();
};

// QTest runs this after every test function and every data row, also after a failed one. A split
// left open by a test that stopped early would otherwise still be there for the next Window.
void tst_LogFindBar::cleanup()
{
    if (KVE_SplitViewController::sharedSplitViewController()->isSplit())
        KVE_SplitViewController::sharedSplitViewController()->removeSplitView();
}

void tst_LogFindBar::keysFindAndWrap_data()
{
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    // N: Return, E: keypad Enter, P: Shift+Return, 3: F3, #: Shift+F3.
    QTest::addColumn<QString>("keys");
    QTest::addColumn<qsizetype>("selected"); // -1: nothing selected
    QTest::addColumn<QString>("status");

    // Ignoring case, "error" starts at 6 in each of the three lines, so at 6, 16 + 6 = 22 and 32 +
    // 6 = 38. The number is cast because the type of a value must be exactly that of its column.
    QTest::newRow("first match") << u"error"_s << false << u"N"_s << qsizetype(6) << QString();
    QTest::newRow("next match") << u"error"_s << false << u"NE"_s << qsizetype(22) << QString();
    // The presses select 6, 22, 38 and then 6 again; only the last one passes the end and sets the
    // status.
    QTest::newRow("wraps at the end") << u"error"_s << false << u"NNNN"_s << qsizetype(6) << u"Wrapped around"_s;
    // N selects the first match at 6. Nothing lies before it, so P goes round to the last one at
    // 38.
    QTest::newRow("previous wraps at the start")
        << u"error"_s << false << u"NP"_s << qsizetype(38) << u"Wrapped around"_s;
    // After 6, 22 and 38 the step back lands on 22 without passing an end, so the status stays
    // empty.
    QTest::newRow("previous after next") << u"error"_s << false << u"NNNP"_s << qsizetype(22) << QString();
    // Return and F3 share one search position: 6, then 22 and 38 by F3, then back to 22 by
    // Shift+F3.
    QTest::newRow("F3 and Shift+F3") << u"error"_s << false << u"N33#"_s << qsizetype(22) << QString();
    // The first line has "Error" and the third "ERROR", so only the second line matches, at 22.
    QTest::newRow("case ticked") << u"error"_s << true << u"N"_s << qsizetype(22) << QString();
    QTest::newRow("case ticked, the only match again")
        << u"ERROR"_s << true << u"NN"_s << qsizetype(38) << u"Wrapped around"_s;
    QTest::newRow("nothing found") << u"failure"_s << false << u"N"_s << qsizetype(-1) << u"Not found"_s;
    // The log has the single unit U+00E1, the needle an "a" followed by U+0301. Unicode treats the
    // two as equivalent, but a comparison unit by unit does not.
    QTest::newRow("literal: no canonical equivalence")
        << u"gamma\u0301"_s << false << u"N"_s << qsizetype(-1) << u"Not found"_s;
    // The third line starts at 32 and its "3." stands 12 units in, which makes 44.
    QTest::newRow("literal: a dot is a dot") << u"3."_s << false << u"N"_s << qsizetype(44) << QString();
    QTest::newRow("literal: no pattern") << u"e.r"_s << false << u"N"_s << qsizetype(-1) << u"Not found"_s;
    // U+00C1 in the needle has to fold to U+00E1 in the log, so ignoring case is not limited to
    // ASCII.
    QTest::newRow("accent ignoring case") << u"GAMM\u00c1"_s << false << u"N"_s << qsizetype(32) << QString();
    // "one" ends the first line at 12 to 14, the line feed is unit 15 and "beta" begins at 16: one
    // match of 8 units over two entries.
    QTest::newRow("across a line end") << u"one\nbeta"_s << false << u"N"_s << qsizetype(12) << QString();
}

// Runs one row: fills the field, presses the keys in turn, then checks the selection, the status
// and the focus. The case box is set before the first key, as the search depends on it.
void tst_LogFindBar::keysFindAndWrap()
{
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(QString, keys);
    QFETCH(qsizetype, selected);
    QFETCH(QString, status);

    Window window;
    window.bar->activate();
    QVERIFY(window.bar->isVisible());
    QVERIFY(window.bar->findField()->hasFocus());
    window.bar->matchCaseBox()->setChecked(matchCase);
    // Typed as a user would; keyClicks() takes only printable ASCII.
    window.bar->findField()->insert(needle);
    for (const QChar key : keys)
        press(window, key);
    const LogTextRange range = window.view->textView()->selectedRange();
    if (selected < 0) {
        QCOMPARE(range.length, 0);
    } else {
        QCOMPARE(range.location, selected);
        // A match is as long as the needle, also when case is ignored, as upper and lower case
        // take one unit each in these rows.
        QCOMPARE(range.length, needle.size());
    }
    QCOMPARE(window.bar->statusLabel()->text(), status);
    // The focus stays in the field for the next press.
    QVERIFY(window.bar->findField()->hasFocus());
}

void tst_LogFindBar::shortcutsAreTheStandardOnes()
{
    // The bar gets no tracker here, so this also covers a bar that has no pane to search.
    LogFindBar bar(nullptr);
    QCOMPARE(bar.findNextAction()->shortcuts(), QKeySequence::keyBindings(QKeySequence::FindNext));
    QCOMPARE(bar.findPreviousAction()->shortcuts(), QKeySequence::keyBindings(QKeySequence::FindPrevious));
    // The other tests press F3 and Shift+F3 directly, so these keys must be among the platform's
    // standard bindings for them to work.
    QVERIFY(bar.findNextAction()->shortcuts().contains(QKeySequence(Qt::Key_F3)));
    QVERIFY(bar.findPreviousAction()->shortcuts().contains(QKeySequence(Qt::SHIFT | Qt::Key_F3)));
    // Without a log there is nothing to search, and nothing breaks.
    bar.findNext();
    // The status stays empty and does not turn to "Not found", since no search took place.
    QCOMPARE(bar.statusLabel()->text(), QString());
}

void tst_LogFindBar::findNextOpensAClosedBar()
{
    Window window;
    window.bar->activate();
    QTest::keyClicks(window.bar->findField(), u"error"_s);
    window.bar->dismiss();
    QVERIFY(window.bar->isHidden());
    // F3 with the bar closed opens it and goes on with the same text.
    window.view->textView()->setFocus();
    // Sent to the window while the log has the focus, so only the shortcut can bring the bar back.
    QTest::keyClick(&window.widget, Qt::Key_F3);
    QVERIFY(window.bar->isVisible());
    // Return was never pressed, so this is the first search for "error" and it takes the first
    // match, at 6 with 5 units.
    QCOMPARE(window.view->textView()->selectedRange(), (LogTextRange { 6, 5 }));
}

void tst_LogFindBar::escapeClosesAndReturnsTheFocus()
{
    Window window;
    window.bar->activate();
    QTest::keyClicks(window.bar->findField(), u"beta"_s);
    QTest::keyClick(window.bar->findField(), Qt::Key_Return);
    QTest::keyClick(window.bar->findField(), Qt::Key_Escape);
    QVERIFY(window.bar->isHidden());
    QVERIFY(window.view->textView()->hasFocus());
    // The match stays selected; Ctrl+F again selects the field's text for a new search.
    QCOMPARE(window.view->textView()->selectedRange(), (LogTextRange { 16, 4 }));
    window.bar->activate();
    QCOMPARE(window.bar->findField()->selectedText(), u"beta"_s);
}

void tst_LogFindBar::notFoundIsNeverStale()
{
    Window window;
    window.bar->activate();
    QLineEdit *field = window.bar->findField();
    QTest::keyClicks(field, u"error"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(window.view->textView()->selectedRange(), (LogTextRange { 6, 5 }));
    // Nothing found: the match of the text before is no longer shown as one.
    field->selectAll();
    QTest::keyClicks(field, u"failure"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(window.bar->statusLabel()->text(), u"Not found"_s);
    QCOMPARE(window.view->textView()->selectedRange().length, 0);
    // Lines without it leave the status; the first with it (ignoring case)
    // makes "Not found" untrue, and it goes.
    window.view->logEntry(u"delta"_s, false);
    // Waiting for the fourth line feed makes sure that "delta" has arrived before the status is
    // read; otherwise the check below could pass too early.
    QTRY_COMPARE(window.view->textView()->string().count(u'\n'), lines.size() + 1);
    QCOMPARE(window.bar->statusLabel()->text(), u"Not found"_s);
    window.view->logEntry(u"a FAILURE at last"_s, false);
    QTRY_COMPARE(window.bar->statusLabel()->text(), QString());
    QTest::keyClick(field, Qt::Key_Return);
    // "delta" and its line feed bring the log from 47 to 53 units, and "FAILURE" stands 2 units
    // into the next line, at 55.
    QCOMPARE(window.view->textView()->selectedRange(), (LogTextRange { 55, 7 }));
    // A cleared log makes any status stale.
    QTest::keyClick(field, Qt::Key_Return);
    // There is only this one match, so a second Return comes back to it and leaves a status for
    // clear() to remove.
    QCOMPARE(window.bar->statusLabel()->text(), u"Wrapped around"_s);
    window.view->clear();
    QCOMPARE(window.bar->statusLabel()->text(), QString());
}

void tst_LogFindBar::actsOnTheLastFocusedPane()
{
    Window window;
    window.view->split(nullptr);
    KVE_LoggingScrollView *mirror = KVE_SplitViewController::sharedSplitViewController()->mirrorLoggingScrollView();
    QVERIFY(mirror);
    // Splitting alone does not change the target; it takes the focus to do that.
    QCOMPARE(window.panes->currentPane(), window.view);

    mirror->textView()->setFocus();
    QCOMPARE(window.panes->currentPane(), mirror);
    window.bar->activate();
    QTest::keyClicks(window.bar->findField(), u"two"_s);
    QTest::keyClick(window.bar->findField(), Qt::Key_Return);
    // The focus went to the bar; the mirror is still the pane searched.
    QCOMPARE(mirror->textView()->selectedRange(), (LogTextRange { 28, 3 }));
    // Both panes show the same log, but each has a selection of its own.
    QCOMPARE(window.view->textView()->selectedRange().length, 0);

    window.view->textView()->setFocus();
    // The field still holds "two", so F3 runs the same search in the pane focused last, now the
    // log view.
    QTest::keyClick(&window.widget, Qt::Key_F3);
    QCOMPARE(window.view->textView()->selectedRange(), (LogTextRange { 28, 3 }));

    // The mirror goes with the split: the log view is searched again.
    mirror->textView()->setFocus();
    // A second call to split() closes the split. The mirror had the focus just before, so the
    // tracker must let go of it; the mirror pointer is not used after this.
    window.view->split(nullptr);
    QCOMPARE(window.panes->currentPane(), window.view);
    // Another log view's pane never becomes the target.
    KVE_LoggingScrollView other;
    // This view is not part of the Window and its tracker was never told of it, so focusing it
    // must leave the current pane alone.
    other.show();
    other.textView()->setFocus();
    QCOMPARE(window.panes->currentPane(), window.view);
}

QTEST_MAIN(tst_LogFindBar)
#include "tst_LogFindBar.moc"
