// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

// Atomic file writes that report a full disk. QSaveFile::commit() in Qt 6.4
// returns true even when the final flush of its write buffer failed (the
// disk was full, the file size limit was reached), and the target is then
// replaced by a short or empty file. Every atomic write of the project goes
// through commit() below, which checks that all bytes reached the file before
// the rename, and otherwise keeps the old file.
//
// The reasons given are the system's ("No space left on device", "File too
// large"), also when the disk filled up part way through a write, where Qt
// itself has none.
namespace SaveFile {

// Writes data to the open file. On failure cancels the write (the target
// stays as it was) and returns false with the reason in error, when given.
bool write(QSaveFile &file, QByteArrayView data, QString *error = nullptr);

// Flushes file, and commits it only when every byte written so far reached
// the file; otherwise cancels the write (the target stays as it was) and
// returns false with the reason in error, when given.
bool commit(QSaveFile &file, QString *error = nullptr);

// Writes data to path atomically through commit(). On failure returns false
// and, when error is given, the reason.
bool write(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace SaveFile
