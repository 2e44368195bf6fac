// SPDX-License-Identifier: MIT
#include "PropertyList.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

using namespace Qt::StringLiterals;

namespace PropertyList {

namespace {

bool isXmlStart(QStringView text)
{
    while (!text.isEmpty() && text.front().isSpace())
        text = text.mid(1);
    return text.startsWith(u"<?xml") || text.startsWith(u"<!") || text.startsWith(u"<plist");
}

bool looksLikeXml(const QByteArray &data)
{
    // Enough bytes to see past a BOM, some white space and the first tag.
    const QByteArray head = data.left(256);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
        auto decoder = QStringDecoder(head.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE);
        const QString text = decoder.decode(head.mid(2));
        return isXmlStart(text);
    }
    const QByteArray body = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
    return isXmlStart(QString::fromLatin1(body));
}

} // namespace

ReadResult read(const QByteArray &data)
{
    if (data.startsWith("bplist"))
        return readBinary(data);
    if (looksLikeXml(data))
        return readXml(data);
    return readOpenStep(data);
}

ReadResult readFile(const QString &path)
{
    ReadResult result;
    // A FIFO or a device at the path would block or never end: only regular
    // files are read, and none larger than any real property list.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        result.error = u"cannot read %1: not a regular file"_s.arg(path);
        return result;
    }
    if (info.size() > maxFileSize) {
        result.error = u"cannot read %1: larger than %2 bytes"_s.arg(path).arg(maxFileSize);
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = u"cannot read %1: %2"_s.arg(path, file.errorString());
        return result;
    }
    const QByteArray data = file.read(maxFileSize + 1);
    if (data.size() > maxFileSize) {
        result.error = u"cannot read %1: larger than %2 bytes"_s.arg(path).arg(maxFileSize);
        return result;
    }
    return read(data);
}

} // namespace PropertyList
