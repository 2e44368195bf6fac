// SPDX-License-Identifier: MIT
#include "LogTextStore.h"

#include <QByteArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Bytes a chunk is made for; a larger entry gets a chunk of its own size.
constexpr qsizetype chunkBytes = 256 * 1024;
// A UTF-16 chunk takes Latin-1 entries too until it holds this many units, so
// that a log alternating between the two does not make a chunk per entry.
constexpr qsizetype minimumUtf16ChunkUnits = 1024;
// A closed chunk gives back its unused room when there is at least this much.
constexpr qsizetype squeezeBytes = 16 * 1024;

// True when each unit fits in one byte. Surrogates lie above 0xFF, so text with an emoji counts as
// UTF-16. An empty text yields true.
bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xFF; });
}

} // namespace

struct LogTextStore::Chunk
{
    // Set when the chunk is made and not changed after: each offset and byte count in the chunk
    // depends on it.
    bool latin1 = true;
    // Index and position, counted over the whole log, of the chunk's first entry. Both rise
    // strictly from chunk to chunk, which the binary searches below depend on.
    qsizetype firstEntry = 0;
    qsizetype firstPosition = 0;
    // Latin-1 units, or UTF-16 units in native byte order.
    QByteArray bytes;
    // Where each entry starts, in units from the chunk's start.
    std::vector<quint32> starts;

    // The size in UTF-16 units whatever the encoding: 6 bytes are 6 units in a Latin-1 chunk and 3
    // in a UTF-16 one.
    qsizetype units() const { return latin1 ? bytes.size() : bytes.size() / 2; }
    qsizetype unitBytes() const { return latin1 ? 1 : 2; }
    const char16_t *utf16() const { return reinterpret_cast<const char16_t *>(bytes.constData()); }

    // The offset counts units from the chunk's start and must leave size units behind it. Nothing
    // is copied: the piece points into bytes and is good only until these change. Just one of its
    // two pointers is set, which is how LogTextPiece tells the encodings apart.
    LogTextPiece piece(qsizetype offset, qsizetype size) const
    {
        LogTextPiece p;
        p.position = firstPosition + offset;
        p.size = size;
        if (latin1)
            p.latin1 = bytes.constData() + offset;
        else
            p.utf16 = utf16() + offset;
        return p;
    }

    // Offsets taken and returned count units from the chunk's start, and -1 means no match.
    qsizetype indexOf(const QString &needle, qsizetype from, qsizetype to, Qt::CaseSensitivity cs) const
    {
        // Matches that lie wholly inside [0, to).
        if (!latin1)
            return QStringView(utf16(), to).indexOf(needle, from, cs);
        if (isLatin1(needle))
            return QLatin1StringView(bytes.constData(), to).indexOf(needle, from, cs);
        // Qt's Latin-1 search does not fold a needle beyond Latin-1 ("\u0178"
        // is "\u00ff" ignoring case); QString's does.
        if (cs == Qt::CaseSensitive)
            return -1;
        // Widening gives one unit per byte, so an offset found in the copy is an offset in the
        // chunk too.
        return QString::fromLatin1(bytes.constData(), to).indexOf(needle, from, cs);
    }

    // The last match starting at or before limit that lies wholly inside the
    // chunk. Qt's backward searches are several times slower than its forward
    // ones, so this goes forwards.
    qsizetype lastIndexOf(const QString &needle, qsizetype limit, Qt::CaseSensitivity cs) const
    {
        // A match starting at limit ends at limit + needle.size(), so cutting the text there rules
        // out later starts. With limit 10 and a needle of 3 units the search sees [0, 13), where
        // the last possible start is 10.
        const qsizetype to = std::min(units(), limit + needle.size());
        qsizetype last = -1;
        // Steps on by one unit, not by the needle's length, so that overlapping matches count:
        // "aa" in "aaa" is found at 0 and then at 1.
        for (qsizetype at = indexOf(needle, 0, to, cs); at >= 0; at = indexOf(needle, at + 1, to, cs))
            last = at;
        return last;
    }

    // Called on the last chunk just before another is put behind it. Appends go only to the last
    // chunk, so the spare room would stay unused.
    void close()
    {
        starts.shrink_to_fit();
        if (bytes.capacity() - bytes.size() >= squeezeBytes)
            bytes.squeeze();
    }
};

