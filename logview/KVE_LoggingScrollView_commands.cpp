// SPDX-License-Identifier: MIT
// Clearing, saving and splitting the log.
#include "KVE_LoggingScrollView.h"

#include "Bundle.h"
#include "KVE_SplitViewController.h"
#include "LogButton.h"
#include "LogFile.h"
#include "LogSavePanel.h"
#include "LogViewText_p.h"
#include "RtfWriter.h"
#include "SystemLog.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Carries out the log view's commands: clearing, saving, splitting, copying and finding. Saving
// runs in stages: save() opens a panel with a format pop-up and returns, selectFileFormat() passes
// the matching extension to the panel, and finishSave() writes the text store once the panel
// closes, with showSaveFailure() reporting errors. Clearing and splitting go through the shared
// split view controller, since a log may be shown in two panes. The index in the pop-up doubles as
// the LogFile::Format value, so the order of its items matters.
constexpr int accessoryWidth = 291;
constexpr int accessoryHeight = 34;

constexpr char fileFormatLabel[] = "File Format:";
constexpr char plainTextItem[] = "Plain Text (TXT)";
constexpr char richTextItem[] = "Rich Text Format (RTF)";
constexpr char saveMessage[] = "Save Log As:";
constexpr char saveTitle[] = "Save Log";
constexpr char defaultNameFormat[] = "%@ Log";
constexpr char saveFailedFormat[] = "The log could not be saved as \"%@\".";

constexpr char allowedFileTypesProperty[] = "allowedFileTypes";
constexpr char tagProperty[] = "tag";

QString panelText(const char *key)
{
    return LogViewText::lookup(UiText::global, key);
}

QString splitToolTip(bool isSplit)
{
    return LogViewText::lookup(UiText::ui, isSplit ? LogViewText::unsplitToolTip : LogViewText::splitToolTip);
}

// Searches all descendants, as the pop-up sits inside the accessory widget. A combo box without
// the property reads as tag 0, so a tag of 0 could not single one out.
QComboBox *popUpWithTag(QWidget *root, int tag)
{
    if (!root)
        return nullptr;
    const auto popUps = root->findChildren<QComboBox *>();
    for (QComboBox *popUp : popUps) {
        if (popUp->property(tagProperty).toInt() == tag)
            return popUp;
    }
    return nullptr;
}

// Where a saved log belongs when no folder was remembered: the user's
// documents (not wherever the program was started from).
QString defaultSaveDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Starts with the object itself and climbs its parents: from the pop-up through the accessory to
// the panel. Null when no panel is among them.
LogSavePanel *panelHolding(QObject *object)
{
    for (; object; object = object->parent()) {
        if (auto *panel = qobject_cast<LogSavePanel *>(object))
            return panel;
    }
    return nullptr;
}

} // namespace

void KVE_LoggingScrollView::clear(QObject *)
{
    // A split log, wherever it is, is cleared in both panes instead.
    if (KVE_SplitViewController::sharedSplitViewController()->clear())
        return;
    // Kept aside a while, so that a slip of the mouse can be undone.
    m_textView->textStorage()->clearRestorably();
    scrollToBeginning();
}

bool KVE_LoggingScrollView::canUndoClear() const
{
    return m_textView->textStorage()->canRestoreCleared();
}

bool KVE_LoggingScrollView::undoClear()
{
    if (!m_textView->textStorage()->restoreCleared())
        return false;
    scrollToEnd();
    return true;
}

// Clears the whole log, not just the selected text.
void KVE_LoggingScrollView::deleteAction(QObject *sender)
{
    clear(sender);
}

void KVE_LoggingScrollView::saveDocument(QObject *sender)
{
    save(sender);
}

LogSavePanel *KVE_LoggingScrollView::savePanel() const
{
    return m_savePanel;
}

std::optional<QString> KVE_LoggingScrollView::lastDirectory() const
{
    return std::nullopt;
}

void KVE_LoggingScrollView::save(QObject *)
{
    auto *panel = new LogSavePanel(window());
    panel->setWindowModality(Qt::WindowModal);

    auto *accessory = new QWidget(panel);
    accessory->setFixedSize(accessoryWidth, accessoryHeight);
    auto *label = new QLabel(accessory);
    label->resize(accessoryWidth, accessoryHeight);
    QFont labelFont = QApplication::font();
    labelFont.setPointSizeF(13);
    label->setFont(labelFont);
    label->setFrameShape(QFrame::NoFrame);
    label->setAutoFillBackground(false);
    label->setText(panelText(fileFormatLabel));
    label->adjustSize();
    const int r = int(std::lround(float(accessoryHeight - label->height()) * 0.5f));
    label->move(9, 1 + r);

    auto *popUp = new QComboBox(accessory);
    popUp->setGeometry(label->width() + 17, 4, accessoryWidth - label->width() - 25, 26);
    popUp->setProperty(tagProperty, formatPopUpTag);
    popUp->setEditable(false);
    popUp->addItem(panelText(plainTextItem));
    popUp->addItem(panelText(richTextItem));
    connect(popUp, &QComboBox::currentIndexChanged, this, [this, popUp] { selectFileFormat(popUp); });

    // The dialog's grid gets one more row, across all columns, for the choice of format.
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
    // The message heads the panel; the window has a plain title (the desktop
    // adds the application's name to it).
    panel->setMessage(panelText(saveMessage));
    panel->setWindowTitle(panelText(saveTitle));

    if (const std::optional<QString> directory = lastDirectory())
        panel->setDirectoryUrl(QUrl(*directory));
    else
        panel->setDirectory(defaultSaveDirectory());
    selectFileFormat(popUp);

    const QString bundleName = Bundle::infoValue(u"CFBundleName"_s).toString();
    panel->selectFile(LogViewText::withArgument(panelText(defaultNameFormat), bundleName).trimmed());

    m_savePanel = panel;
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        finishSave(panel, result);
        panel->deleteLater();
    });
    panel->open();
}

