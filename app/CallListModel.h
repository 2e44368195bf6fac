// SPDX-License-Identifier: MIT
#pragma once

#include "CallHistory.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QPointer>

#include <memory>
#include <optional>

// The Calls list's rows: one view of the history (CallView), newest first,
// read from the history's thread as the list needs them. It holds the
// view's index (every 256th call's id) and a few pages of calls, never the
// whole view, so that neither memory nor the time to show the list grows
// with the history; rows not read yet show empty until their page comes.
// New calls come in at the top; a call's changes update its row.
class CallListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { MarkColumn, WhenColumn, CallerColumn, CallColumn, SourceColumn, DurationColumn, ColumnCount };
    enum Role {
        IdentifierRole = Qt::UserRole + 1,
        NumberRole,
        NameRole,
    };
    static constexpr int pageSize = 64;
    static constexpr int firstPageSize = 2 * pageSize;
    // Pages kept; the least recently shown go first.
    static constexpr int maxPages = 32;
    // New calls kept above the index before the view is read anew.
    static constexpr int maxHead = 512;

    explicit CallListModel(CallHistory *history, QObject *parent = nullptr);
    ~CallListModel() override;

    // Reads view anew (the rows go, then come back as they are read).
    void setView(const CallView &view);
    const CallView &view() const { return m_view; }
    // Whether the view's size is known (its index was read).
    bool isIndexed() const { return m_indexed; }

    // The call of row when its page is there, else null (and its page is asked for).
    const CallRecord *record(int row) const;
    // Where the history finds row.
    CallLocator locator(int row) const;
    // The row of the call with identifier among the rows read, or -1.
    int loadedRow(const QString &identifier) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What the rows show, for the list and its tests.
    static QString whenText(const QDateTime &start, const QDateTime &now);
    static QString callWord(const CallEntry &call);
    static QString sourceName(const QString &source);
    static QString durationText(std::optional<qint64> seconds);
    // Why Corvane did not get the call, or empty when it did (or is not told).
    static QString corvaneProblemText(const CallEntry &call);

Q_SIGNALS:
    // The view's first calls are there, then its size.
    void firstPageLoaded();
    void indexed();
    // A page asked for is there.
    void pageLoaded();

private:
    struct Page
    {
        QList<CallRecord> records;
        mutable qint64 lastUse = 0;
    };

    void reload(bool keepRows);
    void onFirstPage(const QList<CallRecord> &records);
    void onIndex(const std::optional<CallViewIndex> &index, bool keepRows);
    void requestPages() const;
    void onPage(qint64 page, const QList<CallRecord> &records);
    void onCallAdded();
    void onNewer(const QList<CallRecord> &records);
    void onCallUpdated(const QString &identifier);
    void onRecordsRefreshed(const QList<CallRecord> &records);
    void onUnseenChanged(qint64 count);
    qint64 anchoredRows() const;
    void evictPages() const;
    void emitRowsChanged(int first, int last);
    CallRecord *findRecord(const QString &identifier, int *row);

    QPointer<CallHistory> m_history;
    CallView m_view;
    // Every read of the current view carries this; reading anew lets it go.
    std::shared_ptr<int> m_alive;
    bool m_indexed = false;
    std::optional<CallViewIndex> m_index;
    // Until the index is there: the first calls.
    QList<CallRecord> m_first;
    // The calls newer than the index's first, newest first.
    QList<CallRecord> m_head;
    bool m_newerPending = false;
    bool m_newerAgain = false;
    mutable QHash<qint64, Page> m_pages;
    mutable QSet<qint64> m_wanted;
    mutable QSet<qint64> m_pending;
    mutable bool m_requestQueued = false;
    mutable qint64 m_useClock = 0;
    bool m_reloadQueued = false;
    bool m_reloading = false;
    // Held back while the view is read anew in place.
    QList<CallRecord> m_heldFirst;
};
