// SPDX-License-Identifier: MIT
#include "CallListView.h"

#include <QApplication>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>

namespace {

// Used at the sides of a cell, between icon and text, and above and below the lines in rowHeight.
constexpr int cellMargin = 4;

// A cell of two lines: the first (the role's font, bold for a missed call
// not seen yet), the second under it in the palette's dimmer text colour.
class CallItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws everything but the text, and the text is then drawn over it by hand, since
    // the style's item drawing knows nothing of SecondLineRole.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString first = opt.text;
        const QString second = index.data(CallListView::SecondLineRole).toString();
        // Emptied after the copy above, or the style would draw the first line as well and the two
        // would overlap.
        opt.text.clear();
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Background, selection and the icon, as the style draws them.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        QRect text = opt.rect.adjusted(cellMargin, 0, -cellMargin, 0);
        // Leaves room for the icon the style has just drawn, so that the text starts beside it.
        if (!opt.icon.isNull())
            text.setLeft(text.left() + opt.decorationSize.width() + cellMargin);
        const QPalette::ColorGroup group = opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor ink = opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        // Clip, font and pen are put back at the end, because one painter serves every cell of the
        // view.
        painter->save();
        painter->setClipRect(opt.rect);
        const QFontMetrics firstMetrics(opt.font);
        // A single line follows the model's horizontal alignment, which is how durations come to
        // stand at the right. Cells with two lines are set to the left.
        if (second.isEmpty()) {
            painter->setFont(opt.font);
            painter->setPen(ink);
            painter->drawText(text, int(opt.displayAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                firstMetrics.elidedText(first, Qt::ElideRight, text.width()));
        } else {
            // Taken from the option as it came in, before initStyleOption applied the model's
            // font, so the second line stays plain under a bold first one.
            QFont secondFont = option.font;
            const QFontMetrics secondMetrics(secondFont);
            const int height = firstMetrics.height() + secondMetrics.height();
            // Centres the two lines as one block: in a row of 40 pixels with two lines of 16, the
            // text starts 4 below the top.
            const int top = text.top() + (text.height() - height) / 2;
            painter->setFont(opt.font);
            painter->setPen(ink);
            painter->drawText(QRect(text.left(), top, text.width(), firstMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, firstMetrics.elidedText(first, Qt::ElideRight, text.width()));
            QColor dim = ink;
            // The dimmer colour is meant for the normal background; on a selected row the second
            // line keeps the highlight's text colour.
            if (!selected)
                dim = opt.palette.color(group, QPalette::PlaceholderText);
            painter->setFont(secondFont);
            painter->setPen(dim);
            painter->drawText(QRect(text.left(), top + firstMetrics.height(), text.width(), secondMetrics.height()),
                Qt::AlignLeft | Qt::AlignVCenter, secondMetrics.elidedText(second, Qt::ElideRight, text.width()));
        }
        painter->restore();
    }
};

} // namespace

