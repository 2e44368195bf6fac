// SPDX-License-Identifier: MIT
#include "LogPaneTracker.h"

#include "KVE_LoggingScrollView.h"
#include "KVE_SplitViewController.h"

#include <QApplication>

// Remembers which pane of one log last had the keyboard focus. Each application-wide focus change
// climbs from the newly focused widget to the log view around it, and that view is stored if it is
// a pane of this log. currentPane() repeats the test when asked, since the split may have changed
// after the pane was stored.
LogPaneTracker::LogPaneTracker(KVE_LoggingScrollView *logView, QObject *parent)
    : QObject(parent)
    , m_logView(logView)
{
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { focusChanged(now); });
}

KVE_LoggingScrollView *LogPaneTracker::logViewHolding(QWidget *widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (auto *view = qobject_cast<KVE_LoggingScrollView *>(widget))
            return view;
    }
    return nullptr;
}

bool LogPaneTracker::isPaneOfLog(KVE_LoggingScrollView *view) const
{
    if (!view || !m_logView)
        return false;
    if (view == m_logView)
        return true;
    const KVE_SplitViewController *split = KVE_SplitViewController::sharedSplitViewController();
    // The mirror counts only while the shared split shows this tracker's log view.
    return split->loggingScrollView() == m_logView && split->mirrorLoggingScrollView() == view;
}

void LogPaneTracker::focusChanged(QWidget *now)
{
    // Focus elsewhere (the find bar, the console) keeps the last pane.
    if (KVE_LoggingScrollView *view = logViewHolding(now); isPaneOfLog(view))
        m_lastPane = view;
}

KVE_LoggingScrollView *LogPaneTracker::currentPane() const
{
    return isPaneOfLog(m_lastPane) ? m_lastPane.data() : m_logView.data();
}
