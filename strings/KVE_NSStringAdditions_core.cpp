// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include "CaseMapping_p.h"
#include "StringSupport_p.h"

#include "SystemLog.h"

#include <QUuid>

#include <array>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

using detail::CharacterSet;
using detail::defaultFind;
using detail::present;
using detail::Range;

bool isBlankString(const QString &receiver)
{
    // A null QString also counts as empty in Qt, so the null test is what separates a missing
    // string from a blank one.
    return !receiver.isNull() && receiver.isEmpty();
}

void log(const QString &receiver)
{
    // Only a missing string is dropped here; an empty one still goes on to be written.
    if (receiver.isNull())
        return;
    SystemLog::write(receiver);
}

QStringList characters(const QString &receiver)
{
    QStringList result;
    result.reserve(receiver.size());
    for (QChar unit : receiver)
        result.append(QString(unit));
    return result;
}

bool containsString(const QString &receiver, const QString &find, bool consideringCase)
{
    if (receiver.isEmpty() || find.isEmpty())
        return false;
    // The position found is of no interest here, only that a match exists.
    return defaultFind(receiver, find, consideringCase ? Qt::CaseSensitive : Qt::CaseInsensitive).has_value();
}

QString substringToDelim(const QString &receiver, const QString &delim)
{
    // A missing or empty receiver needs no test of its own: nothing is found in it, so it comes
    // back as it is.
    const std::optional<Range> found = defaultFind(receiver, delim);
    if (!found)
        return receiver;
    // With "a=b=c" and "=", the match starts at 1 and the result is "a".
    return present(receiver.first(found->start));
}

// The cut is made at the end of the matched text in the receiver, which can
// differ in length from the delimiter when only a canonically equivalent form
// occurs; cutting at the delimiter's own length would split or overrun it.
QString substringFromDelim(const QString &receiver, const QString &delim)
{
    const std::optional<Range> found = defaultFind(receiver, delim);
    if (!found)
        return receiver;
    // If the receiver is "e", U+0301, "x" and delim is the single unit U+00E9, the match covers
    // units 0 and 1, so end() is 2 and "x" remains.
    return present(receiver.sliced(found->end()));
}

QString substringFromDelim(const QString &receiver, const QString &fromDelim, const QString &toDelim)
{
    const std::optional<Range> start = defaultFind(receiver, fromDelim);
    if (!start)
        return receiver;
    const QString rest = present(receiver.sliced(start->end()));
    // The second search runs on the rest, so its start is an index into rest, not into the
    // receiver, and a toDelim standing before fromDelim is ignored. For "a]b[c]d" with "[" and
    // "]", rest is "c]d", the match starts at 1 and the result is "c".
    const std::optional<Range> end = defaultFind(rest, toDelim);
    if (!end)
        return rest;
    return present(rest.first(end->start));
}

QString clean(const QString &receiver, const QString &allowed)
{
    if (receiver.isEmpty())
        return receiver;
    const CharacterSet allowedSet = CharacterSet::fromCharacters(allowed);
    detail::Scanner scanner(receiver);
    QString result = u""_s;
    QString run;
    while (!scanner.isAtEnd()) {
        if (scanner.scanCharactersFromSet(allowedSet, &run))
            result += run;
        else
            scanner.skip();
        // Moving on by one unit guarantees progress even when a pass scanned nothing; after a run,
        // the unit passed over is the one that ended it. The bound keeps the location from going
        // beyond the end.
        if (scanner.location() < receiver.size())
            scanner.setLocation(scanner.location() + 1);
    }
    return result;
}

bool hasCaseInsensitivePrefix(const QString &receiver, const QString &prefix)
{
    // Every string starts with the empty string, so an empty prefix has to be refused explicitly.
    if (receiver.isNull() || prefix.isEmpty())
        return false;
    // ASCII lower-cases unit by unit: no need to build the lower-case forms.
    if (detail::isAscii(receiver) && detail::isAscii(prefix))
        return receiver.startsWith(prefix, Qt::CaseInsensitive);
    // Both sides are lowered as whole strings before comparing, because a mapping can depend on
    // neighbouring letters or change the length.
    return detail::lowercase(receiver).startsWith(detail::lowercase(prefix), Qt::CaseSensitive);
}

bool hasCaseInsensitiveSuffix(const QString &receiver, const QString &suffix)
{
    if (receiver.isNull() || suffix.isEmpty())
        return false;
    if (detail::isAscii(receiver) && detail::isAscii(suffix))
        return receiver.endsWith(suffix, Qt::CaseInsensitive);
    return detail::lowercase(receiver).endsWith(detail::lowercase(suffix), Qt::CaseSensitive);
}

QString deprefix(const QString &receiver, const QString &prefix)
{
    if (receiver.isEmpty())
        return receiver;
    // Made once, by the thread-safe initialisation of a function-local static.
    static const std::array<QString, 3> connectors{u""_s, u" "_s, u"-"_s};
    for (const QString &connector : connectors) {
        const QString candidate = prefix + connector;
        // The first candidate that matches decides, and just one cut is made. An empty candidate
        // is passed over because it would match any receiver and end the loop without cutting
        // anything.
        if (!candidate.isEmpty() && receiver.startsWith(candidate, Qt::CaseSensitive))
            return present(receiver.sliced(candidate.size()));
    }
    return receiver;
}

