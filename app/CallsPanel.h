// SPDX-License-Identifier: MIT
#pragma once

#include "CallHistory.h"
#include "LogSavePanel.h"

#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class CallListModel;
class CallListView;
class QAction;
class QButtonGroup;
class QComboBox;
class QLineEdit;
class QMenu;

// The main window's Calls tab: the history's calls, newest first, with a
// search field, the filters (All, Missed, Incoming, Outgoing; a source), and
// the commands on the selected calls: Copy Number, Copy Name, Call Back, Send
// to Corvane Again, Delete (the Delete key; undone by undo()), Export… and
// Clear History… (asked first).
class CallsPanel : public QWidget
{
    Q_OBJECT

public:
    // What the panel asks of the rest of the monitor; unset: the command is greyed.
    struct Actions
    {
        // Where calling the caller back goes (a tel: or sip: URI), or none
        // when the number makes none or no program takes the scheme.
        std::function<std::optional<QUrl>(const CallEntry &call)> callBackUri;
        // Opens the URI (QDesktopServices by default).
        std::function<void(const QUrl &uri)> openUri;
        // Runs the call's failed scripts again.
        std::function<void(const CallEntry &call)> sendToCorvaneAgain;
    };

    explicit CallsPanel(QWidget *parent = nullptr);
    ~CallsPanel() override;

    void setHistory(CallHistory *history);
    void setActions(Actions actions);

    CallListModel *model() const { return m_model; }
    CallListView *view() const { return m_view; }
    QLineEdit *searchField() const { return m_search; }
    QComboBox *sourceFilter() const { return m_source; }
    // The kind of calls shown (the filter buttons).
    CallView::Kind kind() const;
    void setKind(CallView::Kind kind);

    // The call of the current row, when it is read.
    const CallRecord *currentRecord() const;
    // The commands, for the menus and the tests.
    QAction *copyNumberAction() const { return m_copyNumber; }
    QAction *copyNameAction() const { return m_copyName; }
    QAction *callBackAction() const { return m_callBack; }
    QAction *sendAgainAction() const { return m_sendAgain; }
    QAction *deleteAction() const { return m_delete; }
    QAction *exportAction() const { return m_export; }
    QAction *clearHistoryAction() const { return m_clearHistory; }
    // The menu the list shows on a right click, with the commands brought up to date.
    QMenu *contextMenu();

    // Ctrl+F on the Calls tab.
    void focusSearch();
    bool canUndo() const { return !m_undoTokens.isEmpty(); }
    void undo();
    // Clears the search and filters, then selects the call and scrolls to it.
    void showCall(const QString &identifier);
    // While open: the question before the history is cleared, and the export's panel.
    QMessageBox *clearQuestion() const { return m_clearQuestion; }
    LogSavePanel *exportPanel() const { return m_exportPanel; }

Q_SIGNALS:
    void undoAvailableChanged(bool available);
    // An export ended; error is empty when it worked.
    void exportFinished(const QString &error);

private:
    void applyView();
    void updateActions();
    void copyNumber();
    void copyName();
    void callBack();
    void sendAgain();
    void deleteSelected();
    void exportCalls();
    void askToClear();
    void updateEmptyText();

    QPointer<CallHistory> m_history;
    Actions m_actions;
    CallListModel *m_model = nullptr;
    CallListView *m_view = nullptr;
    QLineEdit *m_search = nullptr;
    QButtonGroup *m_kinds = nullptr;
    QComboBox *m_source = nullptr;
    QMenu *m_menu = nullptr;
    QAction *m_copyNumber = nullptr;
    QAction *m_copyName = nullptr;
    QAction *m_callBack = nullptr;
    QAction *m_sendAgain = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_export = nullptr;
    QAction *m_clearHistory = nullptr;
    QList<qint64> m_undoTokens;
    QPointer<QMessageBox> m_clearQuestion;
    QPointer<LogSavePanel> m_exportPanel;
    QString m_pendingShow;
};