// The timer runs only while a cleared log is kept: clearRestorably() starts it, restoreCleared()
// and discardCleared() stop it.
LogTextStore::LogTextStore(QObject *parent)
    : QObject(parent)
    , m_clearedExpiry(new QTimer(this))
{
    m_clearedExpiry->setSingleShot(true);
    m_clearedExpiry->setInterval(keepClearedMs);
    connect(m_clearedExpiry, &QTimer::timeout, this, &LogTextStore::discardCleared);
}

// Defined here because Chunk is complete only in this file, and destroying the unique_ptrs to it
// needs the complete type.
LogTextStore::~LogTextStore() = default;

// Finds the first chunk that starts after the entry and steps back one. With chunks starting at
// entries 0, 40 and 90, entry 40 stops at index 2 and gives 1. Without chunks the result is -1, so
// callers rule out the empty log before using it as an index.
qsizetype LogTextStore::chunkOfEntry(qsizetype entry) const
{
    const auto it = std::upper_bound(m_chunks.cbegin(), m_chunks.cend(), entry,
        [](qsizetype e, const std::unique_ptr<Chunk> &c) { return e < c->firstEntry; });
    return qsizetype(it - m_chunks.cbegin()) - 1;
}

// The same search over positions. Empty texts are not stored, so no two chunks share a first
// position. A position at the log's end gives the last chunk.
qsizetype LogTextStore::chunkOfPosition(qsizetype position) const
{
    const auto it = std::upper_bound(m_chunks.cbegin(), m_chunks.cend(), position,
        [](qsizetype p, const std::unique_ptr<Chunk> &c) { return p < c->firstPosition; });
    return qsizetype(it - m_chunks.cbegin()) - 1;
}

qsizetype LogTextStore::entryStart(qsizetype entry) const
{
    // Answering with the log's length past the last entry lets entryLength() and entryText() ask
    // for entry + 1 without a special case.
    if (entry >= m_entryCount)
        return m_length;
    if (entry <= 0)
        return 0;
    const Chunk &chunk = *m_chunks[size_t(chunkOfEntry(entry))];
    // The index keeps starts relative to the chunk. If the chunk begins at entry 40 and position
    // 5000 and its starts are 0 and 12, entry 41 starts at 5012.
    return chunk.firstPosition + chunk.starts[size_t(entry - chunk.firstEntry)];
}

qsizetype LogTextStore::entryAt(qsizetype position) const
{
    if (m_entryCount == 0)
        return -1;
    if (position >= m_length)
        return m_entryCount - 1;
    if (position <= 0)
        return 0;
    const Chunk &chunk = *m_chunks[size_t(chunkOfPosition(position))];
    const auto offset = quint32(position - chunk.firstPosition);
    // The first start beyond the offset belongs to the next entry, hence the step back. With
    // starts 0, 5 and 9, offset 5 finds index 2 and so entry 1 of the chunk.
    const auto it = std::upper_bound(chunk.starts.cbegin(), chunk.starts.cend(), offset);
    return chunk.firstEntry + qsizetype(it - chunk.starts.cbegin()) - 1;
}

// An index outside the log gives an empty string, since both starts then clamp to the same
// position.
QString LogTextStore::entryText(qsizetype entry) const
{
    const qsizetype start = entryStart(entry);
    return text(start, entryStart(entry + 1) - start);
}

void LogTextStore::forEachPiece(
    qsizetype position, qsizetype length, const std::function<bool(const LogTextPiece &)> &visit) const
{
    position = std::clamp<qsizetype>(position, 0, m_length);
    // The position is clamped first because the room left for the length depends on it. Returning
    // on zero also covers the empty log, for which chunkOfPosition() would give -1.
    qsizetype remaining = std::clamp<qsizetype>(length, 0, m_length - position);
    if (remaining == 0)
        return;
    for (auto index = size_t(chunkOfPosition(position)); remaining > 0 && index < m_chunks.size(); ++index) {
        const Chunk &chunk = *m_chunks[index];
        // Zero from the second chunk on, as position then stands at that chunk's start. With
        // chunks of 100 and 50 units, position 90 and length 20 give pieces of 10 units at 90 and
        // at 100.
        const qsizetype offset = position - chunk.firstPosition;
        const qsizetype size = std::min(remaining, chunk.units() - offset);
        if (!visit(chunk.piece(offset, size)))
            return;
        remaining -= size;
        position += size;
    }
}

