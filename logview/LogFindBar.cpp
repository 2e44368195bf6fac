// SPDX-License-Identifier: MIT
#include "LogFindBar.h"

#include "KVE_LoggingScrollView.h"
#include "LogPaneTracker.h"
#include "LogTextStore.h"
#include "LogTextView.h"
#include "LogViewText_p.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// These strings are lookup keys for barText(). The status label holds the looked-up text, and
// entriesArrived() recognises "Not found" by comparing with it, so both places must go through the
// same key.
constexpr char findLabel[] = "Find:";
constexpr char previousText[] = "Previous";
constexpr char nextText[] = "Next";
constexpr char matchCaseText[] = "Match Case";
constexpr char notFoundText[] = "Not found";
constexpr char wrappedText[] = "Wrapped around";
constexpr char closeText[] = "Close";

QString barText(const char *key)
{
    return LogViewText::lookup(UiText::ui, key);
}

QToolButton *toolButton(QWidget *parent, const QString &text, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The child widgets and actions belong to the bar through their parent. panes is only borrowed and
// may be null: the bar then follows no store, and a search just clears the status.
LogFindBar::LogFindBar(LogPaneTracker *panes, QWidget *parent)
    : QWidget(parent)
    , m_panes(panes)
    , m_field(new QLineEdit(this))
    , m_matchCase(new QCheckBox(barText(matchCaseText), this))
    , m_status(new QLabel(this))
    , m_previousButton(toolButton(this, barText(previousText), u"findPreviousButton"_s))
    , m_nextButton(toolButton(this, barText(nextText), u"findNextButton"_s))
    , m_closeButton(toolButton(this, barText(closeText), u"findCloseButton"_s))
    , m_findNextAction(new QAction(barText(nextText), this))
    , m_findPreviousAction(new QAction(barText(previousText), this))
{
    setObjectName(u"logFindBar"_s);
    m_field->setObjectName(u"findField"_s);
    m_field->setClearButtonEnabled(true);
    m_matchCase->setObjectName(u"matchCaseBox"_s);
    m_status->setObjectName(u"findStatus"_s);
    // Return belongs to the field; the buttons must not take the focus from it.
    for (QWidget *w : { static_cast<QWidget *>(m_matchCase), static_cast<QWidget *>(m_previousButton),
             static_cast<QWidget *>(m_nextButton), static_cast<QWidget *>(m_closeButton) })
        w->setFocusPolicy(Qt::NoFocus);

    auto *label = new QLabel(barText(findLabel), this);
    label->setBuddy(m_field);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_previousButton);
    layout->addWidget(m_nextButton);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_status);
    layout->addWidget(m_closeButton);

    m_findNextAction->setObjectName(u"findNextAction"_s);
    m_findNextAction->setShortcuts(QKeySequence::FindNext);
    m_findPreviousAction->setObjectName(u"findPreviousAction"_s);
    m_findPreviousAction->setShortcuts(QKeySequence::FindPrevious);
    // Added to the bar they work while it is shown; a window that adds them
    // to itself makes them work window-wide.
    addAction(m_findNextAction);
    addAction(m_findPreviousAction);
    connect(m_findNextAction, &QAction::triggered, this, &LogFindBar::findNext);
    connect(m_findPreviousAction, &QAction::triggered, this, &LogFindBar::findPrevious);
    connect(m_nextButton, &QToolButton::clicked, this, &LogFindBar::findNext);
    connect(m_previousButton, &QToolButton::clicked, this, &LogFindBar::findPrevious);
    connect(m_closeButton, &QToolButton::clicked, this, &LogFindBar::dismiss);
    // textEdited comes from the user's typing only; a setText() from code would leave the old
    // status standing.
    connect(m_field, &QLineEdit::textEdited, m_status, &QLabel::clear);
    connect(m_matchCase, &QCheckBox::toggled, m_status, &QLabel::clear);
    m_field->installEventFilter(this);
    // Every pane shows the log view's store: its changes make the status stale.
    if (KVE_LoggingScrollView *log = m_panes ? m_panes->logView() : nullptr) {
        const LogTextStore *store = log->textView()->textStorage();
        connect(store, &LogTextStore::entriesAppended, this, &LogFindBar::entriesArrived);
        connect(store, &LogTextStore::cleared, m_status, &QLabel::clear);
    }
    hide();
}

