// SPDX-License-Identifier: MIT
// The default comparison's search, held against the plainest form of it: the
// whole text and the needle in comparison form, searched unit by unit. That
// form is exact by construction but quadratic on long runs of marks, so it
// serves only as the oracle here.
#include "StringSupport_p.h"

#include <QRandomGenerator>
#include <QTest>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;
using KVE_NSStringAdditions::detail::CharacterSet;
using KVE_NSStringAdditions::detail::Range;
namespace detail = KVE_NSStringAdditions::detail;

namespace Oracle {

// A text in comparison form, with the way back to the text. origin and boundary run beside units
// with one entry more, for the end. For a, U+00E9, b the units are a, e, U+0301, b, the origins 0,
// 1, 1, 2, 3, and boundary is false at U+0301 alone, so no hit can begin or end between e and its
// accent.
struct Form
{
    std::u16string units;
    std::vector<qsizetype> origin; // the text index of each unit's segment, and the text's end
    std::vector<bool> boundary; // the unit begins its segment; true at the end
};

// ICU owns the shared instance, so callers must not delete it.
const icu::Normalizer2 *nfd()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// Cuts the text into segments and normalises each by itself, so each unit can be traced to its
// segment. With fold, U+00DF becomes the units s, s with the same origin, and the second is no
// boundary: a needle s does not match inside it.
Form form(QStringView text, bool fold)
{
    Form form;
    const icu::Normalizer2 *normalizer = nfd();
    auto append = [&](qsizetype start, qsizetype end) {
        icu::UnicodeString segment(false, text.utf16() + start, int32_t(end - start));
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString out = normalizer->normalize(segment, status);
        if (fold) {
            out.foldCase(U_FOLD_CASE_DEFAULT);
            // Folding can leave a string that is no longer in NFD, so it is normalised once more.
            out = normalizer->normalize(icu::UnicodeString(out), status);
        }
        for (int32_t k = 0; k < out.length(); ++k) {
            form.units.push_back(out.charAt(k));
            form.origin.push_back(start);
            form.boundary.push_back(k == 0);
        }
    };
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); i += CharacterSet::codePointLength(text, i)) {
        const char32_t c = CharacterSet::codePointAt(text, i);
        // A mark with a non-zero combining class has no boundary before it, so a whole run of
        // marks stays in one segment and is sorted together. The test i > start keeps the first
        // character from closing an empty segment.
        if (i > start && (c < 0x80 || normalizer->hasBoundaryBefore(UChar32(c)))) {
            append(start, i);
            start = i;
        }
    }
    if (start < text.size())
        append(start, text.size());
    // The entries for the end let a hit that reaches the last unit look up at + pin.size() like
    // any other.
    form.origin.push_back(text.size());
    form.boundary.push_back(true);
    return form;
}

// Every occurrence whose units span whole segments, by its place in the form.
std::vector<std::pair<size_t, Range>> occurrences(QStringView text, QStringView needle, bool fold)
{
    std::vector<std::pair<size_t, Range>> found;
    // An empty needle would be found at every position; here it has no occurrence.
    if (needle.isEmpty() || text.isEmpty())
        return found;
    const Form hay = form(text, fold);
    const std::u16string pin = form(needle, fold).units;
    // Goes on one unit after each hit, so overlapping occurrences are kept: aa in aaa is found at
    // 0 and 1. findLast needs the second, replaceAll drops it.
    for (size_t at = hay.units.find(pin); at != std::u16string::npos; at = hay.units.find(pin, at + 1)) {
        if (hay.boundary[at] && hay.boundary[at + pin.size()])
            found.push_back({ at, Range { hay.origin[at], hay.origin[at + pin.size()] - hay.origin[at] } });
    }
    return found;
}

std::optional<Range> find(QStringView text, QStringView needle, bool fold, qsizetype from)
{
    // Also covers an empty text, and keeps sliced within its range.
    if (from >= text.size())
        return std::nullopt;
    // The cut makes from the start of a segment: in e, U+0301 with from 1, the mark can match
    // although a letter stands before it in the full text.
    const auto found = occurrences(text.sliced(from), needle, fold);
    if (found.empty())
        return std::nullopt;
    return Range { found.front().second.start + from, found.front().second.length };
}

// Occurrences come in rising order, so the back one starts latest, even where it overlaps the one
// before.
std::optional<Range> findLast(QStringView text, QStringView needle, bool fold)
{
    const auto found = occurrences(text, needle, fold);
    if (found.empty())
        return std::nullopt;
    return found.back().second;
}

// Replaces from left to right and copies the text between hits as it was, not in comparison form.
// With target aa in aaa, the hit at unit 0 sets copied and pastUnit to 2, the hit at 1 is skipped,
// and the last a is kept.
QString replaceAll(QStringView text, QStringView target, QStringView replacement, bool fold)
{
    QString result;
    qsizetype copied = 0;
    size_t pastUnit = 0;
    const size_t length = target.isEmpty() ? 0 : form(target, fold).units.size();
    for (const auto &[at, range] : occurrences(text, target, fold)) {
        if (at < pastUnit)
            continue;
        result += text.sliced(copied, range.start - copied) + replacement;
        copied = range.end();
        pastUnit = at + length;
    }
    return result + text.sliced(copied);
}

} // namespace Oracle

namespace {

QString repeated(const QString &piece, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

} // namespace

class tst_DefaultComparison : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomTextsAgreeWithTheWholeTextSearch();
    void longRunsOfMarks_data();
    void longRunsOfMarks();
};