QString LogTextStore::text(qsizetype position, qsizetype length) const
{
    QString out;
    // Clamped so that a caller asking for "everything" with a huge length does not reserve more
    // than the log holds.
    out.reserve(std::clamp<qsizetype>(length, 0, m_length));
    forEachPiece(position, length, [&out](const LogTextPiece &piece) {
        piece.appendTo(out);
        return true;
    });
    // An empty range is the empty string, not a missing one.
    if (out.isNull())
        out = u""_s;
    return out;
}

QString LogTextStore::string() const
{
    return text(0, m_length);
}

// The look of the last run starting at or before the entry. With runs starting at entries 0, 5 and
// 8, entry 7 takes the second. It gives 0 for an empty log too, where there is no look 0, so
// callers check m_looks first.
qsizetype LogTextStore::entryLook(qsizetype entry) const
{
    const auto it = std::upper_bound(
        m_runs.cbegin(), m_runs.cend(), entry, [](qsizetype e, const LookRun &run) { return e < run.firstEntry; });
    return it == m_runs.cbegin() ? 0 : qsizetype((it - 1)->look);
}

// Returns a reference into m_looks, which the next append with a new look may move; copy the font
// to keep it. The static stands in while the log is empty.
const QFont &LogTextStore::entryFont(qsizetype entry) const
{
    static const QFont none;
    return m_looks.empty() ? none : m_looks[size_t(entryLook(entry))].font;
}

const QColor &LogTextStore::entryBackground(qsizetype entry) const
{
    static const QColor none;
    return m_looks.empty() ? none : m_looks[size_t(entryLook(entry))].background;
}

void LogTextStore::forEachRun(
    const std::function<bool(qsizetype position, qsizetype length, qsizetype look)> &visit) const
{
    for (size_t i = 0; i < m_runs.size(); ++i) {
        const qsizetype start = entryStart(m_runs[i].firstEntry);
        // A run stores only its first entry, so it ends where the next one starts, and the last
        // one ends with the log.
        const qsizetype end = i + 1 < m_runs.size() ? entryStart(m_runs[i + 1].firstEntry) : m_length;
        if (!visit(start, end - start, qsizetype(m_runs[i].look)))
            return;
    }
}

std::vector<LogTextRun> LogTextStore::runs() const
{
    std::vector<LogTextRun> runs;
    runs.reserve(m_runs.size());
    forEachRun([&](qsizetype, qsizetype length, qsizetype look) {
        runs.push_back({ length, m_looks[size_t(look)].font, m_looks[size_t(look)].background });
        return true;
    });
    return runs;
}

// Must be called before m_length and m_entryCount are advanced, because a new chunk takes both as
// its start.
LogTextStore::Chunk &LogTextStore::chunkForAppend(qsizetype units, bool latin1)
{
    if (!m_chunks.empty()) {
        Chunk &last = *m_chunks.back();
        // Sizes are in bytes of the chunk's own encoding: 100 Latin-1 units need 200 bytes in a
        // UTF-16 chunk. A chunk made for an oversized entry may be filled up to its larger
        // capacity.
        const bool fits = (last.units() + units) * last.unitBytes() <= std::max(chunkBytes, last.bytes.capacity());
        // A Latin-1 chunk cannot hold wider units at all. A UTF-16 chunk with 1023 units still
        // takes a Latin-1 entry; with 1024 it takes only entries that need UTF-16.
        const bool keep = last.latin1 ? latin1 : last.units() < minimumUtf16ChunkUnits || !latin1;
        if (fits && keep)
            return last;
        last.close();
    }
    auto chunk = std::make_unique<Chunk>();
    chunk->latin1 = latin1;
    chunk->firstEntry = m_entryCount;
    chunk->firstPosition = m_length;
    // Reserved at once so that entries that fit later do not make the bytes grow and move.
    chunk->bytes.reserve(std::max(chunkBytes, units * chunk->unitBytes()));
    m_chunks.push_back(std::move(chunk));
    return *m_chunks.back();
}

