// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// Writing a saved log: the content goes to a temporary file beside the target
// that then replaces it, so a reader never sees a partly written file and a
// failed save leaves an existing file as it was.
namespace LogFile {

// The two saved formats, by the index of the save panel's format pop-up.
enum class Format { PlainText = 0, RichText = 1 };

// "txt" or "rtf".
QString extension(Format format);

// Writes data to path atomically. On failure returns false and, when error is
// given, the reason.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);

// The log's exact characters as UTF-8, no byte-order mark.
inline QByteArray plainTextData(const QString &text) { return text.toUtf8(); }

} // namespace LogFile
