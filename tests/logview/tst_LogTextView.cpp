// SPDX-License-Identifier: MIT
#include "LogTextView.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Lets QCOMPARE print a range as {location, length}. It stays outside the unnamed namespace, where
// argument-dependent lookup would not find it.
char *toString(const LogTextRange &range)
{
    return QTest::toString(u"{%1, %2}"_s.arg(range.location).arg(range.length));
}

// Prints a position as (entry, line). Position is nested in LogTextView, so lookup searches the
// global namespace for this one too.
char *toString(const LogTextView::Position &position)
{
    return QTest::toString(u"(%1, %2)"_s.arg(position.entry).arg(position.line));
}

namespace {

// The tests work out line breaks from the width of one character, which needs a fixed-pitch font.
// The view's texts and the expected widths must both use this one.
QFont logFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    return font;
}

// A shown view of the given size holding texts, one entry each.
struct View
{
    explicit View(const QStringList &texts = {}, QSize size = QSize(400, 200))
    {
        view.resize(size);
        view.show();
        // Sizes and pixels are only reliable once the window is on screen. The texts are added
        // after that, so they are laid out for the final width.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        append(texts);
    }
    void append(const QStringList &texts)
    {
        for (const QString &text : texts)
            view.textStorage()->appendAttributedString(text, logFont(), QColor());
        // Lays out what was added at once, so a test can measure right after append() without
        // running the event loop.
        view.displayNow();
    }
    // The margin is taken off on both sides. Measured on the viewport, as the scroll bar can take
    // part of the view's own width.
    int layoutWidth() const { return view.viewport()->width() - 2 * LogTextView::textMargin; }
    // Characters of the fixed-pitch font on one line.
    int perLine() const
    {
        // Rounded down, as a character that fits only in part moves to the next line. The metrics
        // are taken for the viewport, whose resolution may differ from the default.
        return int(std::floor(layoutWidth() / QFontMetricsF(logFont(), view.viewport()).horizontalAdvance(u'x')));
    }
    int lineHeight() const { return view.lineHeight(0); }
    // Whole lines that fit on screen.
    int visibleLines() const { return (view.viewport()->height() - 2 * LogTextView::textMargin) / lineHeight(); }
    LogTextView view;
};

// Paint events the viewport receives.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Adds up the regions of all paints, so one recorder covers a whole sequence of updates.
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        // The event is passed on; returning true would keep the viewport from painting at all.
        return false;
    }
};

// Reads the pixels from the screen and does not render the widget anew. Only this shows what
// scrolling left in place.
QImage onScreen(QWidget *widget)
{
    return widget->screen()->grabWindow(widget->window()->winId()).toImage();
}

} // namespace

// Tests the view at the level of lines and pixels. The helper View feeds the view's own store and
// forces the layout. Expected values come from font metrics and the viewport size, so they follow
// the font of the machine.
class tst_LogTextView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesOfAnEntry_data();
    void linesOfAnEntry();
    void clearedLogMeasuresItsNewFont();
    void scrollsByEntryAndLine_data();
    void scrollsByEntryAndLine();
    void onlyTheNewLinesArePainted();
    void selectsWithMouseAndKeyboard();
    void copiesPlainTextAndHasAContextMenu();
    void screenReaderReadsTheLines();
};

