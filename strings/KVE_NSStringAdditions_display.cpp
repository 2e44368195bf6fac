// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "StringSupport_p.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QRectF>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

using detail::CharacterSet;

// True when a cut before index i would split a surrogate pair.
bool splitsPair(QStringView s, qsizetype i)
{
    return i > 0 && i < s.size() && s[i - 1].isHighSurrogate() && s[i].isLowSurrogate();
}

// A cut at i, moved before the pair it would split.
qsizetype cutBeforePair(QStringView s, qsizetype i)
{
    return splitsPair(s, i) ? i - 1 : i;
}

// The strings that truncateString steps through, as (start, length) within
// the receiver: the receiver itself, then after each step one character (a
// surrogate pair whole) less at the cut end and any whitespace left there,
// down to the empty string. A shorter piece is drawn no wider (shaping that
// joins letters, as Arabic does, is the rare exception), so the first that
// fits can be found by bisection, without drawing the others.
std::vector<std::pair<qsizetype, qsizetype>> truncationSteps(QStringView s, bool head)
{
    const CharacterSet &whitespace = CharacterSet::whitespaceAndNewline();
    std::vector<std::pair<qsizetype, qsizetype>> steps;
    qsizetype start = 0;
    qsizetype end = s.size();
    steps.emplace_back(start, end);
    const auto removeOne = [&] {
        if (head)
            start += CharacterSet::codePointLength(s, start);
        else
            end -= (end - start >= 2 && splitsPair(s, end - 1)) ? 2 : 1;
    };
    while (start < end) {
        removeOne();
        while (start < end && whitespace.contains(head ? s[start].unicode() : s[end - 1].unicode()))
            removeOne();
        steps.emplace_back(start, end - start);
    }
    return steps;
}

// The components as pathComponents gives them: a leading "/" component for an
// absolute path, empty components dropped. trailingSeparator tells whether a
// trailing "/" component would follow (a folder path ending in "/").
QStringList pathComponents(const QString &path, bool *trailingSeparator)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(u"/"_s);
    for (const QStringView part : QStringView(path).split(u'/', Qt::SkipEmptyParts))
        components.append(part.toString());
    *trailingSeparator = path.size() > 1 && path.endsWith(u'/') && components.size() > 1;
    return components;
}

} // namespace

qreal drawnWidth(const QString &string, const TextAttributes &attributes)
{
    const QFontMetricsF metrics(attributes.font);
    const CharacterSet &lineBreaks = CharacterSet::newline();
    const auto isBreak = [&](QChar c) { return lineBreaks.contains(c.unicode()); };
    if (std::none_of(string.cbegin(), string.cend(), isBreak))
        return metrics.horizontalAdvance(string);
    // Lines are drawn one below the other: the widest decides.
    qreal widest = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= string.size(); ++i) {
        if (i == string.size() || isBreak(string[i])) {
            if (i > start)
                widest = std::max(widest, metrics.horizontalAdvance(string.mid(start, i - start)));
            start = i + 1;
        }
    }
    return widest;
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
            // Never half a pair: the cut moves before it, or after it when the
            // line would be empty, so that every line makes progress.
            if (splitsPair(paragraph, cut))
                cut = cut > 1 ? cut - 1 : cut + 1;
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
    const qsizetype cut = cutBeforePair(receiver, qsizetype(maxCharacters));
    return detail::present(trimFromEnd(receiver.left(cut), {u" "_s})) + ellipsis();
}

QString truncateString(const QString &receiver, qreal width, const TextAttributes &attributes, bool truncateHead,
                       const WidthMeasurer &measure)
{
    const WidthMeasurer &widthOf = measure ? measure : WidthMeasurer(drawnWidth);
    if (receiver.isEmpty() || widthOf(receiver, attributes) <= width || receiver.size() < 3)
        return receiver;
    const QString mark = ellipsis();
    const qreal room = width - widthOf(mark, attributes);
    // The first step whose text is empty or fits in the room. The receiver
    // itself (step 0) is wider than the whole width, so the search starts
    // after it; the empty last step always qualifies.
    const auto steps = truncationSteps(receiver, truncateHead);
    const auto text = [&](size_t step) { return receiver.mid(steps[step].first, steps[step].second); };
    size_t low = 1;
    size_t high = steps.size() - 1;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (widthOf(text(middle), attributes) <= room)
            high = middle;
        else
            low = middle + 1;
    }
    const QString s = detail::present(text(low));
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
    // A folder path's trailing "/" stays out of the collapsing, so that its
    // last named component is the one kept, and comes back at the end.
    bool trailingSeparator = false;
    QStringList components = pathComponents(receiver, &trailingSeparator);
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
    QString joined = snr(components.join(u'/'), u"//"_s, u"/"_s);
    if (trailingSeparator)
        joined += u'/';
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
    // Words wider than the width break where they must, as the platform's
    // word wrapping does (TextWrapAnywhere: WrapAtWordBoundaryOrAnywhere).
    const int flags = Qt::TextWordWrap | Qt::TextWrapAnywhere;
    const qreal height = QFontMetricsF(font).boundingRect(bounds, flags, receiver).height();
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
    attributes.wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    // One unit below the text: the platform's offset -1 is in its upward y axis.
    attributes.shadow = TextShadow{QPointF(0, 1.0), 3.0, QColor(Qt::black)};
    return {receiver, attributes};
}

} // namespace KVE_NSStringAdditions