// Index -1, for no current item, and anything else outside 0 and 1 is ignored before the cast to
// Format. A pop-up outside a save panel has no effect.
void KVE_LoggingScrollView::selectFileFormat(QComboBox *sender)
{
    if (!sender)
        return;
    const int index = sender->currentIndex();
    if (index != 0 && index != 1)
        return;
    const QString extension = LogFile::extension(LogFile::Format(index));
    if (LogSavePanel *panel = panelHolding(sender)) {
        panel->setProperty(allowedFileTypesProperty, QStringList{extension});
        panel->setRequiredExtension(extension);
    }
}

// Cancelling, an empty path or an unknown format ends the save silently; only a failed write is
// reported, in the system log and to the user.
void KVE_LoggingScrollView::finishSave(LogSavePanel *panel, int result)
{
    if (result != QDialog::Accepted)
        return;
    // The panel has settled the extension and asked before replacing a file.
    const QString path = panel->chosenPath();
    const QComboBox *popUp = popUpWithTag(panel, formatPopUpTag);
    if (path.isEmpty() || !popUp)
        return;
    const int index = popUp->currentIndex();
    if (index != 0 && index != 1)
        return;

    // The store as it is now: entries logged while the panel was open are saved too.
    const LogTextStore *store = m_textView->textStorage();
    QString error;
    const bool saved = index == 1 ? LogFile::writeRichText(path, *store, &error)
                                  : LogFile::writePlainText(path, *store, &error);
    if (!saved) {
        SystemLog::write(u"The log could not be saved to %1: %2"_s.arg(path, error));
        showSaveFailure(path, error);
    }
}

void KVE_LoggingScrollView::showSaveFailure(const QString &path, const QString &reason)
{
    // A failed save must not pass unnoticed: the user believes the log is kept.
    if (m_saveFailureAlert)
        m_saveFailureAlert->close();
    auto *alert = new QMessageBox(window());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowModality(Qt::WindowModal);
    alert->setWindowTitle(panelText(saveTitle));
    // File names and reasons are shown as they are, never read as markup.
    alert->setTextFormat(Qt::PlainText);
    alert->setText(LogViewText::withArgument(panelText(saveFailedFormat), QFileInfo(path).fileName()));
    alert->setInformativeText(reason);
    if (auto *label = alert->findChild<QLabel *>(u"qt_msgbox_informativelabel"_s))
        label->setTextFormat(Qt::PlainText);
    alert->setDetailedText(path);
    alert->setStandardButtons(QMessageBox::Ok);
    m_saveFailureAlert = alert;
    alert->open();
}

void KVE_LoggingScrollView::split(QObject *)
{
    KVE_SplitViewController *controller = KVE_SplitViewController::sharedSplitViewController();
    controller->toggleSplitView(this);
    // Only this view's button: the other pane's stays as it is.
    if (m_splitButton) {
        m_splitButton->setToolTip(splitToolTip(controller->isSplit()));
        m_splitButton->setAccessibleName(m_splitButton->toolTip());
    }
}

void KVE_LoggingScrollView::copy(QObject *)
{
    m_textView->copy();
}

void KVE_LoggingScrollView::selectAll(QObject *)
{
    m_textView->selectAll();
}

KVE_LoggingScrollView::FindResult KVE_LoggingScrollView::findString(const QString &text, bool caseSensitive,
                                                                    bool backwards)
{
    const LogTextStore *store = m_textView->textStorage();
    if (text.isEmpty() || text.size() > store->length())
        return FindResult::NotFound;
    const LogTextRange selected = m_textView->selectedRange();
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Up to the end (or the start), then round from the other end to where
    // the search began: each position is looked at once.
    bool wrapped = false;
    qsizetype at = -1;
    if (backwards) {
        if (selected.location > 0)
            at = store->find(text, selected.location - 1, cs, LogTextStore::FindBackward);
        if (at < 0) {
            wrapped = true;
            at = store->find(text, store->length(), cs, LogTextStore::FindBackward, selected.location);
        }
    } else {
        const qsizetype from = selected.location + selected.length;
        at = store->find(text, from, cs);
        if (at < 0) {
            wrapped = true;
            at = store->find(text, 0, cs, {}, from);
        }
    }
    if (at < 0)
        return FindResult::NotFound;
    m_textView->setSelectedRange({at, text.size()});
    return wrapped ? FindResult::FoundAfterWrapping : FindResult::Found;
}
