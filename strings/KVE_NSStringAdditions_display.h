// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextOption>

#include <functional>
#include <optional>

// Display fitting: wrapping, shortening to a count or a drawn width, and the
// hover label style. Common rules as in the core helpers (a null QString is a
// missing receiver and gives a null string; "unchanged" means the receiver
// itself). Widths are in the font's device-independent units.
namespace KVE_NSStringAdditions {

struct TextShadow
{
    QPointF offset;
    qreal blurRadius = 0;
    QColor color;
    friend bool operator==(const TextShadow &, const TextShadow &) = default;
};

// The text attributes that decide how a string is drawn. Invalid colours and
// an absent shadow mean the defaults.
struct TextAttributes
{
    QFont font;
    QColor foregroundColor;
    QColor backgroundColor;
    // Paragraph style.
    Qt::Alignment alignment = Qt::AlignLeft;
    // The platform's word wrapping: at word boundaries, inside a word that is
    // wider than the line.
    QTextOption::WrapMode wrapMode = QTextOption::WrapAtWordBoundaryOrAnywhere;
    std::optional<TextShadow> shadow;
    friend bool operator==(const TextAttributes &, const TextAttributes &) = default;
};

// A string with one set of attributes over its whole length.
struct AttributedString
{
    QString string;
    TextAttributes attributes;
    friend bool operator==(const AttributedString &, const AttributedString &) = default;
};

// Gives the drawn width of a string with the attributes.
using WidthMeasurer = std::function<qreal(const QString &, const TextAttributes &)>;

// The drawn width: QFontMetricsF::horizontalAdvance with the font; of a text
// of several lines (any line break of paragraphs()), that of its widest line.
// Needs a QGuiApplication.
qreal drawnWidth(const QString &string, const TextAttributes &attributes);

// The ellipsis the truncations append: U+2026.
QString ellipsis();

// Wraps every paragraph to lines of at most length units: a long paragraph is
// cut before the last space or hyphen among its first length units (after
// index 0), else at length - 1; a space at the cut is dropped, a hyphen begins
// the next line. A cut that would split a surrogate pair moves before it, or
// after it when that would leave the line empty (so a line may then hold
// length units). Lines and paragraphs are joined with "\n". A receiver of at
// most length units is unchanged, line breaks included. A length below 2
// cannot make progress and leaves the receiver unchanged.
QString wrapToLength(const QString &receiver, quint64 length);

// The first maxCharacters units without trailing spaces, plus the ellipsis
// (so one unit longer than the maximum); a cut inside a surrogate pair moves
// before it. Blank or short enough: unchanged.
QString truncateStringToMaxCharacters(const QString &receiver, quint64 maxCharacters);

// Shortens the receiver until it and the ellipsis fit in width: characters go
// from the end (from the start when truncateHead), then any whitespace left at
// the cut, and the ellipsis takes their place. A surrogate pair goes as a
// whole. Unchanged when blank, when it fits, or when shorter than 3 units even
// if too wide. measure defaults to drawnWidth. The cut is found by bisection
// over the points where those steps stop, about log2(length) measurements;
// the result is that of the steps as long as a shorter piece is never wider.
QString truncateString(const QString &receiver, qreal width, const TextAttributes &attributes, bool truncateHead,
                       const WidthMeasurer &measure);
QString truncateString(const QString &receiver, qreal width, const TextAttributes &attributes, bool truncateHead);
QString truncateString(const QString &receiver, qreal width, const TextAttributes &attributes);

// Shortens a path by putting the ellipsis in place of its middle components,
// then, when even "first/…/last" is too wide, keeps only the last component;
// what is still too wide is cut at the end as by truncateString.
// "/Users/ann/Documents/Projects/Report.txt" can become "/Users/…/Report.txt",
// "/…/Report.txt", "Report.txt" or "Repor…". A folder path's trailing "/"
// stays after its last named component ("/Users/ann/Projects/" can become
// "Projects/" or "Proj…"). Blank or fitting: unchanged.
QString truncatePathString(const QString &receiver, qreal width, const TextAttributes &attributes,
                           const WidthMeasurer &measure);
QString truncatePathString(const QString &receiver, qreal width, const TextAttributes &attributes);

// The width given and the height the receiver takes in font when wrapped at
// that width (QFontMetricsF::boundingRect): at word boundaries, and inside a
// word wider than the width. Needs a QGuiApplication.
QSizeF sizeWithWidth(const QString &receiver, qreal width, const QFont &font);

// The receiver in the hover style: the bold system font of size points (the
// system size when size is not positive), white, centred, word-wrapped (inside
// long words too), with a black shadow one unit below the text (offset (0, 1)
// in Qt's downward y axis) and blurred by 3. Needs a QGuiApplication.
AttributedString hoverAttributedStringOfSize(const QString &receiver, qreal size);

} // namespace KVE_NSStringAdditions
