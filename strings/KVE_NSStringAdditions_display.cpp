// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "StringSupport_p.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRectF>

#include <limits>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

using detail::CharacterSet;

// Removes one character at the start or end, never half a surrogate pair.
void removeAtCut(QString &s, bool head)
{
    if (head) {
        s.remove(0, CharacterSet::codePointLength(s, 0));
    } else {
        const qsizetype n = s.size();
        s.chop(n >= 2 && s.at(n - 1).isLowSurrogate() && s.at(n - 2).isHighSurrogate() ? 2 : 1);
    }
}

// The components as pathComponents gives them: a leading "/" component for an
// absolute path, empty components dropped, a trailing "/" component for a
// trailing separator.
QStringList pathComponents(const QString &path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(u"/"_s);
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        components.append(part.toString());
    if (path.size() > 1 && path.endsWith(u'/') && components.size() > 1)
        components.append(u"/"_s);
    return components;
}

} // namespace

qreal drawnWidth(const QString &string, const TextAttributes &attributes)
{
    return QFontMetricsF(attributes.font).horizontalAdvance(string);
}

QString ellipsis()
{
    static const QString text(QChar(0x2026));
    return text;
}

QString wrapToLength(const QString &receiver, quint64 length)
{
    if (length < 2 || quint64(receiver.size()) <= length)
        return receiver;
    const qsizetype lineLength = qsizetype(length);
    QStringList wrapped;
    for (QString paragraph : paragraphs(receiver)) {
        QStringList lines;
        while (paragraph.size() > lineLength) {
            qsizetype cut = lineLength - 1;
            for (qsizetype k = lineLength - 1; k >= 1; --k) {
                if (paragraph.at(k) == u' ' || paragraph.at(k) == u'-') {
                    cut = k;
                    break;
                }
            }
            lines.append(paragraph.left(cut));
            paragraph = deprefix(paragraph.mid(cut), u" "_s);
        }
        lines.append(paragraph);
        wrapped.append(lines.join(u'\n'));
    }
    return wrapped.join(u'\n');
}

QString truncateStringToMaxCharacters(const QString &receiver, quint64 maxCharacters)
{
    if (receiver.isEmpty() || quint64(receiver.size()) <= maxCharacters)
        return receiver;
    return detail::present(trimFromEnd(receiver.left(qsizetype(maxCharacters)), {u" "_s})) + ellipsis();
}

QString truncateString(const QString &receiver, qreal width, const TextAttributes &attributes, bool truncateHead,
                       const WidthMeasurer &measure)
{
    const WidthMeasurer &widthOf = measure ? measure : WidthMeasurer(drawnWidth);
    if (receiver.isEmpty() || widthOf(receiver, attributes) <= width || receiver.size() < 3)
        return receiver;
    const QString mark = ellipsis();
    const qreal room = width - widthOf(mark, attributes);
    const CharacterSet &whitespace = CharacterSet::whitespaceAndNewline();
    QString s = receiver;
    while (!s.isEmpty() && widthOf(s, attributes) > room) {
        removeAtCut(s, truncateHead);
        while (!s.isEmpty() && whitespace.contains(truncateHead ? s.front().unicode() : s.back().unicode()))
            removeAtCut(s, truncateHead);
    }
    return truncateHead ? mark + s : s + mark;
}

QString truncateString(const QString &receiver, qreal width, const TextAttributes &attributes, bool truncateHead)
{
    return truncateString(receiver, width, attributes, truncateHead, drawnWidth);
}

QString truncateString(const QString &receiver, qreal width, const TextAttributes &attributes)
{
    return truncateString(receiver, width, attributes, false, drawnWidth);
}

QString truncatePathString(const QString &receiver, qreal width, const TextAttributes &attributes,
                           const WidthMeasurer &measure)
{
    const WidthMeasurer &widthOf = measure ? measure : WidthMeasurer(drawnWidth);
    if (receiver.isEmpty())
        return receiver;
    qreal estimate = widthOf(receiver, attributes);
    if (estimate <= width)
        return receiver;
    const QString mark = ellipsis();
    const qreal markWidth = widthOf(mark, attributes);
    QStringList components = pathComponents(receiver);
    // The estimate counts no separators: it only has to tell when to stop.
    const auto collapseMiddle = [&] {
        const qsizetype i = components.size() / 2;
        estimate -= widthOf(components.at(i), attributes) - markWidth;
        components[i] = mark;
    };
    if (components.size() >= 3) {
        collapseMiddle();
        while (components.size() >= 4 && estimate > width) {
            components.removeAt(components.size() / 2);
            collapseMiddle();
        }
        if (components.size() == 3 && estimate > width) {
            components.removeAt(1);
            components.removeAt(0);
        }
    }
    const QString joined = snr(components.join(u'/'), u"//"_s, u"/"_s);
    return truncateString(joined, width, attributes, false, widthOf);
}

QString truncatePathString(const QString &receiver, qreal width, const TextAttributes &attributes)
{
    return truncatePathString(receiver, width, attributes, drawnWidth);
}

QSizeF sizeWithWidth(const QString &receiver, qreal width, const QFont &font)
{
    if (receiver.isNull())
        return QSizeF(0, 0);
    const QRectF bounds(0, 0, width, std::numeric_limits<float>::max());
    const qreal height = QFontMetricsF(font).boundingRect(bounds, Qt::TextWordWrap, receiver).height();
    return QSizeF(width, height);
}

AttributedString hoverAttributedStringOfSize(const QString &receiver, qreal size)
{
    if (receiver.isNull())
        return {};
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (size > 0)
        font.setPointSizeF(size);
    font.setBold(true);
    TextAttributes attributes;
    attributes.font = font;
    attributes.foregroundColor = QColor(Qt::white);
    attributes.alignment = Qt::AlignHCenter;
    attributes.wrapMode = QTextOption::WordWrap;
    attributes.shadow = TextShadow{QPointF(0, -1.0), 3.0, QColor(Qt::black)};
    return {receiver, attributes};
}

} // namespace KVE_NSStringAdditions