void LogTextStore::appendAttributedString(const QString &text, const QFont &font, const QColor &background)
{
    // Returns before the kept log is discarded, so an empty append leaves it restorable. It also
    // keeps entry starts distinct, which entryAt() needs.
    if (text.isEmpty())
        return;
    // A new entry is what the user sees now: the cleared log is gone for good.
    discardCleared();
    const qsizetype units = text.size();
    Chunk &chunk = chunkForAppend(units, isLatin1(text));
    // Recorded before the bytes grow, since units() is computed from their size.
    chunk.starts.push_back(quint32(chunk.units()));
    const qsizetype old = chunk.bytes.size();
    chunk.bytes.resize(old + units * chunk.unitBytes());
    // Asks the chunk, not the text: a Latin-1 text may have been put in a UTF-16 chunk. The other
    // way round cannot happen, so narrowing to char below loses nothing.
    if (chunk.latin1) {
        char *out = chunk.bytes.data() + old;
        const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
        for (qsizetype i = 0; i < units; ++i)
            out[i] = char(in[i]);
    } else {
        std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), units,
            reinterpret_cast<char16_t *>(chunk.bytes.data() + old));
    }

    const qsizetype entry = m_entryCount;
    m_length += units;
    ++m_entryCount;

    // Most entries look like the one before: compare with the last run first.
    const auto sameLook = [&](const Look &look) { return look.background == background && look.font == font; };
    if (m_runs.empty() || !sameLook(m_looks[m_runs.back().look])) {
        // Reuses the number of an equal look from any earlier entry: looks A, B, A make two looks
        // but three runs.
        auto look = std::find_if(m_looks.cbegin(), m_looks.cend(), sameLook);
        if (look == m_looks.cend()) {
            m_looks.push_back({ font, background });
            // push_back() may have moved the vector, so the old iterator cannot be used.
            look = m_looks.cend() - 1;
        }
        m_runs.push_back({ entry, quint32(look - m_looks.cbegin()) });
    }
    // Emitted last, when text, counts and runs agree, so that a slot can read the new entry.
    Q_EMIT entriesAppended(entry, 1);
}

// The text becomes a single entry, line breaks included. An empty text just clears the log.
void LogTextStore::setString(const QString &text)
{
    clear();
    appendAttributedString(text, QFont(), QColor());
}

void LogTextStore::clear()
{
    discardCleared();
    emptyContents(false);
}

void LogTextStore::clearRestorably()
{
    if (m_entryCount == 0)
        return;
    discardCleared();
    emptyContents(true);
    m_clearedExpiry->start();
    Q_EMIT restorableChanged(true);
}

void LogTextStore::emptyContents(bool keep)
{
    if (keep) {
        // The values must follow the order of Contents' members. Chunks are held by pointer, so
        // the text itself stays where it is.
        m_cleared = std::make_unique<Contents>(
            Contents { std::move(m_chunks), std::move(m_looks), std::move(m_runs), m_length, m_entryCount });
    }
    m_chunks.clear();
    m_looks.clear();
    m_runs.clear();
    m_length = 0;
    m_entryCount = 0;
    // Sent when everything is empty already, so a slot reading the store finds no entries.
    Q_EMIT cleared();
}

bool LogTextStore::restoreCleared()
{
    // The kept chunks and runs count entries and positions from 0, so they fit only into an empty
    // log.
    if (!m_cleared || m_entryCount != 0)
        return false;
    // Taken out first, so that canRestoreCleared() is false by the time the signals go out.
    const std::unique_ptr<Contents> kept = std::move(m_cleared);
    m_clearedExpiry->stop();
    m_chunks = std::move(kept->chunks);
    m_looks = std::move(kept->looks);
    m_runs = std::move(kept->runs);
    m_length = kept->length;
    m_entryCount = kept->entryCount;
    Q_EMIT restorableChanged(false);
    Q_EMIT entriesAppended(0, m_entryCount);
    return true;
}

void LogTextStore::discardCleared()
{
    if (!m_cleared)
        return;
    // Reset before the signal so that a slot asking canRestoreCleared() gets the new answer.
    m_cleared.reset();
    m_clearedExpiry->stop();
    Q_EMIT restorableChanged(false);
}

void LogTextStore::setKeepClearedInterval(int milliseconds)
{
    m_clearedExpiry->setInterval(milliseconds);
}

