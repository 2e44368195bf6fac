// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollViewNSStringAdditions.h"

#include <algorithm>
#include <array>
#include <string>

namespace KVE_LoggingScrollViewNSStringAdditions {

namespace {

// Hangul and a few others decompose in two steps; no character needs more.
constexpr int maximumDecompositionDepth = 4;
// Runs of marks up to this length are put in order by insertion, longer ones
// by counting: a run of alternating marks must not cost its square (QString's
// own normalisation and ICU's both do).
constexpr size_t insertionSortLimit = 16;
// No character below this one has a canonical decomposition.
constexpr char32_t firstDecomposable = 0xC0;

bool isAscii(QStringView text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// ASCII text and key: a plain scan, case folded by ASCII. Every entry is
// tested against the error words, so this is on the append's path.
bool asciiContainsIgnoringCase(QStringView text, QStringView key)
{
    const qsizetype last = text.size() - key.size();
    const char16_t first = asciiLower(key[0].unicode());
    for (qsizetype i = 0; i <= last; ++i) {
        if (asciiLower(text[i].unicode()) != first)
            continue;
        qsizetype j = 1;
        while (j < key.size() && asciiLower(text[i + j].unicode()) == asciiLower(key[j].unicode()))
            ++j;
        if (j == key.size())
            return true;
    }
    return false;
}

void appendDecomposed(char32_t c, std::u32string &out, int depth)
{
    if (c < firstDecomposable || depth >= maximumDecompositionDepth
        || QChar::decompositionTag(c) != QChar::Canonical) {
        out.push_back(c);
        return;
    }
    const QString decomposition = QChar::decomposition(c);
    for (const char32_t part : decomposition.toUcs4())
        appendDecomposed(part, out, depth + 1);
}

std::u32string decomposed(QStringView text)
{
    std::u32string out;
    out.reserve(size_t(text.size()));
    for (const char32_t c : text.toUcs4())
        appendDecomposed(c, out, 0);
    return out;
}

// Stable sort of one run of marks by combining class.
void orderRun(std::u32string::iterator begin, std::u32string::iterator end)
{
    const auto size = size_t(end - begin);
    if (size < 2)
        return;
    if (size <= insertionSortLimit) {
        for (auto it = begin + 1; it != end; ++it) {
            const char32_t c = *it;
            const int cc = QChar::combiningClass(c);
            auto hole = it;
            for (; hole != begin && QChar::combiningClass(*(hole - 1)) > cc; --hole)
                *hole = *(hole - 1);
            *hole = c;
        }
        return;
    }
    std::array<size_t, 257> start{};
    for (auto it = begin; it != end; ++it)
        ++start[size_t(QChar::combiningClass(*it)) + 1];
    for (size_t i = 1; i < start.size(); ++i)
        start[i] += start[i - 1];
    std::u32string sorted(size, U'\0');
    for (auto it = begin; it != end; ++it)
        sorted[start[QChar::combiningClass(*it)]++] = *it;
    std::copy(sorted.cbegin(), sorted.cend(), begin);
}

// The canonical order: marks after a starter sorted by combining class.
void orderCanonically(std::u32string &text)
{
    auto run = text.end();
    for (auto it = text.begin(); it != text.end(); ++it) {
        const bool mark = QChar::combiningClass(*it) != 0;
        if (mark && run == text.end())
            run = it;
        else if (!mark && run != text.end()) {
            orderRun(run, it);
            run = text.end();
        }
    }
    if (run != text.end())
        orderRun(run, text.end());
}

QString canonicalForm(QStringView text)
{
    std::u32string d = decomposed(text);
    orderCanonically(d);
    return QString::fromUcs4(d.data(), qsizetype(d.size()));
}

// Canonical decomposition, folded when case does not count: NFD(fold(NFD(x))).
// QString's own folding is the simple one ("\u00df" stays); upper-casing first
// gives the full mapping ("STRASSE" then "strasse"). Folding can make
// precomposed characters or change a mark's class, hence the second pass.
QString searchForm(QStringView text, bool considerCase)
{
    if (considerCase)
        return canonicalForm(text);
    const std::u32string first = decomposed(text);
    const QString folded = QString::fromUcs4(first.data(), qsizetype(first.size())).toUpper().toLower();
    return canonicalForm(folded);
}

bool continuesCombiningSequence(const QString &text, qsizetype position)
{
    if (position >= text.size())
        return false;
    char32_t c = text.at(position).unicode();
    if (QChar::isHighSurrogate(c) && position + 1 < text.size() && text.at(position + 1).isLowSurrogate())
        c = QChar::surrogateToUcs4(text.at(position).unicode(), text.at(position + 1).unicode());
    const QChar::Category category = QChar::category(c);
    return QChar::combiningClass(c) != 0 || category == QChar::Mark_Enclosing || category == QChar::Mark_NonSpacing;
}

} // namespace

bool KVE_LSV_isBlankString(const QString &receiver)
{
    return !receiver.isNull() && receiver.isEmpty();
}

QString KVE_LSV_snrBatch(const QString &receiver, const QStringList &searches, const QStringList &replacements)
{
    if (receiver.isEmpty())
        return receiver;
    QString result = receiver;
    const qsizetype count = std::min(searches.size(), replacements.size());
    for (qsizetype i = 0; i < count; ++i) {
        if (!searches.at(i).isEmpty())
            result.replace(searches.at(i), replacements.at(i), Qt::CaseSensitive);
    }
    return result;
}

bool KVE_LSV_containsString(const QString &receiver, const QString &key, bool considerCase)
{
    return KVE_LSV_PreparedString(receiver, considerCase).containsString(key);
}

KVE_LSV_PreparedString::KVE_LSV_PreparedString(const QString &receiver, bool considerCase)
    : m_receiver(receiver)
    , m_considerCase(considerCase)
    , m_isAscii(isAscii(receiver))
{
}

bool KVE_LSV_PreparedString::containsString(const QString &key) const
{
    if (m_receiver.isNull() || key.isEmpty())
        return false;
    // The common case in the log (ASCII entries, ASCII keys) needs no
    // normalisation: ASCII text is its own canonical form and folds by ASCII.
    if (m_isAscii && isAscii(key))
        return m_considerCase ? m_receiver.contains(key) : asciiContainsIgnoringCase(m_receiver, key);

    if (!m_searchForm)
        m_searchForm = searchForm(m_receiver, m_considerCase);
    const QString &text = *m_searchForm;
    const QString needle = searchForm(key, m_considerCase);
    if (needle.isEmpty())
        return false;
    // Each rejected match ends just before a mark, at a place of its own: the
    // loop stays linear in the text for a key of given length.
    for (qsizetype from = text.indexOf(needle); from >= 0; from = text.indexOf(needle, from + 1)) {
        // "e" must not be found in the first half of "e\u0301".
        if (!continuesCombiningSequence(text, from + needle.size()))
            return true;
    }
    return false;
}

} // namespace KVE_LoggingScrollViewNSStringAdditions