// Header and delegate have this view as their parent and go with it. That matters for the
// delegate, as setItemDelegate does not take ownership.
CallListView::CallListView(QWidget *parent)
    : QAbstractItemView(parent)
    , m_header(new QHeaderView(Qt::Horizontal, this))
{
    setItemDelegate(new CallItemDelegate(this));
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    // The vertical scroll bar counts rows and the horizontal one pixels. topRow, visualRect and
    // the ranges in updateGeometries all build on this.
    setVerticalScrollMode(ScrollPerItem);
    setHorizontalScrollMode(ScrollPerPixel);
    setAlternatingRowColors(true);
    setMouseTracking(true);
    m_header->setSectionsClickable(false);
    m_header->setStretchLastSection(false);
    m_header->setHighlightSections(false);
    // A resized column changes the total width, and with it the horizontal scroll range; a moved
    // one only needs painting again.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        updateGeometries();
        viewport()->update();
    });
    connect(m_header, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
    // Limits how long scrollContentsBy may hold back painting while rows are being read. When it
    // runs out, the viewport is painted with whatever is there.
    m_emptyRowsTimer = new QTimer(this);
    m_emptyRowsTimer->setSingleShot(true);
    m_emptyRowsTimer->setInterval(emptyRowsDelayMs);
    connect(m_emptyRowsTimer, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
}

void CallListView::setModel(QAbstractItemModel *model)
{
    QAbstractItemView::setModel(model);
    // The header takes its sections from the same model, since painting and hit tests map them
    // straight to the model's columns.
    m_header->setModel(model);
}

// Every row has the same height, whatever it holds. That lets the view turn rows into pixels and
// back by multiplying and dividing, without looking at rows that are not read yet.
int CallListView::rowHeight() const
{
    // Two lines of text and a margin above and below.
    return 2 * fontMetrics().height() + 2 * cellMargin;
}

int CallListView::rowCount() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int CallListView::topRow() const
{
    return verticalScrollBar()->value();
}

void CallListView::setTopRow(int row)
{
    verticalScrollBar()->setValue(row);
}

// Counts one row more than fits, for the row cut off at the bottom: a viewport of 100 with rows of
// 40 gives 3, where fullyVisibleRowCount gives 2. Callers limit it to the rows there are.
int CallListView::visibleRowCount() const
{
    return viewport()->height() / rowHeight() + 1;
}

int CallListView::fullyVisibleRowCount() const
{
    // At least 1, so that the page keys still move when the viewport is lower than a row.
    return std::max(1, viewport()->height() / rowHeight());
}

void CallListView::setEmptyText(const QString &text)
{
    m_emptyText = text;
    viewport()->update();
}

int CallListView::rowAt(int y) const
{
    // Needed because integer division rounds towards zero: y = -5 would otherwise count as the top
    // row.
    if (y < 0)
        return -1;
    const int row = topRow() + y / rowHeight();
    return row < rowCount() ? row : -1;
}

// The result is in viewport coordinates and may lie outside the viewport; a row above the top gets
// a negative y. The header's positions already allow for horizontal scrolling.
QRect CallListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex())
        return QRect();
    const int y = (index.row() - topRow()) * rowHeight();
    return QRect(
        m_header->sectionViewportPosition(index.column()), y, m_header->sectionSize(index.column()), rowHeight());
}

// Scrolls by rows only; the horizontal position is left alone, as the column plays no part here.
void CallListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid())
        return;
    const int row = index.row();
    const int shown = fullyVisibleRowCount();
    int top = topRow();
    switch (hint) {
    case PositionAtTop:
        top = row;
        break;
    case PositionAtBottom:
        top = row - shown + 1;
        break;
    case PositionAtCenter:
        top = row - shown / 2;
        break;
    case EnsureVisible:
        // Moves no further than needed. With top 10 and 5 rows shown, row 14 changes nothing and
        // row 15 makes the top 11.
        if (row < top)
            top = row;
        else if (row >= top + shown)
            top = row - shown + 1;
        break;
    }
    // Only the lower end is limited here; the scroll bar holds the value to its maximum.
    setTopRow(std::max(0, top));
}

QModelIndex CallListView::indexAt(const QPoint &point) const
{
    const int row = rowAt(point.y());
    const int column = m_header->logicalIndexAt(point.x());
    if (row < 0 || column < 0 || !model())
        return QModelIndex();
    return model()->index(row, column, rootIndex());
}

QModelIndex CallListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const int count = rowCount();
    if (count == 0 || !model())
        return QModelIndex();
    const QModelIndex current = currentIndex();
    // With no current row the count starts at -1, so that moving down lands on row 0; moving up is
    // given row 0 directly.
    int row = current.isValid() ? current.row() : -1;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        row = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        row += 1;
        break;
    case MovePageUp:
        row -= fullyVisibleRowCount();
        break;
    case MovePageDown:
        row += fullyVisibleRowCount();
        break;
    case MoveHome:
        row = 0;
        break;
    case MoveEnd:
        row = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        // Whole rows are selected, so there is no move between columns.
        return current;
    }
    // Steps and pages may run past either end and are brought back here. The range is valid
    // because an empty list has already returned.
    row = std::clamp(row, 0, count - 1);
    // The column is kept from the current index; an invalid one reports -1, which becomes 0.
    return model()->index(row, std::max(0, current.column()), rootIndex());
}

