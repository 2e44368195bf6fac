// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class LogTextStore;
class QIODevice;

// Writing a saved log: the content goes to a temporary file beside the target
// that then replaces it (SaveFile::commit), so a reader never sees a partly
// written file and a failed save leaves an existing file as it was.
namespace LogFile {

// The two saved formats, by the index of the save panel's format pop-up.
enum class Format { PlainText = 0, RichText = 1 };

// "txt" or "rtf".
QString extension(Format format);

// Writes data to path atomically. On failure returns false and, when error is
// given, the reason.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);

// Writes to path atomically what produce writes to the device it is handed;
// produce returns false to give up (the old file stays).
bool writeStreamed(const QString &path, const std::function<bool(QIODevice &)> &produce, QString *error = nullptr);

// The log's exact characters as UTF-8, no byte-order mark.
inline QByteArray plainTextData(const QString &text)
{
    return text.toUtf8();
}

// The whole store as TXT (its characters in UTF-8) or as RTF (as
// RtfWriter::rtfFromText() of its text and runs), written piece by piece:
// a save holds about a megabyte beyond the log, whatever the log's size.
bool writePlainText(const QString &path, const LogTextStore &store, QString *error = nullptr);
bool writeRichText(const QString &path, const LogTextStore &store, QString *error = nullptr);

} // namespace LogFile