void tst_LogTextView::linesOfAnEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // 0: wrapped, at least as many as its width asks

    QTest::newRow("one short line") << u"abc\n"_s << 1;
    QTest::newRow("no final line feed") << u"abc"_s << 1;
    // A final line feed ends its line and opens no further one, so it does not add to the count.
    QTest::newRow("lone line feed") << u"\n"_s << 1;
    QTest::newRow("empty line inside") << u"a\n\nb\n"_s << 3;
    // Only the last line feed is the end of the entry; the one before it closes "a" and leaves an
    // empty second line.
    QTest::newRow("ends in an empty line") << u"a\n\n"_s << 2;
    QTest::newRow("carriage return breaks") << u"a\rb\n"_s << 2;
    QTest::newRow("CRLF is one break") << u"a\r\nb\n"_s << 2;
    QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029c\n"_s << 3;
    // 12 times 27 characters. How many lines that makes depends on the font, so the row gives 0
    // and the test works out the least number.
    QTest::newRow("words wrap") << u"Incoming call from Ann Lee "_s.repeated(12) + u'\n' << 0;
    QTest::newRow("unbroken token, several pieces") << QString(5000, u'x') + u'\n' << 0;
    // One "e" with 3 000 combining accents is a single character to the reader and offers no place
    // to break. The -1 asks only for at least one line.
    QTest::newRow("one huge cluster") << u"e"_s + QString(3000, QChar(0x0301)) + u'\n' << -1;
}

void tst_LogTextView::linesOfAnEntry()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    // The text is entry 1, between two short entries that show whether the space given to it is
    // right.
    View v({ u"before\n"_s, text, u"after\n"_s });
    const qsizetype count = v.view.lineCount(1);
    if (lines > 0) {
        QCOMPARE(count, lines);
    } else if (lines == 0) {
        // The full width without the line feed, divided by the line width and rounded up, is the
        // least possible count. Breaking at words can only add lines.
        const qreal width = QFontMetricsF(logFont(), v.view.viewport()).horizontalAdvance(text.chopped(1));
        QVERIFY2(count >= qsizetype(std::ceil(width / v.layoutWidth())), qPrintable(QString::number(count)));
    } else {
        QVERIFY(count >= 1);
    }
    // The lines follow each other: the entry after starts below them all.
    QCOMPARE(v.view.lineCount(2), 1);
    // Positions are compared only if everything is on screen: the count plus one line each for the
    // entries before and after.
    if (count + 2 <= v.visibleLines()) {
        const QRect after = v.view.rectForPosition(v.view.textStorage()->entryStart(2));
        // One line for the first entry and count lines for the tested one lie above. With a count
        // of 3 the last entry starts 4 line heights below the margin.
        QCOMPARE(after.top(), LogTextView::textMargin + int(1 + count) * v.lineHeight());
        // The way back: the point at the start of that line must give the same position.
        QCOMPARE(v.view.positionAt(QPoint(LogTextView::textMargin, after.center().y())),
            v.view.textStorage()->entryStart(2));
    }
}

void tst_LogTextView::clearedLogMeasuresItsNewFont()
{
    // After a clear the store numbers its looks anew, so the first look of
    // the new text is the number the old font had.
    View v;
    QFont small = logFont();
    small.setPixelSize(10);
    QFont large = logFont();
    large.setPixelSize(40);
    v.view.textStorage()->appendAttributedString(u"small\n"_s, small, QColor());
    v.view.displayNow();
    const int smallHeight = v.lineHeight();
    // There is no displayNow() between the clear and the new text, so the view meets both changes
    // in one go and must still drop the height it had measured.
    v.view.textStorage()->clear();
    v.view.textStorage()->appendAttributedString(u"large\n"_s, large, QColor());
    v.view.displayNow();
    // The height of a line is rounded up to whole pixels, so that lines can be placed without
    // fractions.
    QCOMPARE(v.lineHeight(), int(std::ceil(QFontMetricsF(large, v.view.viewport()).height())));
    QVERIFY(v.lineHeight() > smallHeight);
}