qsizetype LogTextStore::find(const QString &needle, qsizetype from, Qt::CaseSensitivity cs, FindFlags flags,
    std::optional<qsizetype> bound) const
{
    // The searches below look at the needle's length less one across chunk borders, so an empty
    // needle is turned away here.
    if (needle.isEmpty() || needle.size() > m_length)
        return -1;
    return flags.testFlag(FindBackward) ? findBackwards(needle, from, bound.value_or(0), cs)
                                        : findForwards(needle, from, bound.value_or(m_length), cs);
}

qsizetype LogTextStore::findForwards(
    const QString &needle, qsizetype from, qsizetype bound, Qt::CaseSensitivity cs) const
{
    const qsizetype m = needle.size();
    from = std::max<qsizetype>(from, 0);
    // The last start that leaves room for the needle is m_length - m. Past this check from lies
    // inside the log, so it has a chunk.
    if (from > m_length - m || from >= bound)
        return -1;
    for (auto index = size_t(chunkOfPosition(from)); index < m_chunks.size(); ++index) {
        const Chunk &chunk = *m_chunks[index];
        if (chunk.firstPosition >= bound)
            return -1;
        // Only the first chunk is entered at from; for later ones the difference is negative and
        // the search starts at 0.
        const qsizetype offset = std::max<qsizetype>(from - chunk.firstPosition, 0);
        // A match inside the chunk starts before any that runs over its end, so the first one
        // found is the answer. If it is at or past bound, so are all later ones.
        if (const qsizetype at = chunk.indexOf(needle, offset, chunk.units(), cs); at >= 0)
            return chunk.firstPosition + at < bound ? chunk.firstPosition + at : -1;
        // A match that starts in this chunk's last units and runs on.
        if (m > 1 && index + 1 < m_chunks.size()) {
            // Only the last m - 1 units can start a match that crosses the border. In a chunk of
            // 100 units with a needle of 4 that is 97 to 99, and the window adds the 3 units that
            // follow. text() collects these from several chunks if the next one is shorter.
            const qsizetype tail = std::max(offset, chunk.units() - (m - 1));
            const qsizetype tailSize = chunk.units() - tail;
            const QString window = text(chunk.firstPosition + tail, tailSize + m - 1);
            if (const qsizetype at = window.indexOf(needle, 0, cs); at >= 0 && at < tailSize)
                return chunk.firstPosition + tail + at < bound ? chunk.firstPosition + tail + at : -1;
        }
    }
    return -1;
}

qsizetype LogTextStore::findBackwards(
    const QString &needle, qsizetype from, qsizetype bound, Qt::CaseSensitivity cs) const
{
    const qsizetype m = needle.size();
    // Moves from back to the last start at which the needle still fits.
    from = std::min(from, m_length - m);
    if (from < 0 || from < bound)
        return -1;
    // The search goes from the end, so the first match found is the last in the log. If it starts
    // before bound, all remaining ones do too.
    const auto within = [bound](qsizetype at) { return at >= bound ? at : -1; };
    for (auto index = chunkOfPosition(from); index >= 0; --index) {
        const Chunk &chunk = *m_chunks[size_t(index)];
        if (chunk.firstPosition + chunk.units() <= bound)
            return -1;
        // In the chunk holding from this is its offset; in earlier chunks each unit is a possible
        // start.
        const qsizetype limit = std::min(from - chunk.firstPosition, chunk.units() - 1);
        // Matches running on into the next chunk start after any inside it.
        if (m > 1 && size_t(index) + 1 < m_chunks.size()) {
            const qsizetype tail = std::max<qsizetype>(chunk.units() - (m - 1), 0);
            // Without a crossing start at or before limit there is nothing to search. The check
            // also keeps limit - tail from going negative, which QString::lastIndexOf() would
            // count from the window's end.
            if (tail <= limit) {
                const qsizetype tailSize = chunk.units() - tail;
                const QString window = text(chunk.firstPosition + tail, tailSize + m - 1);
                if (const qsizetype at = window.lastIndexOf(needle, limit - tail, cs); at >= 0)
                    return within(chunk.firstPosition + tail + at);
            }
        }
        if (const qsizetype at = chunk.lastIndexOf(needle, limit, cs); at >= 0)
            return within(chunk.firstPosition + at);
    }
    return -1;
}
