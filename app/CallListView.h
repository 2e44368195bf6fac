// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractItemView>
#include <QString>

class QHeaderView;
class QTimer;

// The Calls list: rows of one height (two lines of text), columns from a
// header, drawn only where they are on screen. Unlike QTableView and
// QListView it keeps nothing per row, so that a history of millions of
// calls costs the window nothing; it scrolls by whole rows. A cell's
// Qt::DisplayRole is its first line, CallListView::SecondLineRole the line
// under it (dimmer), Qt::DecorationRole an icon before both.
class CallListView : public QAbstractItemView
{
    Q_OBJECT

public:
    static constexpr int SecondLineRole = Qt::UserRole + 100;
    // Whether a row is there to show yet (a model that reads its rows as they
    // are shown; asking may start the read). Unanswered: it is.
    static constexpr int LoadedRole = Qt::UserRole + 101;
    // A scroll onto rows not there yet waits this long for them before it
    // shows them empty, so that a quick read shows at once, without a flash.
    static constexpr int emptyRowsDelayMs = 30;

    explicit CallListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    QHeaderView *header() const { return m_header; }
    int rowHeight() const;
    // The row at the top of the list.
    int topRow() const;
    void setTopRow(int row);
    // Rows the viewport shows (the last may be cut).
    int visibleRowCount() const;
    // Shown when the list is empty.
    void setEmptyText(const QString &text);

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    // The selected rows as ranges of rows, first to last, top to bottom; a
    // whole list selected is one range, whatever its length.
    QList<std::pair<int, int>> selectedRowRanges() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;
    void dataChanged(
        const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles = QList<int>()) override;

private:
    int rowCount() const;
    int fullyVisibleRowCount() const;
    int rowAt(int y) const;
    bool visibleRowsLoaded() const;

    QHeaderView *m_header = nullptr;
    QTimer *m_emptyRowsTimer = nullptr;
    QString m_emptyText;
};