QString desuffix(const QString &receiver, const QString &suffix)
{
    if (receiver.isEmpty() || suffix.isEmpty() || !receiver.endsWith(suffix, Qt::CaseSensitive))
        return receiver;
    return present(receiver.first(receiver.size() - suffix.size()));
}

QString deprefixCaseInsensitive(const QString &receiver, const QString &prefix)
{
    if (receiver.isEmpty() || !hasCaseInsensitivePrefix(receiver, prefix))
        return receiver;
    // The cut is at the argument's own length, even where lower-casing changed
    // a length and the matched text is longer or shorter; a cut past the end
    // leaves nothing.
    return present(receiver.sliced(std::min(prefix.size(), receiver.size())));
}

QString desuffixCaseInsensitive(const QString &receiver, const QString &suffix)
{
    if (receiver.isEmpty() || !hasCaseInsensitiveSuffix(receiver, suffix))
        return receiver;
    // The smaller size keeps the count from going negative. A receiver of the one unit U+0130
    // lower-cases to "i" plus U+0307, so it ends with that two-unit suffix; the cut is then 1
    // unit, not 2, and nothing is left.
    return present(receiver.first(receiver.size() - std::min(suffix.size(), receiver.size())));
}

namespace {

bool isListed(QChar unit, const QStringList &list)
{
    for (const QString &element : list) {
        // The size test comes first, so an empty element is never indexed. A character made of a
        // surrogate pair cannot be trimmed, since its halves are compared separately.
        if (element.size() == 1 && element[0] == unit)
            return true;
    }
    return false;
}

} // namespace

QString trimFromStart(const QString &receiver, const QStringList &list)
{
    if (receiver.isEmpty())
        return receiver;
    qsizetype start = 0;
    // The bound is tested before the unit is read; a receiver made up wholly of listed units stops
    // at its size and leaves nothing.
    while (start < receiver.size() && isListed(receiver[start], list))
        ++start;
    return start == 0 ? receiver : present(receiver.sliced(start));
}

QString trimFromEnd(const QString &receiver, const QStringList &list)
{
    if (receiver.isEmpty())
        return receiver;
    qsizetype end = receiver.size();
    // end is one past the last unit kept, so it must be above 0 before end - 1 is read.
    while (end > 0 && isListed(receiver[end - 1], list))
        --end;
    return end == receiver.size() ? receiver : present(receiver.first(end));
}

QString trimFromBoth(const QString &receiver, const QStringList &list)
{
    if (receiver.isEmpty())
        return receiver;
    // When the first pass removes everything, the second returns at its empty test.
    return trimFromEnd(trimFromStart(receiver, list), list);
}

QString padToLength(const QString &receiver, quint64 length, bool atEnd, const QString &withCharacter)
{
    // An empty pad can never reach the target: give the receiver back rather than loop.
    if (receiver.isNull() || withCharacter.isEmpty() || quint64(receiver.size()) >= length)
        return receiver;
    // The length test above guarantees a positive difference, so this unsigned subtraction cannot
    // wrap.
    const quint64 missing = length - quint64(receiver.size());
    // Rounds up to whole pads, so the result may exceed length. Padding "ab" to 7 with "xyz"
    // misses 5 units, takes (5 + 3 - 1) / 3 = 2 copies and gives 8 units.
    const quint64 copies = (missing + quint64(withCharacter.size()) - 1) / quint64(withCharacter.size());
    // A target beyond what a QString can hold (about 2^30 units) cannot be reached either.
    constexpr quint64 maxUnits = (quint64(1) << 30) - 64;
    // The division is tested first: it bounds copies, so the multiplication after it cannot
    // overflow.
    if (copies > maxUnits / quint64(withCharacter.size()) || copies * quint64(withCharacter.size()) + quint64(receiver.size()) > maxUnits)
        return receiver;
    const QString pad = withCharacter.repeated(qsizetype(copies));
    return atEnd ? receiver + pad : pad + receiver;
}

QString padStartToLength(const QString &receiver, quint64 length)
{
    return padToLength(receiver, length, false, u" "_s);
}

QString padEndToLength(const QString &receiver, quint64 length)
{
    return padToLength(receiver, length, true, u" "_s);
}

QString snr(const QString &receiver, const QString &target, const QString &replaceWith)
{
    if (receiver.isEmpty() || target.isEmpty())
        return receiver;
    // Without a match the receiver itself is returned and no modified copy is built.
    if (!receiver.contains(target, Qt::CaseSensitive))
        return receiver;
    QString result = receiver;
    // Inserted text is not searched again within this call: "aaa" with "aa" replaced by "b" gives
    // "ba". truncatePathString relies on this function to turn the "//" that joining makes after a
    // root component into "/".
    result.replace(target, replaceWith, Qt::CaseSensitive);
    return present(result);
}

QString snrBatch(const QString &receiver, const QStringList &targets, const QStringList &replaceArray)
{
    if (receiver.isEmpty())
        return receiver;
    QString result = receiver;
    const qsizetype pairs = std::min(targets.size(), replaceArray.size());
    // The order of pairs matters, since later targets also match text put in by earlier ones: "ab"
    // with a to b, then b to c, becomes "bb" and then "cc".
    for (qsizetype i = 0; i < pairs; ++i)
        result = snr(result, targets[i], replaceArray[i]);
    return result;
}

QString uuidString()
{
    // QUuid writes its hex digits in lower case, hence the conversion.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace KVE_NSStringAdditions