void tst_DefaultComparison::randomTextsAgreeWithTheWholeTextSearch()
{
    // Pieces that meet every path: ASCII in both cases, composed and decomposed
    // letters, marks of different classes (reordered), characters that fold to
    // several ASCII letters (ß, ﬁ) or are ASCII in NFD (K, ;), a title-case
    // digraph, a supplementary letter that decomposes and a supplementary mark,
    // Hangul that decomposes to jamo, and a lone surrogate.
    const QStringList ascii { u"a"_s, u"E"_s, u"e"_s, u"s"_s, u"S"_s, u"k"_s, u"K"_s, u" "_s, u";"_s, u"i"_s, u"f"_s };
    const QStringList other { u"\u00E9"_s, u"\u00C9"_s, u"\u0301"_s, u"\u0316"_s, u"\u0323"_s, u"\u00DF"_s, u"\u1E9E"_s,
        u"\u212A"_s, u"\u017F"_s, u"\uFB01"_s, u"\u01C5"_s, u"\u037E"_s, u"\u0130"_s, QString::fromUcs4(U"\U0001D15E"),
        QString::fromUcs4(U"\U0001D165"), u"\uAC00"_s, u"\u1161"_s, QString(QChar(0xD800)) };
    // A fixed seed gives the same rounds on each run; an added or removed draw shifts the ones
    // that follow.
    QRandomGenerator random(20240612);
    auto piece = [&](bool asciiOnly) {
        const bool fromAscii = asciiOnly || random.bounded(2) == 0;
        const QStringList &pieces = fromAscii ? ascii : other;
        return pieces.at(random.bounded(int(pieces.size())));
    };

    for (int round = 0; round < 30000; ++round) {
        QString text;
        for (int n = random.bounded(12); n > 0; --n)
            text += piece(false);
        QString needle;
        if (!text.isEmpty() && random.bounded(2) == 0) {
            // A piece of the text, cut anywhere, often in another form.
            const qsizetype at = random.bounded(int(text.size()));
            // The cut stays within the text: with size 5 and at 3, bounded(2) gives 0 or 1, so the
            // length is 1 or 2. It counts UTF-16 units and may split a surrogate pair.
            needle = text.sliced(at, 1 + random.bounded(int(text.size() - at)));
            switch (random.bounded(4)) {
            case 0:
                needle = needle.normalized(QString::NormalizationForm_C);
                break;
            case 1:
                needle = needle.normalized(QString::NormalizationForm_D);
                break;
            case 2:
                needle = needle.toUpper();
                break;
            }
        } else {
            const bool asciiNeedle = random.bounded(2) == 0;
            for (int n = 1 + random.bounded(3); n > 0; --n)
                needle += piece(asciiNeedle);
        }
        const bool fold = random.bounded(2) == 0;
        const Qt::CaseSensitivity cs = fold ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const qsizetype from = random.bounded(int(text.size()) + 1);
        const QByteArray what = "text " + text.toUtf8().toHex(' ') + ", needle " + needle.toUtf8().toHex(' ')
            + (fold ? ", case ignored" : "") + ", from " + QByteArray::number(from);

        QVERIFY2(
            detail::defaultFind(text, needle, cs, from) == Oracle::find(text, needle, fold, from), what.constData());
        QVERIFY2(detail::defaultFindLast(text, needle, cs) == Oracle::findLast(text, needle, fold), what.constData());
        QVERIFY2(detail::defaultReplaceAll(text, needle, u"#"_s, cs) == Oracle::replaceAll(text, needle, u"#"_s, fold),
            what.constData());
    }
}

void tst_DefaultComparison::longRunsOfMarks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("found");

    // U+0301 has combining class 230, U+0316 220: in NFD every U+0316 of a run
    // goes before every U+0301.
    const QString alternating = repeated(u"\u0301\u0316"_s, 300);
    const QString sorted = repeated(u"\u0316"_s, 300) + repeated(u"\u0301"_s, 300);
    QTest::newRow("run in text and needle, reordered")
        << u"x"_s + alternating + u"y"_s << u"x"_s + sorted + u"y"_s << true;
    // One U+0316 less leaves 299 before the U+0301 run, so the units agree deep into the run
    // before they differ.
    QTest::newRow("run one mark short") << u"x"_s + alternating + u"y"_s << u"x"_s + sorted.mid(1) + u"y"_s << false;
    // The marks belong to the segment of the last 1, so the needle's end is no boundary and the
    // hit is refused.
    QTest::newRow("run after the needle's last letter") << u"ERROR 9901"_s + alternating << u"ERROR 9901"_s << false;
    QTest::newRow("run before the needle") << u"a"_s + alternating + u"ERROR 9901"_s << u"ERROR 9901"_s << true;
    QTest::newRow("run where a mark of the needle is") << u"e"_s + alternating << u"\u00E9"_s << false;
    // A run with no letter before it is a segment of its own; the hit begins after it, at index
    // 600.
    QTest::newRow("run at the text's start") << alternating + u"\u00E9"_s << u"e\u0301"_s << true;
}

void tst_DefaultComparison::longRunsOfMarks()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    for (const bool fold : { false, true }) {
        const Qt::CaseSensitivity cs = fold ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const std::optional<Range> expected = Oracle::find(text, needle, fold, 0);
        // Holds the oracle to the table's own verdict before the searches are held to the oracle.
        QTEST(expected.has_value(), "found");
        QCOMPARE(detail::defaultFind(text, needle, cs), expected);
        QCOMPARE(detail::defaultFindLast(text, needle, cs), Oracle::findLast(text, needle, fold));
        QCOMPARE(detail::defaultReplaceAll(text, needle, u"#"_s, cs), Oracle::replaceAll(text, needle, u"#"_s, fold));
    }
}

QTEST_GUILESS_MAIN(tst_DefaultComparison)
#include "tst_DefaultComparison.moc"