// Runs at every append, so the cheap tests come first: with an empty status there is nothing to go
// stale and the store is not searched.
void LogFindBar::entriesArrived(qsizetype first)
{
    // "Not found" no longer holds once a new line has the text.
    if (m_status->text().isEmpty() || m_field->text().isEmpty() || !m_panes || !m_panes->logView())
        return;
    const LogTextStore *store = m_panes->logView()->textView()->textStorage();
    const Qt::CaseSensitivity cs = m_matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A match may begin in the line before and run on into the new one.
    const qsizetype from = std::max<qsizetype>(0, store->entryStart(first) - m_field->text().size() + 1);
    // The search starts at the earliest place where a match can reach the new text. With a
    // 5-character text and a new entry at 100 it starts at 96, whose match would cover 96 to 100.
    // "Wrapped around" is left standing.
    if (m_status->text() == barText(notFoundText) && store->find(m_field->text(), from, cs) >= 0)
        m_status->clear();
}

void LogFindBar::activate()
{
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    // With the old text selected, typing replaces it, while Return searches for it again.
    m_field->selectAll();
}

void LogFindBar::findNext()
{
    find(false);
}

void LogFindBar::findPrevious()
{
    find(true);
}

// Buttons, shortcuts and the Return key all end here. The pane is asked for at each search because
// the focus may have moved to the other half of a split since the last one.
void LogFindBar::find(bool backwards)
{
    // A closed bar is opened first. If its field still holds text the same call goes on to search;
    // if it is empty, opening is all that happens. isHidden() is true only for an explicit hide,
    // so a bar whose window is not on screen yet does not count as closed.
    if (isHidden()) {
        activate();
        if (m_field->text().isEmpty())
            return;
    }
    KVE_LoggingScrollView *pane = m_panes ? m_panes->currentPane() : nullptr;
    if (!pane || m_field->text().isEmpty()) {
        m_status->clear();
        return;
    }
    switch (pane->findString(m_field->text(), m_matchCase->isChecked(), backwards)) {
    case KVE_LoggingScrollView::FindResult::NotFound: {
        m_status->setText(barText(notFoundText));
        // The last match must not look like a match of this text.
        LogTextView *text = pane->textView();
        // Only the length is dropped: the caret stays where the old selection began.
        text->setSelectedRange({ text->selectedRange().location, 0 });
        break;
    }
    case KVE_LoggingScrollView::FindResult::FoundAfterWrapping:
        m_status->setText(barText(wrappedText));
        break;
    case KVE_LoggingScrollView::FindResult::Found:
        m_status->clear();
        break;
    }
}

void LogFindBar::dismiss()
{
    // Must be read before hide(), since hiding a widget that holds the focus moves the focus
    // elsewhere. The close button takes no focus, so a click on it still finds the focus in the
    // field.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    m_status->clear();
    // When the focus was outside the bar it is left there, so closing the bar does not pull the
    // user away from another widget.
    if (KVE_LoggingScrollView *pane = m_panes ? m_panes->currentPane() : nullptr; pane && hadFocus)
        pane->textView()->setFocus(Qt::OtherFocusReason);
}

bool LogFindBar::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the keys before the field does. Returning true swallows Return and Escape,
    // so they neither reach the field nor travel on to a parent, such as a dialog that would press
    // its default button or close. Other keys pass on to the field.
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            find(key->modifiers() & Qt::ShiftModifier);
            return true;
        case Qt::Key_Escape:
            dismiss();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
