// SPDX-License-Identifier: MIT
#include "LogLineLayout_p.h"

#include "LogTextStore.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>
#include <QWidget>

#include <cmath>

namespace {

// The most text shaped and broken into lines at once. Longer paragraphs are
// laid out in pieces, so that one huge line costs time in proportion to its
// length (the shaper and the line breaker are not linear in it); a piece
// ends after a space or at a character's end, and so does its last line.
constexpr qsizetype pieceUnits = 2048;
// Inside one huge grapheme cluster (marks on marks) the pieces are smaller:
// shaping a cluster costs the square of its length.
constexpr qsizetype clusterPieceUnits = 256;
// Laid-out entries kept, in UTF-16 units (plus a little per entry): far more
// than a screen shows.
constexpr qsizetype layoutCacheUnits = 256 * 1024;
// Without this share short entries would cost next to nothing and pile up without limit; with it
// at most 4096 empty entries fit.
constexpr qsizetype layoutOverheadUnits = 64;

bool isBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029;
}

// The entry's paragraphs as (start, length): the text between line breaks, a
// CRLF counting as one break. An entry's last break ends its last paragraph.
std::vector<std::pair<qsizetype, qsizetype>> paragraphsOf(QStringView text)
{
    // "ab\r\ncd\n" gives (0, 2) and (4, 2): the CRLF is skipped as one break and the final one
    // opens no further paragraph. "a\n\nb" keeps its empty middle paragraph as (2, 0).
    std::vector<std::pair<qsizetype, qsizetype>> paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!isBreak(c))
            continue;
        paragraphs.emplace_back(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Empty text still yields (0, 0), so that an entry has at least one line.
    if (start < text.size() || paragraphs.empty())
        paragraphs.emplace_back(start, text.size() - start);
    return paragraphs;
}

// Where the piece of paragraph that starts at from ends.
qsizetype pieceEnd(QStringView paragraph, qsizetype from)
{
    // The result is an offset in the paragraph, and it lies beyond from unless the paragraph is
    // empty; the loop in layoutOf() relies on that to end.
    if (paragraph.size() - from <= pieceUnits)
        return paragraph.size();
    const qsizetype limit = from + pieceUnits;
    // After a space late in the piece: a line would break there anyway.
    for (qsizetype i = limit; i > from + pieceUnits / 2; --i) {
        if (paragraph[i - 1] == u' ' || paragraph[i - 1] == u'\t')
            return i;
    }
    // One unit more than a piece is handed over, because whether a cluster ends at the limit
    // depends on the character after it.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, paragraph.mid(from, pieceUnits + 1));
    graphemes.setPosition(pieceUnits);
    if (graphemes.isAtBoundary())
        return limit;
    // A boundary in the first half is refused, as it would mean a short piece followed by an
    // enormous cluster; the cut then falls inside the cluster.
    if (const qsizetype boundary = graphemes.toPreviousBoundary(); boundary > pieceUnits / 2)
        return from + boundary;
    qsizetype cut = from + clusterPieceUnits;
    // A surrogate pair must stay whole, or both pieces would hold half a character.
    if (paragraph[cut - 1].isHighSurrogate() && paragraph[cut].isLowSurrogate())
        --cut;
    return cut;
}

} // namespace

