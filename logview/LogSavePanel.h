// SPDX-License-Identifier: MIT
#pragma once

#include <QFileDialog>
#include <QPointer>

class QLabel;
class QMessageBox;

// The log's save panel. The name gets the format's extension inside the panel,
// before anything is asked: a name that already ends in it (in any case) keeps
// it, any other gets it appended ("report.rtf" becomes "report.rtf.txt"). An
// existing file at that final name is replaced only once the user has agreed.
class LogSavePanel : public QFileDialog
{
    Q_OBJECT

public:
    explicit LogSavePanel(QWidget *parent = nullptr);

    // The extension the saved name must end in, without the dot. The panel
    // shows no filter of its own: the caller offers the choice of format.
    QString requiredExtension() const { return m_extension; }
    void setRequiredExtension(const QString &extension);
    // The line that heads the panel ("Save Log As:").
    QString message() const;
    void setMessage(const QString &message);

    // The path to write, with its extension settled; empty until accepted.
    QString chosenPath() const { return m_chosenPath; }

    // The question asked before an existing file is replaced, while it is
    // open (nullptr otherwise). Window-modal on the panel, opened without
    // waiting, so that a caller (a test) can answer it.
    QMessageBox *replaceQuestion() const { return m_replaceQuestion; }

    // path with extension appended unless it already ends in ".extension",
    // compared without regard to case.
    static QString settledPath(const QString &path, const QString &extension);

public Q_SLOTS:
    void accept() override;

private:
    void askToReplace(const QString &path);
    void acceptPath(const QString &path);

    QLabel *m_message = nullptr;
    QString m_extension;
    QString m_chosenPath;
    QPointer<QMessageBox> m_replaceQuestion;
};