void tst_LogTextView::scrollsByEntryAndLine_data()
{
    // Keys and wheel steps: D down, U up, N page down, P page up, E end,
    // H home, w wheel down, W wheel up. The expected top as a line number
    // (every entry takes two lines); -1: the end, -2: the end less one line.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("line");
    QTest::newRow("down") << u"D"_s << 1;
    QTest::newRow("down twice: the next entry") << u"DD"_s << 2;
    QTest::newRow("up at the top") << u"U"_s << 0;
    // 1000 is no line number: the test puts one page in its place, as the page depends on the
    // height of a line. In the same way 2000 stands for one wheel step.
    QTest::newRow("page down") << u"N"_s << 1000;
    QTest::newRow("page down and up") << u"NP"_s << 0;
    QTest::newRow("end") << u"E"_s << -1;
    QTest::newRow("end, then up") << u"EU"_s << -2;
    QTest::newRow("down past the end") << u"ED"_s << -1;
    QTest::newRow("home") << u"EH"_s << 0;
    QTest::newRow("wheel down") << u"w"_s << 2000;
    QTest::newRow("wheel up at the top") << u"W"_s << 0;
}

void tst_LogTextView::scrollsByEntryAndLine()
{
    QFETCH(QString, steps);
    QFETCH(int, line);
    View v({}, QSize(300, 150));
    // Entries of one and a half lines' width: two lines each.
    const QString text = QString(v.perLine() * 3 / 2, u'x') + u'\n';
    v.append(QStringList(40, text));
    // The arithmetic below takes two lines for every entry, so this is made sure of first.
    QCOMPARE(v.view.lineCount(0), 2);
    const int lines = 80;
    // A page is one line less than fits, so the last line before the step is still there as the
    // first one after it.
    const int page = std::max(1, v.visibleLines() - 1);
    const int endLine = lines - v.visibleLines();
    QCOMPARE(v.view.endPosition(), (LogTextView::Position { endLine / 2, endLine % 2 }));

    for (const QChar step : steps) {
        switch (step.unicode()) {
        case u'D':
            QTest::keyClick(&v.view, Qt::Key_Down);
            break;
        case u'U':
            QTest::keyClick(&v.view, Qt::Key_Up);
            break;
        case u'N':
            QTest::keyClick(&v.view, Qt::Key_PageDown);
            break;
        case u'P':
            QTest::keyClick(&v.view, Qt::Key_PageUp);
            break;
        case u'E':
            QTest::keyClick(&v.view, Qt::Key_End);
            break;
        case u'H':
            QTest::keyClick(&v.view, Qt::Key_Home);
            break;
        case u'w':
        case u'W': {
            const QPoint inside = v.view.viewport()->rect().center();
            // 120 is one notch of a common wheel, and a negative value scrolls down. The event
            // goes to the viewport, where the pointer would be.
            QWheelEvent wheel(inside, v.view.viewport()->mapToGlobal(inside), QPoint(),
                QPoint(0, step == u'w' ? -120 : 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(v.view.viewport(), &wheel);
            break;
        }
        }
    }
    // Turns the codes of the data rows into a line number, now that the sizes are known.
    const int expected = line == -1 ? endLine
        : line == -2                ? endLine - 1
        : line == 1000              ? page
        : line == 2000              ? QApplication::wheelScrollLines()
                                    : line;
    QCOMPARE(v.view.topPosition(), (LogTextView::Position { expected / 2, expected % 2 }));
    // The scroll bar counts entries.
    QCOMPARE(v.view.verticalScrollBar()->value(), expected / 2);
    QCOMPARE(v.view.verticalScrollBar()->maximum(), endLine / 2);
    QCOMPARE(v.view.distanceToEnd() == 0, expected == endLine);
    // The top line is drawn at the top, whichever line of its entry it is.
    const qsizetype topStart = v.view.positionAt(QPoint(LogTextView::textMargin, LogTextView::textMargin + 1));
    QCOMPARE(v.view.textStorage()->entryAt(topStart), qsizetype(expected / 2));
    QCOMPARE(v.view.rectForPosition(topStart).top(), LogTextView::textMargin);
}

void tst_LogTextView::onlyTheNewLinesArePainted()
{
    View v({}, QSize(300, 200));
    for (int i = 0; i < 60; ++i)
        v.append({ u"entry %1\n"_s.arg(i) });
    // An empty range at the end of the text scrolls down to the last line without selecting
    // anything.
    v.view.scrollRangeToVisible({ v.view.textStorage()->length(), 0 });
    v.view.displayNow();
    QTRY_VERIFY(v.view.distanceToEnd() == 0);
    // Handles paints that are still waiting, so that the recorder set up next sees only those
    // caused by the new entry.
    QCoreApplication::processEvents();

    PaintRecorder recorder(v.view.viewport());
    v.view.textStorage()->appendAttributedString(u"the new one\n"_s, logFont(), QColor(Qt::red));
    v.view.scrollRangeToVisible({ v.view.textStorage()->length(), 0 });
    v.view.displayNow();
    // Painted at once, and only the strip that came in at the bottom.
    const QRect painted = recorder.painted.boundingRect();
    QVERIFY(!painted.isEmpty());
    // Two line heights and the margin are the limit. A full repaint would cover the height of the
    // viewport and fail here.
    QVERIFY2(painted.height() <= 2 * v.lineHeight() + LogTextView::textMargin,
        qPrintable(u"%1 of %2"_s.arg(painted.height()).arg(v.view.viewport()->height())));
    QVERIFY(painted.top() > v.view.viewport()->height() / 2);

    // What the screen shows is what a full repaint shows.
    const QImage scrolled = onScreen(&v.view);
    // repaint() draws at once, so the second grab shows a view painted in full. A difference would
    // mean that scrolling had left wrong pixels behind.
    v.view.viewport()->repaint();
    QCOMPARE(onScreen(&v.view), scrolled);
}

void tst_LogTextView::selectsWithMouseAndKeyboard()
{
    // The entries take 11, 12 and 8 units, so they start at 0, 11 and 23 and the text has 31
    // units.
    View v({ u"alpha beta\n"_s, u"gamma delta\n"_s, u"epsilon\n"_s });
    QWidget *viewport = v.view.viewport();
    const auto at = [&v](qsizetype position) {
        const QRect rect = v.view.rectForPosition(position);
        // One pixel inside the left edge, so that the click counts as before the character and not
        // after it.
        return QPoint(rect.left() + 1, rect.center().y());
    };
    // Dragging from the "a" of alpha to the "b" of beta.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(0));
    QTest::mouseMove(viewport, at(6));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(6));
    QCOMPARE(v.view.selectedText(), u"alpha "_s);
    // Shift and a click extends it.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at(14));
    // The start of the drag stays as the anchor. Position 14 is 3 units into the second line.
    QCOMPARE(v.view.selectedRange(), (LogTextRange { 0, 14 }));
    // A double click takes a word.
    QTest::mouseDClick(viewport, Qt::LeftButton, Qt::NoModifier, at(19));
    // Position 19 lies inside "delta", which runs from 17 to 21; the word is taken whole and
    // without its line feed.
    QCOMPARE(v.view.selectedText(), u"delta"_s);

    // An empty range puts the anchor and the moving end both at 0 for the keys that follow.
    v.view.setSelectedRange({ 0, 0 });
    v.view.setFocus();
    QTest::keyClick(&v.view, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&v.view, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(v.view.selectedRange(), (LogTextRange { 0, 2 }));
    QTest::keyClick(&v.view, Qt::Key_End, Qt::ShiftModifier);
    // End stops before the line feed, at position 10.
    QCOMPARE(v.view.selectedText(), u"alpha beta"_s);
    QTest::keyClick(&v.view, Qt::Key_Down, Qt::ShiftModifier);
    // Down keeps the column: 10 characters into the second line, so its last "a" stays out.
    QCOMPARE(v.view.selectedText(), u"alpha beta\ngamma delt"_s);
    QTest::keyClick(&v.view, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(v.view.selectedRange(), (LogTextRange { 0, v.view.textStorage()->length() }));
    QTest::keyClick(&v.view, Qt::Key_Left, Qt::ShiftModifier);
    // One step back from the end gives up only the final line feed.
    QCOMPARE(v.view.selectedText(), u"alpha beta\ngamma delta\nepsilon"_s);
    // The selection stays while the log grows.
    v.append({ u"zeta\n"_s });
    QCOMPARE(v.view.selectedText(), u"alpha beta\ngamma delta\nepsilon"_s);
}

void tst_LogTextView::copiesPlainTextAndHasAContextMenu()
{
    View v({ u"one\r\n"_s, u"two\t\u2605\n"_s });
    // The caller owns the menu that createContextMenu() returns.
    std::unique_ptr<QMenu> menu(v.view.createContextMenu());
    QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.size(), 2);
    QCOMPARE(actions.at(0)->text(), u"Copy"_s);
    QCOMPARE(actions.at(1)->text(), u"Select All"_s);
    QVERIFY(!actions.at(0)->isEnabled());
    actions.at(1)->trigger();
    // The two entries have 5 and 6 units, with the carriage return counted.
    QCOMPARE(v.view.selectedRange(), (LogTextRange { 0, 11 }));

    // A new menu is made, as this one is created with a selection present and so must offer Copy.
    menu.reset(v.view.createContextMenu());
    QVERIFY(menu->actions().at(0)->isEnabled());
    // Emptied first, so that text left from before cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    menu->actions().at(0)->trigger();
    // The characters as logged, as plain text only.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->formats(), QStringList { u"text/plain"_s });
    QCOMPARE(data->text(), u"one\r\ntwo\t\u2605\n"_s);
}

void tst_LogTextView::screenReaderReadsTheLines()
{
    // The lines as laid out start at 0, 11, 23 and 29, and the text has 34 units. The second entry
    // has two of them, because of its carriage return.
    View v({ u"first line\n"_s, u"second part\rthird\n"_s, u"last\n"_s });
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&v.view);
    QVERIFY(accessible);
    // The role is that of an editable text even though nothing can be typed; the read-only state
    // tells a screen reader so.
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QAccessibleTextInterface *text = accessible->textInterface();
    QVERIFY(text);
    const QString log = v.view.string();
    QCOMPARE(text->characterCount(), log.size());
    QCOMPARE(text->text(0, text->characterCount()), log);

    int start = 0;
    int end = 0;
    // Offset 14 is in the line from 11 to 22. A line includes the character that breaks it, here
    // the carriage return.
    QCOMPARE(text->textAtOffset(14, QAccessible::LineBoundary, &start, &end), u"second part\r"_s);
    QCOMPARE(start, 11);
    QCOMPARE(text->textAfterOffset(14, QAccessible::LineBoundary, &start, &end), u"third\n"_s);
    QCOMPARE(text->textBeforeOffset(14, QAccessible::LineBoundary, &start, &end), u"first line\n"_s);
    QCOMPARE(text->textAtOffset(2, QAccessible::WordBoundary, &start, &end), u"first"_s);
    // The offset after the last character belongs to no line of its own, so it gives the last one.
    QCOMPARE(text->textAtOffset(log.size(), QAccessible::LineBoundary, &start, &end), u"last\n"_s);

    // The accessibility interface takes a start and an end offset, the view a start and a length:
    // 6 to 10 becomes {6, 4}.
    text->setSelection(0, 6, 10);
    QCOMPARE(v.view.selectedRange(), (LogTextRange { 6, 4 }));
    QCOMPARE(text->selectionCount(), 1);
    text->selection(0, &start, &end);
    QCOMPARE(start, 6);
    QCOMPARE(end, 10);
    // The cursor is at the end of the selection, where a further extension would go on.
    QCOMPARE(text->cursorPosition(), 10);

    // Where a character is on screen, and back.
    const QRect rect = text->characterRect(12);
    QVERIFY(!rect.isEmpty());
    // Just inside the left edge of the character at half its height, so the point has to give back
    // the offset the rectangle was asked for.
    QCOMPARE(text->offsetAtPoint(rect.topLeft() + QPoint(1, rect.height() / 2)), 12);
}

QTEST_MAIN(tst_LogTextView)
#include "tst_LogTextView.moc"