// Binary search for the last line that starts at or before offset, so an offset on a wrap belongs
// to the later line. The middle is rounded up: with low 3 and high 4, rounding down would pick 3
// again and never finish.
qsizetype LogLineLayout::EntryLayout::lineOfOffset(qsizetype offset) const
{
    qsizetype low = 0;
    qsizetype high = qsizetype(lines.size()) - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (lineStart(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

LogLineLayout::LogLineLayout(const LogTextStore *store, QWidget *viewport)
    : m_store(store)
    , m_viewport(viewport)
{
    m_layouts.setMaxCost(layoutCacheUnits);
}

void LogLineLayout::setStore(const LogTextStore *store)
{
    m_store = store;
    // 0 marks a count as unknown; lineCount() then has the entry laid out when it is first asked
    // for.
    m_lineCounts.assign(size_t(m_store->entryCount()), 0);
    m_layouts.clear();
    m_lookLineHeights.clear();
}

void LogLineLayout::entriesAppended()
{
    // Counts already known stay, as appending does not alter the earlier entries.
    m_lineCounts.resize(size_t(m_store->entryCount()), 0);
}

void LogLineLayout::storeCleared()
{
    m_lineCounts.clear();
    m_layouts.clear();
    // The store numbers its looks from 0 again: a height kept by look would
    // belong to another font.
    m_lookLineHeights.clear();
}

int LogLineLayout::width() const
{
    return std::max(1, m_viewport->width() - 2 * LogTextView::textMargin);
}

// Line counts depend on the width and heights on the font metrics, so both go together with the
// layouts. The width is noted last as the one that new layouts are made for.
void LogLineLayout::relayout()
{
    m_layouts.clear();
    std::fill(m_lineCounts.begin(), m_lineCounts.end(), quint16(0));
    m_lookLineHeights.clear();
    m_laidOutWidth = width();
}

int LogLineLayout::lineHeight(qsizetype entry) const
{
    // Heights are kept per look, not per entry, so a font is measured once for all entries sharing
    // it. A negative look uses slot 0.
    const auto look = size_t(std::max<qsizetype>(m_store->entryLook(entry), 0));
    if (look >= m_lookLineHeights.size())
        m_lookLineHeights.resize(look + 1, 0);
    // The reference is taken after the resize, which could move the elements.
    int &height = m_lookLineHeights[look];
    if (height == 0)
        height = std::max(1, int(std::ceil(QFontMetricsF(m_store->entryFont(entry), m_viewport).height())));
    return height;
}

// The cache owns the result: a reference must not be held across a call that may lay out another
// entry.
const LogLineLayout::EntryLayout &LogLineLayout::layoutOf(qsizetype entry) const
{
    if (const EntryLayout *cached = m_layouts.object(entry))
        return *cached;
    if (size_t(entry) >= m_lineCounts.size())
        m_lineCounts.resize(size_t(m_store->entryCount()), 0);
    auto layout = std::make_unique<EntryLayout>();
    const QString text = m_store->entryText(entry);
    const QFont &font = m_store->entryFont(entry);
    const int height = lineHeight(entry);
    const qreal lineWidth = width();
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const auto &[start, length] : paragraphsOf(text)) {
        const QStringView paragraph = QStringView(text).mid(start, length);
        qsizetype from = 0;
        // The body runs at least once, so that an empty paragraph gets its blank line.
        do {
            const qsizetype to = pieceEnd(paragraph, from);
            auto piece = std::make_unique<QTextLayout>(paragraph.mid(from, to - from).toString(), font, m_viewport);
            piece->setTextOption(option);
            piece->setCacheEnabled(true);
            const auto pieceIndex = quint32(layout->pieces.size());
            const qsizetype firstLine = qsizetype(layout->lines.size());
            piece->beginLayout();
            quint32 lineIndex = 0;
            for (QTextLine line = piece->createLine(); line.isValid(); line = piece->createLine()) {
                line.setLineWidth(lineWidth);
                // Positions restart at 0 in every piece, and lines are spaced by the entry's
                // whole-pixel height instead of their own, so that line arithmetic elsewhere is a
                // plain multiplication.
                line.setPosition(QPointF(0, qreal(lineIndex) * height));
                layout->lines.push_back({ pieceIndex, lineIndex++ });
            }
            piece->endLayout();
            layout->pieceStarts.push_back(start + from);
            layout->pieceFirstLines.push_back(firstLine);
            // Only a paragraph's last piece records the break that follows it, and only if there
            // is one. "ab\ncd" gives 2 for the first piece and -1 for the second.
            layout->pieceBreaks.push_back(to == paragraph.size() && start + length < text.size() ? start + length : -1);
            layout->pieces.push_back(std::move(piece));
            from = to;
        } while (from < paragraph.size());
    }
    const qsizetype lines = qsizetype(layout->lines.size());
    // The count is capped to fit 16 bits. lineCount() takes manyLines to mean "at least this many"
    // and asks the layout for the real number.
    m_lineCounts[size_t(entry)] = quint16(std::min<qsizetype>(lines, manyLines));
    EntryLayout *made = layout.release();
    m_layouts.insert(entry, made, text.size() + layoutOverheadUnits);
    return *made;
}

qsizetype LogLineLayout::lineCount(qsizetype entry) const
{
    if (entry < 0 || entry >= m_store->entryCount())
        return 0;
    const quint16 known = m_lineCounts[size_t(entry)];
    if (known != 0 && known != manyLines)
        return known;
    return qsizetype(layoutOf(entry).lines.size());
}

// Steps into the next entry after an entry's last line; at the end of the store it returns false
// and leaves position unchanged.
bool LogLineLayout::nextLine(Position &position) const
{
    if (position.line + 1 < lineCount(position.entry)) {
        ++position.line;
    } else if (position.entry + 1 < m_store->entryCount()) {
        ++position.entry;
        position.line = 0;
    } else {
        return false;
    }
    return true;
}

bool LogLineLayout::previousLine(Position &position) const
{
    if (position.line > 0) {
        --position.line;
    } else if (position.entry > 0) {
        --position.entry;
        position.line = lineCount(position.entry) - 1;
    } else {
        return false;
    }
    return true;
}

qsizetype LogLineLayout::pixelsBetween(Position a, Position b, qsizetype limit) const
{
    if (a.entry == b.entry)
        return (b.line - a.line) * lineHeight(a.entry);
    qsizetype pixels = (lineCount(a.entry) - a.line) * lineHeight(a.entry);
    for (qsizetype entry = a.entry + 1; entry < b.entry && pixels <= limit; ++entry)
        pixels += lineCount(entry) * lineHeight(entry);
    if (pixels > limit)
        return -1;
    pixels += b.line * lineHeight(b.entry);
    return pixels > limit ? -1 : pixels;
}

LogLineLayout::Position LogLineLayout::topShowingAtBottom(Position line, int height) const
{
    // Only whole lines are added above. For height 50 and 15-pixel lines, room goes 35, 20, 5, so
    // the top is two lines up.
    qsizetype room = height - lineHeight(line.entry);
    Position top = line;
    for (Position above = line; previousLine(above);) {
        const int aboveHeight = lineHeight(above.entry);
        if (aboveHeight > room)
            break;
        room -= aboveHeight;
        top = above;
    }
    return top;
}

LogLineLayout::Position LogLineLayout::lineOfPosition(qsizetype position) const
{
    const qsizetype entry = m_store->entryAt(position);
    if (entry < 0)
        return {};
    // A position past the entry's text is held to its end and so falls on its last line.
    const qsizetype offset
        = std::clamp<qsizetype>(position - m_store->entryStart(entry), 0, m_store->entryLength(entry));
    return { entry, layoutOf(entry).lineOfOffset(offset) };
}

qreal LogLineLayout::xOfPosition(Position line, qsizetype position) const
{
    const EntryLayout &layout = layoutOf(line.entry);
    const qsizetype pieceStart = layout.pieceStarts[size_t(layout.pieceOfLine(line.line))];
    // Three coordinates meet here: store position, offset in the entry, index in the piece.
    // Position 3000 in an entry starting at 900, with a piece at 2048, is index 52.
    return layout.textLine(line.line).cursorToX(int(position - m_store->entryStart(line.entry) - pieceStart));
}

qsizetype LogLineLayout::positionInLine(Position line, qreal x) const
{
    const EntryLayout &layout = layoutOf(line.entry);
    const QTextLine textLine = layout.textLine(line.line);
    // The space a line ends in belongs to the next line when wrapped there.
    const int cursor = std::min(textLine.xToCursor(x), textLine.textStart() + textLine.textLength());
    return m_store->entryStart(line.entry) + layout.pieceStarts[size_t(layout.pieceOfLine(line.line))] + cursor;
}

// Walks down from top, which sits at y 0. With 15-pixel lines y 40 hits the third line; a negative
// y hits the top line, and a point below the last line gives the end of the store.
qsizetype LogLineLayout::positionAt(Position top, QPoint point) const
{
    Position line = top;
    qsizetype y = 0;
    for (;;) {
        const int height = lineHeight(line.entry);
        if (point.y() < y + height)
            break;
        y += height;
        if (!nextLine(line))
            return m_store->length();
    }
    return positionInLine(line, point.x());
}

QRect LogLineLayout::characterRect(Position line, qsizetype position) const
{
    const int height = lineHeight(line.entry);
    const EntryLayout &layout = layoutOf(line.entry);
    const QTextLine textLine = layout.textLine(line.line);
    const qsizetype pieceStart = layout.pieceStarts[size_t(layout.pieceOfLine(line.line))];
    const int cursor = int(position - m_store->entryStart(line.entry) - pieceStart);
    const qreal x = textLine.cursorToX(cursor);
    // Past the line's last character there is nothing to measure, so half the line height stands
    // in for a width.
    const qreal next
        = cursor < textLine.textStart() + textLine.textLength() ? textLine.cursorToX(cursor + 1) : x + height / 2.0;
    // The corners are inclusive, hence the -1. A character of no width, or one running right to
    // left, still gets a pixel: x 10 and next 10 give left 10 and right 10. The top is 0, so the
    // caller has to move the rectangle to its line.
    return QRect(QPoint(int(x), 0), QPoint(int(std::ceil(std::max(next, x + 1))) - 1, height - 1));
}
