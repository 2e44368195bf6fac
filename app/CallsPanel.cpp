// SPDX-License-Identifier: MIT
#include "CallsPanel.h"

#include "CallListModel.h"
#include "CallListView.h"
#include "CallSourceRegistry.h"
#include "LogSavePanel.h"
#include "UiText.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Builds a searchable, filterable list of calls and the commands that work on it. The search
// field, the kind buttons and the source box all end in applyView(), which joins them into one
// CallView for the model. There is no model until setHistory() has run; before that the methods
// that need one return early. Selection and history state changes run updateActions(), so the
// commands follow the current row, the selection and the history. Each deletion leaves a token
// that undo() uses newest first, and showCall() may park its identifier until the model says it is
// indexed.
const QString searchPlaceholderKey = u"Search names and numbers"_s;
const QString allKey = u"All"_s;
const QString missedKey = u"Missed"_s;
const QString incomingKey = u"Incoming"_s;
const QString outgoingKey = u"Outgoing"_s;
const QString allSourcesKey = u"All sources"_s;
const QString copyNumberKey = u"Copy Number"_s;
const QString copyNameKey = u"Copy Name"_s;
const QString callBackKey = u"Call Back"_s;
const QString sendAgainKey = u"Send to Corvane Again"_s;
const QString deleteKey = u"Delete"_s;
const QString exportKey = u"Export…"_s;
const QString exportTitleKey = u"Export Calls"_s;
const QString exportNameKey = u"Calls"_s;
const QString exportFailedKey = u"The calls could not be exported."_s;
const QString clearHistoryKey = u"Clear History…"_s;
const QString clearQuestionKey = u"Clear the call history?"_s;
const QString clearInformationKey
    = u"Every call in the history is removed for good. Corvane's own call log is not touched."_s;
const QString clearButtonKey = u"Clear History"_s;
const QString cancelKey = u"Cancel"_s;
const QString noCallsKey = u"No calls yet."_s;
const QString noMatchKey = u"No calls match."_s;
const QString historyOffKey = u"Calls are not kept this time; the activity log says why."_s;

// Column widths at first, in average characters.
constexpr int markWidth = 3;
constexpr int whenWidth = 20;
constexpr int callWidth = 14;
constexpr int sourceWidth = 18;
constexpr int durationWidth = 10;

} // namespace

