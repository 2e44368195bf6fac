// SPDX-License-Identifier: MIT
#pragma once

#include "LogTextStore.h"

#include <QAbstractScrollArea>
#include <QRegion>
#include <QTimer>

#include <memory>
#include <optional>

class LogLineLayout;
class LogTextSelection;
class QMenu;

// The read-only text view of a log view. It lays out and paints only the lines
// on screen: an entry is laid out when it is shown or scrolled past, its line
// count then kept, so a log of millions of entries costs nothing until looked
// at. Entries start on a line of their own; a line feed, a carriage return
// (or CRLF), U+2028 and U+2029 break lines, and long lines wrap at the
// view's width. Scrolling goes by entry and line: the top of the view is
// always the start of a line, and the vertical scroll bar counts entries.
//
// It shows a store of its own until replaceTextStorage() makes it show
// another (the split's mirror pane); selection and scroll position are the
// view's own. GUI thread only.
class LogTextView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LogTextView(QWidget *parent = nullptr);
    ~LogTextView() override;

    LogTextStore *textStorage() const { return m_store; }
    // Shows store instead of the current one; the view does not own it.
    // nullptr goes back to the view's own store.
    void replaceTextStorage(LogTextStore *store);

    QString string() const { return m_store->string(); }
    // The same, by the name text views have in Qt.
    QString toPlainText() const { return string(); }
    void setString(const QString &text);

    // Never editable; selectable with the mouse and the keyboard.
    bool isReadOnly() const { return true; }
    Qt::TextInteractionFlags textInteractionFlags() const
    {
        return Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard;
    }

    LogTextRange selectedRange() const;
    // Selects the range (clamped to the text) and scrolls it into view.
    void setSelectedRange(LogTextRange range);
    QString selectedText() const;
    // The selection's moving end, where keyboard selection goes on.
    qsizetype selectionActiveEnd() const;

    // Scrolls as little as needed to show the range; the selection stays. The
    // empty range at 0 shows the top, the one at the end the end.
    void scrollRangeToVisible(LogTextRange range);
    // 0 when the end of the text is on screen, else at least a line's height.
    int distanceToEnd() const;

    // The line at the top of the view: an entry and a line of it.
    struct Position
    {
        qsizetype entry = 0;
        qsizetype line = 0;
        friend bool operator==(const Position &, const Position &) = default;
    };
    Position topPosition() const;
    // Where the top is when the end is on screen.
    Position endPosition() const;
    void setTopPosition(Position top);
    // Scrolls by lines (negative: up), within the log.
    void scrollByLines(qsizetype lines);
    // Lines of the entry at the current width (lays it out if need be).
    qsizetype lineCount(qsizetype entry) const;
    // The pixel height of the entry's lines.
    int lineHeight(qsizetype entry) const;

    // Paints now whatever changed since the last paint: the append's redraw.
    void displayNow();

    void copy();
    void selectAll();
    // The context menu: Copy and Select All. The caller owns it.
    QMenu *createContextMenu();

    // The text position at a point of the viewport (the end beyond the text).
    qsizetype positionAt(QPoint point) const;
    // Where the character at position is drawn, in viewport coordinates; an
    // empty rectangle when it is not on screen.
    QRect rectForPosition(qsizetype position) const;
    // The entries on screen, first and last (last < first when none).
    std::pair<qsizetype, qsizetype> visibleEntries() const;

    // Blank space around the text, as a document margin.
    static constexpr int textMargin = 3;

Q_SIGNALS:
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The selection's input needs the view's height, and tells of each change.
    friend class LogTextSelection;

    void watchStore();
    // Brings the end, the top (when following the end), the scroll bar and
    // the region to repaint up to date after appends. Appends only note what
    // changed, so that a burst of them lays out nothing it scrolls past.
    void settle() const;
    void settleNow();
    void entriesAppended(qsizetype first, qsizetype count);
    void storeCleared();
    void relayout();

    int usableHeight() const;
    Position clampedTop(Position top) const;
    Position computeEnd() const;
    // Where the entry's first line is in the viewport (above it when the
    // entry is the top one, scrolled into), when the entry starts on screen.
    std::optional<int> entryY(qsizetype entry) const;
    void syncScrollBar();
    void scrollBarMoved(int value);
    void moveTop(Position top);
    void addPending(const QRect &rect);
    // After the selection changed: repaints (when it shows differently), tells
    // a screen reader, emits selectionChanged().
    void selectionMoved(bool repaint);
    void notifyAccessibility(qsizetype first, qsizetype count) const;

    LogTextStore *m_ownStore;
    LogTextStore *m_store;
    QMetaObject::Connection m_appendedConnection;
    QMetaObject::Connection m_clearedConnection;
    QMetaObject::Connection m_destroyedConnection;
    std::unique_ptr<LogLineLayout> m_lines;
    std::unique_ptr<LogTextSelection> m_selection;

    Position m_top;
    Position m_end;
    // The top follows the end (scrollToEnd), wherever appends move it.
    bool m_followEnd = false;
    bool m_endDirty = false;
    // The first entry appended since the last settle, -1 when none.
    qsizetype m_firstUnsettled = -1;
    QTimer m_settleTimer;
    bool m_syncingScrollBar = false;
    QRegion m_pending;
    int m_wheelRemainder = 0;
    bool m_painting = false;
};
