// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
#include "CaseMapping_p.h"
#include "StringSupport_p.h"

#include "UiText.h"

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

using detail::CharacterSet;

// Inverting "alphanumeric plus hyphen" makes every other code point a separator, so "well-known"
// stays one word while "it's" splits at the apostrophe. The set is built on the first call and the
// same instance is returned afterwards.
const CharacterSet &wordSeparators()
{
    static const CharacterSet set = CharacterSet::alphanumeric().united(CharacterSet::fromCharacters(u"-")).inverted();
    return set;
}

// Splits at every member of separators, tested per code point, keeping empty
// segments (componentsSeparatedByCharactersInSet:).
QStringList split(const QString &receiver, const CharacterSet &separators)
{
    // Null gives no segments, while an empty string passes through the loop untouched and gives
    // one, so the counts differ: 0 against 1.
    if (receiver.isNull())
        return {};
    QStringList segments;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < receiver.size()) {
        // Stepping by whole code points keeps a surrogate pair together, both when it is tested
        // and when it is skipped as a separator.
        const qsizetype length = CharacterSet::codePointLength(receiver, i);
        if (separators.containsAt(receiver, i)) {
            segments.append(detail::present(receiver.mid(start, i - start)));
            start = i + length;
        }
        i += length;
    }
    // A separator moves start to at least 1, so 0 here means none was found and the receiver is
    // the only segment. For "a b", the loop adds "a" and sets start to 2, leaving "b" for this
    // line.
    segments.append(start == 0 ? receiver : detail::present(receiver.mid(start)));
    return segments;
}

std::optional<QString> elementAt(const QStringList &list, quint64 index)
{
    if (list.isEmpty())
        return std::nullopt;
    // Must come before the range check, which would reject lastIndex as past the end.
    if (index == lastIndex)
        return list.last();
    if (index >= quint64(list.size()))
        return std::nullopt;
    return list.at(qsizetype(index));
}

constexpr auto smallWordsKey = "titleCaseSmallWords"_L1;
// The spaces belong to each search text: " And " cannot match inside "Andrew", nor a word that
// opens or closes the title.
constexpr auto builtInSmallWords = " A | An | And | As | At | Both | But | By | Either | For | From | If | In | Is "
                                   "| Neither | Nor | Of | On | Or | So | The | To | Via | Vs. | With | Yet "_L1;

QString smallWordText()
{
    const char *table = UiText::hasTable(QString::fromLatin1(UiText::ui)) ? UiText::ui : UiText::localizable;
    const QString text = UiText::lookup(table, QString(smallWordsKey));
    // A lookup that gives back the key itself counts as a missing entry.
    return text == smallWordsKey ? QString(builtInSmallWords) : text;
}

} // namespace

quint64 characterCount(const QString &receiver)
{
    return quint64(receiver.size());
}

std::optional<QString> charAtIndex(const QString &receiver, quint64 index)
{
    // Also covers null, and guarantees that back() below has a unit to return.
    if (receiver.isEmpty())
        return std::nullopt;
    if (index == lastIndex)
        return QString(receiver.back());
    if (index >= quint64(receiver.size()))
        return std::nullopt;
    return QString(receiver.at(qsizetype(index)));
}

QString firstCharacter(const QString &receiver)
{
    if (receiver.size() <= 1)
        return receiver;
    return QString(receiver.front());
}

QStringList words(const QString &receiver)
{
    return split(receiver, wordSeparators());
}

quint64 wordCount(const QString &receiver)
{
    // Empty segments count too, so "Hello, world" gives 3.
    return quint64(words(receiver).size());
}

std::optional<QString> wordAtIndex(const QString &receiver, quint64 index)
{
    return elementAt(words(receiver), index);
}

QStringList paragraphs(const QString &receiver)
{
    return split(receiver, CharacterSet::newline());
}

quint64 paragraphCount(const QString &receiver)
{
    return quint64(paragraphs(receiver).size());
}

std::optional<QString> paragraphAtIndex(const QString &receiver, quint64 index)
{
    return elementAt(paragraphs(receiver), index);
}

QString nameCaseString(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    const QString lower = detail::lowercase(receiver);
    QString result;
    result.reserve(lower.size());
    bool capitaliseNext = true;
    for (const QChar c : lower) {
        if (capitaliseNext)
            result += detail::uppercase(QStringView(&c, 1));
        else
            result += c;
        // Tests the built result, not the lower-cased input, because the capital M exists only
        // there: "mcdonald" reaches "Mc" and raises the "d", while "tomcat" reaches "Tomc" and
        // goes on in lower case.
        capitaliseNext = c == u'.' || c == u' ' || c == u'\'' || c == u'-' || result.endsWith("Mc"_L1)
            || result.endsWith("Mac"_L1);
    }
    return result;
}

QString titleCaseString(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    const CharacterSet &whitespace = CharacterSet::whitespaceAndNewline();
    detail::Scanner scanner(receiver);
    QString result = u""_s;
    while (!scanner.isAtEnd()) {
        QString word;
        // Fails when only whitespace remains, which ends the loop without adding it.
        if (!scanner.scanUpToCharactersFromSet(whitespace, &word))
            break;
        result += detail::uppercase(QStringView(word).first(1)) + QStringView(word).mid(1);
        // The scan stops on a whitespace character or at the end; only in the first case is there
        // one to copy and step over.
        if (scanner.location() < receiver.size()) {
            result += receiver.at(scanner.location());
            scanner.setLocation(scanner.location() + 1);
        }
    }
    const QString smallWords = smallWordText();
    // Both lists come from the same text, so each small word shares its index with its lower-case
    // form: " Of " is replaced by " of ".
    return snrBatch(result, smallWords.split(u'|'), detail::lowercase(smallWords).split(u'|'));
}

QString stripDiacritical(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    // Splits a precomposed letter into base and marks, "é" into "e" and U+0301, so that the loop
    // can drop the mark alone.
    const QString decomposed = receiver.normalized(QString::NormalizationForm_D);
    const CharacterSet &marks = CharacterSet::nonBase();
    QString result;
    result.reserve(decomposed.size());
    qsizetype i = 0;
    while (i < decomposed.size()) {
        const qsizetype length = CharacterSet::codePointLength(decomposed, i);
        if (!marks.containsAt(decomposed, i))
            result += QStringView(decomposed).mid(i, length);
        i += length;
    }
    return detail::present(result);
}

} // namespace KVE_NSStringAdditions
