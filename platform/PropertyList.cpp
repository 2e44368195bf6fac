// SPDX-License-Identifier: MIT
#include "PropertyList.h"

#include <QFile>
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReadResult result;
        result.error = u"cannot read %1: %2"_s.arg(path, file.errorString());
        return result;
    }
    return read(file.readAll());
}

} // namespace PropertyList
