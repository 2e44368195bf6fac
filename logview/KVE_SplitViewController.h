// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSplitter>

class KVE_LoggingScrollView;
class KVE_SplitViewController;

// The split view that the controller makes: panes one above the other, its
// divider limited by the controller while the user drags it.
class LogSplitView : public QSplitter
{
    Q_OBJECT

public:
    explicit LogSplitView(KVE_SplitViewController *delegate, QWidget *parent = nullptr);

    // Moves the divider at index to position, as a drag would (limits applied).
    void dragSplitter(int position, int index);
    // Shares out the current height between the panes, keeping their proportions.
    void adjustSubviews();

protected:
    QSplitterHandle *createHandle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class LogSplitHandle;
    KVE_SplitViewController *m_delegate;
};

// Splits a log view into two panes that show one log, and takes the split
// apart again. One shared controller serves the application, so at most one
// log view is split at a time. GUI thread only.
class KVE_SplitViewController : public QObject
{
    Q_OBJECT

public:
    // The shared controller, made on first use and kept until the process ends.
    static KVE_SplitViewController *sharedSplitViewController();

    KVE_SplitViewController();
    ~KVE_SplitViewController() override;

    // Splits logView, or removes the existing split whichever view asks.
    void toggleSplitView(KVE_LoggingScrollView *logView);
    bool isSplit() const { return !m_loggingScrollView.isNull(); }
    void addSplitView();
    void removeSplitView();
    // Empties the split log in both panes; false when nothing is split.
    bool clear();

    LogSplitView *splitView() const { return m_splitViewGuard ? m_splitView : nullptr; }
    KVE_LoggingScrollView *loggingScrollView() const { return m_loggingScrollView; }
    KVE_LoggingScrollView *mirrorLoggingScrollView() const { return m_mirrorLoggingScrollView; }

    // Divider limits: each pane keeps at least 80 pixels when dragged.
    double splitViewConstrainMinCoordinate(QSplitter *splitView, double proposedMinimumPosition, int dividerIndex);
    double splitViewConstrainMaxCoordinate(QSplitter *splitView, double proposedMaximumPosition, int dividerIndex);
    void splitViewResizeSubviewsWithOldSize(QSplitter *splitView, QSize oldSize);

    // Called by every log view as it goes: a split whose pane goes is taken
    // down so that no pane shows a store that no longer exists.
    static void logViewWillBeDestroyed(KVE_LoggingScrollView *logView);

private:
    void forgetSplit();

    // Guarded as a QWidget: it may be asked about while it is being destroyed,
    // when it is no LogSplitView any more.
    QPointer<QWidget> m_splitViewGuard;
    LogSplitView *m_splitView = nullptr;
    QPointer<KVE_LoggingScrollView> m_loggingScrollView;
    QPointer<KVE_LoggingScrollView> m_mirrorLoggingScrollView;
};