int CallListView::horizontalOffset() const
{
    return m_header->offset();
}

// The base class expects pixels, while the scroll bar counts rows.
int CallListView::verticalOffset() const
{
    return topRow() * rowHeight();
}

void CallListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel() || rowCount() == 0)
        return;
    const QRect normal = rect.normalized();
    // A rectangle that starts above the viewport counts from the top row shown. A top edge below
    // the last row gives -1 and is taken as the last row.
    int first = rowAt(std::max(0, normal.top()));
    int last = rowAt(normal.bottom());
    if (first < 0)
        first = rowCount() - 1;
    if (last < 0)
        last = rowCount() - 1;
    // The selection runs from the first to the last column, so whole rows are selected however
    // narrow the rectangle is.
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    const QItemSelection selection(model()->index(std::min(first, last), 0, rootIndex()),
        model()->index(std::max(first, last), lastColumn, rootIndex()));
    selectionModel()->select(selection, command);
}

// Each range is cut to the rows on screen, so that a selection over a long list costs no more than
// what can be seen. The region covers the full width, as whole rows are selected.
QRegion CallListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const int top = topRow();
    const int bottom = top + visibleRowCount();
    for (const QItemSelectionRange &range : selection) {
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first > last)
            continue;
        region += QRect(0, (first - top) * rowHeight(), viewport()->width(), (last - first + 1) * rowHeight());
    }
    return region;
}

// Gives the selected rows as ascending ranges with both ends included, which do not overlap or
// touch. The rows themselves are not read.
QList<std::pair<int, int>> CallListView::selectedRowRanges() const
{
    QList<std::pair<int, int>> ranges;
    if (!selectionModel())
        return ranges;
    for (const QItemSelectionRange &range : selectionModel()->selection())
        ranges.append({ range.top(), range.bottom() });
    // The merging below compares a range only with the last one kept, so it depends on this order.
    std::sort(ranges.begin(), ranges.end());
    // Cells of one row come as ranges of their own: merge what overlaps or touches.
    QList<std::pair<int, int>> merged;
    for (const auto &range : ranges) {
        // The + 1 joins neighbours as well. (5,7), (1,2), (3,3) and (5,5) sort to (1,2), (3,3),
        // (5,5) and (5,7) and end as (1,3) and (5,7).
        if (!merged.isEmpty() && range.first <= merged.last().second + 1)
            merged.last().second = std::max(merged.last().second, range.second);
        else
            merged.append(range);
    }
    return merged;
}

