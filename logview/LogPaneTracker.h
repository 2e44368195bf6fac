// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

class KVE_LoggingScrollView;
class QWidget;

// Follows which pane of a log view the user last worked in: the log view
// itself, or the mirror pane while the log view is split. Commands that act on
// "the log" (find, copy, select all) go to that pane. GUI thread only.
class LogPaneTracker : public QObject
{
    Q_OBJECT

public:
    explicit LogPaneTracker(KVE_LoggingScrollView *logView, QObject *parent = nullptr);

    KVE_LoggingScrollView *logView() const { return m_logView; }
    // The pane that last had the focus; the log view when that pane is gone
    // or no longer shows the log view's split.
    KVE_LoggingScrollView *currentPane() const;

    // The log view that holds widget (or is it), nullptr when none does.
    static KVE_LoggingScrollView *logViewHolding(QWidget *widget);

private:
    void focusChanged(QWidget *now);
    bool isPaneOfLog(KVE_LoggingScrollView *view) const;

    QPointer<KVE_LoggingScrollView> m_logView;
    QPointer<KVE_LoggingScrollView> m_lastPane;
};