// The panel is complete without a history: m_model stays null here, so a filter changed before
// setHistory() only changes its control, and setHistory() picks that choice up later.
CallsPanel::CallsPanel(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"callSearchField"_s);
    m_search->setPlaceholderText(UiText::ui_(searchPlaceholderKey));
    m_search->setClearButtonEnabled(true);
    bar->addWidget(m_search, 1);

    // The button ids are the CallView::Kind values, which lets kind() cast the checked id straight
    // back. Exclusive, with All checked below, means one button is checked from the start.
    m_kinds = new QButtonGroup(this);
    m_kinds->setExclusive(true);
    const std::pair<CallView::Kind, QString> kinds[] = {
        { CallView::Kind::All, allKey },
        { CallView::Kind::Missed, missedKey },
        { CallView::Kind::Incoming, incomingKey },
        { CallView::Kind::Outgoing, outgoingKey },
    };
    for (const auto &[kind, key] : kinds) {
        auto *button = new QToolButton(this);
        button->setText(UiText::ui_(key));
        button->setCheckable(true);
        button->setAutoRaise(true);
        // The name is built from the key and not from the text shown, as in "callFilterMissed", so
        // it does not depend on what ui_() returns.
        button->setObjectName(u"callFilter"_s + key);
        m_kinds->addButton(button, int(kind));
        bar->addWidget(button);
    }
    m_kinds->button(int(CallView::Kind::All))->setChecked(true);
    // idClicked comes from clicks and not from setChecked(). That is why setKind() calls
    // applyView() itself, and why showCall() can check All without setting off a filter run.
    connect(m_kinds, &QButtonGroup::idClicked, this, [this] { applyView(); });

    m_source = new QComboBox(this);
    m_source->setObjectName(u"callSourceFilter"_s);
    // The entry for all sources carries an empty string as its data, which applyView() passes on
    // as the source. It has to stay first, because showCall() resets the filter by going to index
    // 0.
    m_source->addItem(UiText::ui_(allSourcesKey), QString());
    for (const CallSourceRow &row : CallSourceRegistry::rows())
        m_source->addItem(CallListModel::sourceName(row.id), row.id);
    // Connected once the box is filled, so the index change caused by the first addItem() does not
    // reach applyView().
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] { applyView(); });
    bar->addWidget(m_source);
    layout->addLayout(bar);

    m_view = new CallListView(this);
    m_view->setObjectName(u"callList"_s);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_view, 1);
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyView(); });
    // Down from the search field goes to the list.
    connect(m_search, &QLineEdit::returnPressed, m_view, [this] { m_view->setFocus(); });

    m_copyNumber = new QAction(UiText::ui_(copyNumberKey), this);
    m_copyNumber->setObjectName(u"copyNumberAction"_s);
    // Shown in the menu; Edit › Copy brings Ctrl+C here while the list has the focus.
    m_copyNumber->setShortcut(QKeySequence::Copy);
    m_copyNumber->setShortcutContext(Qt::WidgetShortcut);
    connect(m_copyNumber, &QAction::triggered, this, &CallsPanel::copyNumber);
    m_copyName = new QAction(UiText::ui_(copyNameKey), this);
    m_copyName->setObjectName(u"copyNameAction"_s);
    connect(m_copyName, &QAction::triggered, this, &CallsPanel::copyName);
    m_callBack = new QAction(UiText::ui_(callBackKey), this);
    m_callBack->setObjectName(u"callBackAction"_s);
    connect(m_callBack, &QAction::triggered, this, &CallsPanel::callBack);
    m_sendAgain = new QAction(UiText::ui_(sendAgainKey), this);
    m_sendAgain->setObjectName(u"sendAgainAction"_s);
    connect(m_sendAgain, &QAction::triggered, this, &CallsPanel::sendAgain);
    m_delete = new QAction(UiText::ui_(deleteKey), this);
    m_delete->setObjectName(u"deleteCallsAction"_s);
    m_delete->setShortcut(QKeySequence::Delete);
    // The list's own key: it never reaches the log.
    m_delete->setShortcutContext(Qt::WidgetShortcut);
    // A shortcut with widget context works only while a widget that holds the action has the
    // focus, so the action must be added to the list and not just to the menu.
    m_view->addAction(m_delete);
    connect(m_delete, &QAction::triggered, this, &CallsPanel::deleteSelected);
    m_export = new QAction(UiText::ui_(exportKey), this);
    m_export->setObjectName(u"exportCallsAction"_s);
    connect(m_export, &QAction::triggered, this, &CallsPanel::exportCalls);
    m_clearHistory = new QAction(UiText::ui_(clearHistoryKey), this);
    m_clearHistory->setObjectName(u"clearHistoryAction"_s);
    connect(m_clearHistory, &QAction::triggered, this, &CallsPanel::askToClear);

    m_menu = new QMenu(this);
    m_menu->setObjectName(u"callListMenu"_s);
    m_menu->addActions({ m_copyNumber, m_copyName });
    m_menu->addSeparator();
    m_menu->addActions({ m_callBack, m_sendAgain });
    m_menu->addSeparator();
    m_menu->addAction(m_delete);
    m_menu->addSeparator();
    m_menu->addActions({ m_export, m_clearHistory });
    // The point arrives in the viewport's coordinates, which suits indexAt() and is mapped to the
    // screen for the popup. A right click inside a selection of several rows leaves it whole, so
    // Delete still covers all of them.
    connect(m_view, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A right click on a row outside the selection selects that row.
        const QModelIndex index = m_view->indexAt(at);
        if (index.isValid() && m_view->selectionModel()
            && !m_view->selectionModel()->isRowSelected(index.row(), QModelIndex())) {
            m_view->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        contextMenu()->popup(m_view->viewport()->mapToGlobal(at));
    });
    // With no model or history yet, this greys every command and leaves the empty text blank.
    updateActions();
    updateEmptyText();
}

CallsPanel::~CallsPanel() = default;