void CallListView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const int count = rowCount();
    if (count == 0) {
        if (!m_emptyText.isEmpty()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(
                viewport()->rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
        }
        return;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int top = topRow();
    // Only rows that can be on screen are visited, so the cost of painting does not grow with the
    // list. The delegate's questions to the model are also what gets missing rows read.
    const int last = std::min(count - 1, top + visibleRowCount());
    const int height = rowHeight();
    const QModelIndex current = currentIndex();
    const int columns = m_header->count();
    for (int row = top; row <= last; ++row) {
        const QRect rowRect(0, (row - top) * height, viewport()->width(), height);
        // Rows outside the area to be painted are passed over, which also spares the model their
        // data.
        if (!event->region().intersects(rowRect))
            continue;
        // Goes by the row's number in the list, not its place on screen, so that the stripes move
        // along with the rows while scrolling.
        const bool alternate = alternatingRowColors() && row % 2 == 1;
        for (int visual = 0; visual < columns; ++visual) {
            // Works through the columns in the order shown, which differs from the model's once a
            // section has been moved.
            const int column = m_header->logicalIndex(visual);
            if (m_header->isSectionHidden(column))
                continue;
            const QModelIndex index = model()->index(row, column, rootIndex());
            QStyleOptionViewItem cell = option;
            cell.rect = visualRect(index);
            // Each cell starts from the view's own option, so the states that belong to single
            // cells are cleared before they are set again.
            cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
            if (selectionModel() && selectionModel()->isSelected(index))
                cell.state |= QStyle::State_Selected;
            // Every cell of the current row gets the focus state, not just the current cell.
            if (current.isValid() && current.row() == row && hasFocus())
                cell.state |= QStyle::State_HasFocus;
            if (alternate)
                cell.features |= QStyleOptionViewItem::Alternate;
            itemDelegateForIndex(index)->paint(&painter, cell, index);
        }
    }
}

void CallListView::updateGeometries()
{
    const int headerHeight = m_header->isHidden() ? 0 : m_header->sizeHint().height();
    // The header lies in this margin above the viewport. The margin has to be set before the
    // viewport's geometry is read, or the header would be placed by the old one.
    setViewportMargins(0, headerHeight, 0, 0);
    const QRect area = viewport()->geometry();
    m_header->setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

    const int shown = fullyVisibleRowCount();
    verticalScrollBar()->setPageStep(shown);
    verticalScrollBar()->setSingleStep(1);
    // The largest value is the top row at which the last rows just fill the viewport: 100 rows
    // with 20 shown give 80. A list that fits whole cannot be scrolled.
    verticalScrollBar()->setRange(0, std::max(0, rowCount() - shown));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setRange(0, std::max(0, m_header->length() - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

// Nothing is moved on screen; the viewport is painted anew from the scroll bars' values. After a
// vertical scroll to rows not read yet, the old picture stays until they come or the timer runs
// out, so that empty rows do not flash by.
void CallListView::scrollContentsBy(int dx, int dy)
{
    // Done before the early return below, since sectionViewportPosition depends on this offset for
    // every cell.
    if (dx != 0)
        m_header->setOffset(horizontalScrollBar()->value());
    if (dy != 0 && !visibleRowsLoaded()) {
        // Painted when they come (dataChanged), or empty after a while.
        if (!m_emptyRowsTimer->isActive())
            m_emptyRowsTimer->start();
        return;
    }
    // Everything needed is there, so a wait left over from an earlier scroll ends here.
    m_emptyRowsTimer->stop();
    viewport()->update();
}

bool CallListView::visibleRowsLoaded() const
{
    if (!model())
        return true;
    const int last = std::min(rowCount(), topRow() + visibleRowCount());
    bool loaded = true;
    // Every row is asked, so that all their reads start now.
    for (int row = topRow(); row < last; ++row) {
        const QVariant answer = model()->index(row, 0, rootIndex()).data(LoadedRole);
        // A model that does not know LoadedRole answers with an invalid value and counts as
        // loaded, so the view does not wait for it.
        loaded = loaded && (!answer.isValid() || answer.toBool());
    }
    return loaded;
}

void CallListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    // After a scroll that waits for its rows, the whole viewport is new.
    if (m_emptyRowsTimer->isActive() && visibleRowsLoaded()) {
        m_emptyRowsTimer->stop();
        viewport()->update();
        return;
    }
    // Other rows are still to come. Painting some of them now would put rows of the new place into
    // the picture of the old one.
    if (m_emptyRowsTimer->isActive())
        return;
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void CallListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Rows that come in above the top (new calls) keep the rows on screen
    // where they are, unless the list shows its newest call.
    const int top = topRow();
    QAbstractItemView::rowsInserted(parent, start, end);
    // The scroll range has to grow before the top is moved, or the scroll bar would cut the new
    // value to its old maximum. With top 10 and 3 calls put in at 0, the top becomes 13.
    updateGeometries();
    if (parent == rootIndex() && top > 0 && start <= top)
        setTopRow(top + (end - start + 1));
    viewport()->update();
}

void CallListView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    viewport()->update();
}

void CallListView::reset()
{
    // A list read anew keeps its place; a new view scrolls itself to the top.
    const int top = topRow();
    QAbstractItemView::reset();
    // Brings the scroll range to the new row count before the old top is put back. If the list has
    // become shorter, the scroll bar stops at its new end.
    updateGeometries();
    setTopRow(top);
    viewport()->update();
}
