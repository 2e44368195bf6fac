// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class LogPaneTracker;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// A find bar for a log view: a literal search, case ignored unless "Match
// Case" is ticked, that wraps around and says when nothing is found. It acts
// on the pane that the tracker names (the one of a split log that last had
// the focus). Return or the next action (F3) finds the next match,
// Shift+Return or the previous action (Shift+F3) the previous one, Escape
// closes the bar. "Not found" leaves nothing selected, and goes once a new
// line holds the text (or the log is cleared). Hidden until activate().
class LogFindBar : public QWidget
{
    Q_OBJECT

public:
    explicit LogFindBar(LogPaneTracker *panes, QWidget *parent = nullptr);

    QLineEdit *findField() const { return m_field; }
    QCheckBox *matchCaseBox() const { return m_matchCase; }
    // "Not found", "Wrapped around", or empty.
    QLabel *statusLabel() const { return m_status; }
    // Find next and previous with the standard shortcuts (window-wide once a
    // window adds them: they open the bar when it is closed).
    QAction *findNextAction() const { return m_findNextAction; }
    QAction *findPreviousAction() const { return m_findPreviousAction; }

public Q_SLOTS:
    // Shows the bar and puts the focus in its field, the text selected.
    void activate();
    void findNext();
    void findPrevious();
    // Hides the bar; the focus goes back to the pane it searched.
    void dismiss();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void find(bool backwards);
    void entriesArrived(qsizetype first);

    LogPaneTracker *m_panes;
    QLineEdit *m_field;
    QCheckBox *m_matchCase;
    QLabel *m_status;
    QToolButton *m_previousButton;
    QToolButton *m_nextButton;
    QToolButton *m_closeButton;
    QAction *m_findNextAction;
    QAction *m_findPreviousAction;
};