// Swaps in a model for the given history. Null is allowed: the view still gets a model, but Export
// and Clear History stay greyed and deleting does nothing.
void CallsPanel::setHistory(CallHistory *history)
{
    m_history = history;
    // The old model is deleted only after the view has the new one, so the view never holds a
    // pointer to a deleted model.
    auto *old = m_model;
    m_model = new CallListModel(history, this);
    m_view->setModel(m_model);
    delete old;
    QHeaderView *header = m_view->header();
    const int ch = m_view->fontMetrics().averageCharWidth();
    // The caller takes what the others leave.
    header->setSectionResizeMode(CallListModel::CallerColumn, QHeaderView::Stretch);
    // The widths scale with the list's font. At an average character width of 8 pixels the mark
    // column gets 3 * 8 = 24 pixels and the when column 20 * 8 = 160.
    header->resizeSection(CallListModel::MarkColumn, markWidth * ch);
    header->resizeSection(CallListModel::WhenColumn, whenWidth * ch);
    header->resizeSection(CallListModel::CallColumn, callWidth * ch);
    header->resizeSection(CallListModel::SourceColumn, sourceWidth * ch);
    header->resizeSection(CallListModel::DurationColumn, durationWidth * ch);
    // setModel() gives the view a new selection model, so these connections have to be made after
    // it and again for each new model. Both signals are needed: Delete follows the selection,
    // while the copy and call commands follow the current row.
    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CallsPanel::updateActions);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &CallsPanel::updateActions);
    connect(m_model, &QAbstractItemModel::modelReset, this, &CallsPanel::updateEmptyText);
    connect(m_model, &CallListModel::indexed, this, &CallsPanel::updateEmptyText);
    // Finishes a showCall() that had to wait for the index. The exchange empties m_pendingShow
    // before showCall() runs, so if that call has to wait again, the identifier it parks is not
    // wiped afterwards.
    connect(m_model, &CallListModel::indexed, this, [this] {
        if (!m_pendingShow.isEmpty())
            showCall(std::exchange(m_pendingShow, QString()));
    });
    if (history) {
        connect(history, &CallHistory::stateChanged, this, &CallsPanel::updateEmptyText);
        connect(history, &CallHistory::stateChanged, this, &CallsPanel::updateActions);
    }
    // Filters and search text set earlier carry over to the new model.
    applyView();
}

// The commands are brought up to date at once, since a missing callback greys its command.
void CallsPanel::setActions(Actions actions)
{
    m_actions = std::move(actions);
    updateActions();
}

CallView::Kind CallsPanel::kind() const
{
    return CallView::Kind(m_kinds->checkedId());
}

void CallsPanel::setKind(CallView::Kind kind)
{
    m_kinds->button(int(kind))->setChecked(true);
    applyView();
}

// Reads all three controls afresh each time, so it does not matter which of them changed.
void CallsPanel::applyView()
{
    if (!m_model)
        return;
    const CallView view { kind(), m_source->currentData().toString(), m_search->text() };
    // An unchanged view is skipped while rows are shown: clicking Missed when it is already
    // checked keeps the scroll position. With no rows the view is set again even if it is equal,
    // so a fresh model still gets its first one.
    if (view == m_model->view() && m_model->rowCount() > 0)
        return;
    m_model->setView(view);
    m_view->setTopRow(0);
    updateActions();
    updateEmptyText();
}

// The order of the tests matters. A history that is off is named first, whatever the model says.
// Until the index is ready the text stays blank, so the list does not claim to be empty too early.
// After that, the default view means there are no calls at all, and any other view means the
// filters found none.
void CallsPanel::updateEmptyText()
{
    if (m_history && m_history->state() == CallHistory::State::Off)
        m_view->setEmptyText(UiText::ui_(historyOffKey));
    else if (!m_model || !m_model->isIndexed())
        m_view->setEmptyText(QString());
    else if (m_model->view() == CallView())
        m_view->setEmptyText(UiText::ui_(noCallsKey));
    else
        m_view->setEmptyText(UiText::ui_(noMatchKey));
}

// Gives null without a model, without a current row, or when the model has no record for that row.
// Callers test for null and use the record at once; none of them keeps the pointer.
const CallRecord *CallsPanel::currentRecord() const
{
    if (!m_model || !m_view->selectionModel())
        return nullptr;
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? m_model->record(current.row()) : nullptr;
}

