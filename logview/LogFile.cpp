// SPDX-License-Identifier: MIT
#include "LogFile.h"

#include "LogTextStore.h"
#include "RtfWriter.h"
#include "SaveFile.h"

#include <QList>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace LogFile {

namespace {

    // Latin-1 is UTF-8 below 0x80; above, each unit takes two bytes.
    void appendUtf8(QByteArray &out, QLatin1StringView text)
    {
        const qsizetype start = out.size();
        // Makes room for the worst case, two bytes a character, so the loop can write through a
        // bare pointer. The truncate() below cuts off what wasn't used, and bytes already in the
        // buffer stay.
        out.resize(start + 2 * text.size());
        char *to = out.data() + start;
        for (const char c : text) {
            const auto u = uchar(c);
            if (u < 0x80) {
                *to++ = char(u);
            } else {
                *to++ = char(0xC0 | (u >> 6));
                *to++ = char(0x80 | (u & 0x3F));
            }
        }
        out.truncate(to - out.constData());
    }

} // namespace

QString extension(Format format)
{
    return format == Format::RichText ? u"rtf"_s : u"txt"_s;
}

bool write(const QString &path, const QByteArray &data, QString *error)
{
    return SaveFile::write(path, data, error);
}

bool writeStreamed(const QString &path, const std::function<bool(QIODevice &)> &produce, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The reason comes from the device, so a produce that gives up without a device error leaves
    // no specific message. Cancelling keeps the target from being replaced.
    if (!produce(file)) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return SaveFile::commit(file, error);
}

bool writePlainText(const QString &path, const LogTextStore &store, QString *error)
{
    return writeStreamed(
        path,
        [&store](QIODevice &out) {
            bool ok = true;
            // Declared outside the callback so that its memory can serve one piece after another.
            QByteArray bytes;
            // A piece is at most one chunk of the store: a few hundred kilobytes.
            store.forEachPiece(0, store.length(), [&](const LogTextPiece &piece) {
                bytes.clear();
                if (piece.isLatin1())
                    appendUtf8(bytes, piece.latin1View());
                else
                    bytes = piece.utf16View().toUtf8();
                // A short write counts as a failure just as -1 does, and the result is handed on
                // so that the save is given up.
                ok = out.write(bytes) == bytes.size();
                return ok;
            });
            return ok;
        },
        error);
}

bool writeRichText(const QString &path, const LogTextStore &store, QString *error)
{
    return writeStreamed(
        path,
        [&store](QIODevice &out) {
            QList<QFont> fonts;
            QList<QColor> backgrounds;
            // Fonts and backgrounds are collected in look order, because a run names its look by
            // index and beginRun() gets that same index.
            for (qsizetype look = 0; look < store.lookCount(); ++look) {
                fonts.append(store.lookFont(look));
                backgrounds.append(store.lookBackground(look));
            }
            RtfWriter::Stream stream(out, fonts, backgrounds);
            store.forEachRun([&](qsizetype position, qsizetype length, qsizetype look) {
                stream.beginRun(look);
                store.forEachPiece(position, length, [&stream](const LogTextPiece &piece) {
                    if (piece.isLatin1())
                        stream.text(piece.latin1View());
                    else
                        stream.text(piece.utf16View());
                    return true;
                });
                stream.endRun();
                return true;
            });
            // Both callbacks return true throughout, so finish() alone decides whether the file is
            // committed.
            return stream.finish();
        },
        error);
}

} // namespace LogFile
