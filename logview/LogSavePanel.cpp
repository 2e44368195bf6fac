// SPDX-License-Identifier: MIT
#include "LogSavePanel.h"

#include "LogViewText_p.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

constexpr char replaceQuestionFormat[] = "\u201c%@\u201d already exists. Do you want to replace it?";
constexpr char replaceInformation[] = "Replacing it overwrites its contents.";
constexpr char replaceButton[] = "Replace";
constexpr char cancelButton[] = "Cancel";

QString panelText(const char *key)
{
    return LogViewText::lookup(UiText::global, key);
}

} // namespace

LogSavePanel::LogSavePanel(QWidget *parent)
    : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The panel asks itself, about the name with its extension settled.
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    // One chooser of the type: the caller's format pop-up. The dialog's own
    // filter row would offer a second one, saying less.
    for (const char *name : { "fileTypeCombo", "fileTypeLabel" }) {
        if (auto *widget = findChild<QWidget *>(QString::fromLatin1(name)))
            widget->setVisible(false);
    }
}

QString LogSavePanel::message() const
{
    return m_message ? m_message->text() : QString();
}

void LogSavePanel::setMessage(const QString &message)
{
    if (!m_message) {
        auto *grid = qobject_cast<QGridLayout *>(layout());
        if (!grid)
            return;
        m_message = new QLabel(this);
        m_message->setObjectName(u"saveMessageLabel"_s);
        m_message->setTextFormat(Qt::PlainText);
        // A row of its own above the dialog's: its items move down by one.
        struct Place
        {
            QLayoutItem *item;
            int row, column, rowSpan, columnSpan;
        };
        QList<Place> places;
        while (grid->count() > 0) {
            Place place {};
            grid->getItemPosition(0, &place.row, &place.column, &place.rowSpan, &place.columnSpan);
            place.item = grid->takeAt(0);
            places.append(place);
        }
        for (const Place &place : places)
            grid->addItem(place.item, place.row + 1, place.column, place.rowSpan, place.columnSpan);
        grid->addWidget(m_message, 0, 0, 1, std::max(1, grid->columnCount()));
    }
    m_message->setText(message);
}

void LogSavePanel::setRequiredExtension(const QString &extension)
{
    m_extension = extension;
    setNameFilter(u"*."_s + extension);
    setDefaultSuffix(extension);
}

QString LogSavePanel::settledPath(const QString &path, const QString &extension)
{
    if (extension.isEmpty() || path.endsWith(u'.' + extension, Qt::CaseInsensitive))
        return path;
    return path + u'.' + extension;
}

void LogSavePanel::accept()
{
    const QString typed = selectedFiles().value(0);
    // An empty name, or a folder to go into: the file dialog's own handling.
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
        QFileDialog::accept();
        return;
    }
    const QString path = settledPath(typed, m_extension);
    const QFileInfo info(path);
    if (info.isDir()) {
        // "logs" typed where a folder "logs.txt" exists: go into it.
        selectFile(info.fileName());
        QFileDialog::accept();
        return;
    }
    if (info.exists() || info.isSymLink())
        askToReplace(path);
    else
        acceptPath(path);
}

void LogSavePanel::askToReplace(const QString &path)
{
    if (m_replaceQuestion)
        m_replaceQuestion->close();
    auto *question = new QMessageBox(this);
    question->setAttribute(Qt::WA_DeleteOnClose);
    question->setIcon(QMessageBox::Warning);
    question->setWindowModality(Qt::WindowModal);
    question->setTextFormat(Qt::PlainText);
    question->setText(LogViewText::withArgument(panelText(replaceQuestionFormat), QFileInfo(path).fileName()));
    question->setInformativeText(panelText(replaceInformation));
    QPushButton *replace = question->addButton(panelText(replaceButton), QMessageBox::AcceptRole);
    QPushButton *cancel = question->addButton(panelText(cancelButton), QMessageBox::RejectRole);
    // Replacing is never the default: Return must not destroy a file.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    connect(question, &QMessageBox::buttonClicked, this, [this, replace, path](QAbstractButton *button) {
        if (button == replace)
            acceptPath(path);
    });
    m_replaceQuestion = question;
    question->open();
}

void LogSavePanel::acceptPath(const QString &path)
{
    m_chosenPath = path;
    // Past the file dialog's own checks, which asked about the name as typed.
    QDialog::accept();
}