// Copying, calling back and sending again work on the current row only, Delete on the whole
// selection, and Export and Clear History on the history itself, whatever is selected.
void CallsPanel::updateActions()
{
    const CallRecord *record = currentRecord();
    const bool selected = m_view->selectionModel() && m_view->selectionModel()->hasSelection();
    m_copyNumber->setEnabled(record && !record->call.number.isEmpty());
    m_copyName->setEnabled(record && !record->call.shownName().isEmpty());
    // The callback is asked on every update, thus on each move through the list, so it should be
    // quick and have no side effects.
    m_callBack->setEnabled(record && m_actions.callBackUri && m_actions.callBackUri(record->call).has_value());
    // Takes both a Failed or Dropped state and at least one script marked as failed. A call that
    // is Dropped with neither script flag set leaves the command greyed.
    const bool failed = record
        && (record->call.corvane == CallModel::CorvaneState::Failed
            || record->call.corvane == CallModel::CorvaneState::Dropped)
        && (record->call.detectionScriptFailed || record->call.endScriptFailed);
    m_sendAgain->setEnabled(failed && bool(m_actions.sendToCorvaneAgain));
    m_delete->setEnabled(selected);
    // Only the state On enables these two; any other state, or a history that has been destroyed,
    // greys them.
    const bool on = m_history && m_history->state() == CallHistory::State::On;
    m_export->setEnabled(on);
    m_clearHistory->setEnabled(on);
}

QMenu *CallsPanel::contextMenu()
{
    updateActions();
    return m_menu;
}

void CallsPanel::focusSearch()
{
    m_search->setFocus(Qt::ShortcutFocusReason);
    m_search->selectAll();
}

// The record is looked up again when the command runs. Without a number the clipboard keeps what
// it had.
void CallsPanel::copyNumber()
{
    if (const CallRecord *record = currentRecord(); record && !record->call.number.isEmpty())
        QApplication::clipboard()->setText(record->call.number);
}

void CallsPanel::copyName()
{
    if (const CallRecord *record = currentRecord(); record && !record->call.shownName().isEmpty())
        QApplication::clipboard()->setText(record->call.shownName());
}

// Asks for the URI anew instead of keeping the one from updateActions(). If there is none by now,
// nothing is opened.
void CallsPanel::callBack()
{
    const CallRecord *record = currentRecord();
    if (!record || !m_actions.callBackUri)
        return;
    if (const std::optional<QUrl> uri = m_actions.callBackUri(record->call)) {
        if (m_actions.openUri)
            m_actions.openUri(*uri);
        else
            QDesktopServices::openUrl(*uri);
    }
}

// The refresh comes first because the call's state may have changed since the last selection
// change. An enabled action also proves that sendToCorvaneAgain is set, which is why it is called
// without a test of its own.
void CallsPanel::sendAgain()
{
    updateActions();
    if (const CallRecord *record = currentRecord(); record && m_sendAgain->isEnabled())
        m_actions.sendToCorvaneAgain(record->call);
}

void CallsPanel::deleteSelected()
{
    if (!m_history || !m_model)
        return;
    // Each pair holds the first and last row of a run, both included. Rows are turned into
    // locators before anything is deleted: a pair (3, 5) becomes the range from locator(3) to
    // locator(5), and a single row 9 has the same locator at both ends.
    const QList<std::pair<int, int>> rows = m_view->selectedRowRanges();
    if (rows.isEmpty())
        return;
    QList<CallHistory::Range> ranges;
    for (const auto &[first, last] : rows)
        ranges.append({ m_model->locator(first), m_model->locator(last) });
    const int top = rows.constFirst().first;
    // The ranges go along with the view they were picked in. The token returned is kept for
    // undo().
    m_undoTokens.append(m_history->deleteCalls(m_model->view(), ranges));
    // The next call takes the place of the first one deleted.
    m_view->selectionModel()->clearSelection();
    // The row is clamped to what is left: if the first deleted row was 8 and 6 rows remain, row 5
    // becomes current, and an empty list gives row 0. NoUpdate makes the row current without
    // selecting it, so pressing Delete again does not remove the next call.
    m_view->selectionModel()->setCurrentIndex(
        m_model->index(std::min(top, std::max(0, m_model->rowCount() - 1)), 0), QItemSelectionModel::NoUpdate);
    Q_EMIT undoAvailableChanged(true);
}

// Takes back one deletion per call, the latest first, and then reports whether another can be
// undone.
void CallsPanel::undo()
{
    if (m_undoTokens.isEmpty() || !m_history)
        return;
    m_history->undoDelete(m_undoTokens.takeLast());
    Q_EMIT undoAvailableChanged(!m_undoTokens.isEmpty());
}

// One export panel at a time: m_exportPanel is a QPointer and turns null by itself once the panel
// is destroyed, which allows the next one.
void CallsPanel::exportCalls()
{
    if (!m_history || m_exportPanel)
        return;
    auto *panel = new LogSavePanel(window());
    panel->setObjectName(u"exportCallsPanel"_s);
    panel->setWindowModality(Qt::WindowModal);
    panel->setWindowTitle(UiText::ui_(exportTitleKey));
    panel->setRequiredExtension(u"csv"_s);
    panel->selectFile(UiText::ui_(exportNameKey) + u".csv"_s);
    m_exportPanel = panel;
    // finished comes for both accepting and cancelling, so the panel is disposed of either way.
    // deleteLater() is needed because this runs inside the panel's own signal; the panel lives on
    // until control returns to the event loop, so its path can still be read. The history is
    // tested again as it may have gone while the panel was open.
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        panel->deleteLater();
        const QString path = panel->chosenPath();
        if (result != QDialog::Accepted || path.isEmpty() || !m_history)
            return;
        // The alert is opened without blocking, so exportFinished follows at once and does not
        // wait for the user to close it.
        m_history->exportTo(path, this, [this](const QString &error) {
            if (!error.isEmpty()) {
                auto *alert = new QMessageBox(window());
                alert->setAttribute(Qt::WA_DeleteOnClose);
                alert->setIcon(QMessageBox::Warning);
                alert->setWindowModality(Qt::WindowModal);
                alert->setTextFormat(Qt::PlainText);
                alert->setText(UiText::ui_(exportFailedKey));
                alert->setInformativeText(error);
                alert->open();
            }
            Q_EMIT exportFinished(error);
        });
    });
    panel->open();
}

// Only one question can be open: it deletes itself when closed, and that resets m_clearQuestion.
void CallsPanel::askToClear()
{
    if (!m_history || m_clearQuestion)
        return;
    auto *question = new QMessageBox(window());
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setObjectName(u"clearHistoryQuestion"_s);
    question->setIcon(QMessageBox::Warning);
    question->setWindowModality(Qt::WindowModal);
    question->setTextFormat(Qt::PlainText);
    question->setText(UiText::ui_(clearQuestionKey));
    question->setInformativeText(UiText::ui_(clearInformationKey));
    QPushButton *clear = question->addButton(UiText::ui_(clearButtonKey), QMessageBox::DestructiveRole);
    clear->setObjectName(u"clearHistoryButton"_s);
    QPushButton *cancel = question->addButton(UiText::ui_(cancelKey), QMessageBox::RejectRole);
    // Cancel is the default, so pressing Enter does not clear the history.
    question->setDefaultButton(cancel);
    m_clearQuestion = question;
    // The buttons are told apart by pointer, as both have custom text. The history is tested again
    // because it may have gone while the question was open.
    connect(question, &QMessageBox::buttonClicked, this, [this, clear](QAbstractButton *button) {
        if (button != clear || !m_history)
            return;
        m_history->clear();
        // What was deleted before is gone with the rest.
        m_undoTokens.clear();
        Q_EMIT undoAvailableChanged(false);
    });
    question->open();
}

// Works in two steps. If the list is filtered or not yet indexed, it resets the controls, parks
// the identifier and returns; the model's indexed signal then calls it again, and that time it
// goes on to find the row.
void CallsPanel::showCall(const QString &identifier)
{
    if (!m_history || !m_model)
        return;
    const CallView all;
    if (m_model->view() != all || !m_model->isIndexed()) {
        // Signals are blocked so that applyView() does not run for each control with a half-reset
        // view. The model gets the full view once, below, and only if it does not have it already.
        m_search->blockSignals(true);
        m_search->clear();
        m_search->blockSignals(false);
        m_source->blockSignals(true);
        m_source->setCurrentIndex(0);
        m_source->blockSignals(false);
        m_kinds->button(int(CallView::Kind::All))->setChecked(true);
        if (m_model->view() != all)
            m_model->setView(all);
        // There is one slot, so a second request made while waiting replaces the first.
        m_pendingShow = identifier;
        return;
    }
    // The rank arrives through a callback. With no rank, the selection and scroll position stay as
    // they are.
    m_history->readRank(all, identifier, this, [this, identifier](std::optional<qint64> rank) {
        if (!rank || !m_model)
            return;
        // Calls that came in meanwhile sit above the ones read.
        int row = m_model->loadedRow(identifier);
        // The model's own row wins because it counts newer calls: for a rank of 40 with two calls
        // added since, a loaded row is 42. Only when the call is not loaded is the rank used as
        // the row.
        if (row < 0)
            row = int(*rank);
        const QModelIndex index = m_model->index(row, CallListModel::CallerColumn);
        m_view->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_view->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
}
