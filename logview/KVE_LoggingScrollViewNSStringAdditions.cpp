// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollViewNSStringAdditions.h"

#include <algorithm>

namespace KVE_LoggingScrollViewNSStringAdditions {

namespace {

bool isAscii(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Canonical decomposition, folded when case does not count. QString's own
// folding is the simple one ("\u00df" stays); upper-casing first gives the full
// mapping ("STRASSE" then "strasse"). Folding can undo the canonical order of
// marks, so the folded text is decomposed again.
QString searchForm(const QString &text, bool considerCase)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    if (considerCase)
        return decomposed;
    return decomposed.toUpper().toLower().normalized(QString::NormalizationForm_D);
}

bool continuesCombiningSequence(const QString &text, qsizetype position)
{
    if (position >= text.size())
        return false;
    const QChar c = text.at(position);
    return c.combiningClass() != 0 || c.category() == QChar::Mark_Enclosing || c.category() == QChar::Mark_NonSpacing;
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
    if (receiver.isNull() || key.isEmpty())
        return false;
    // The common case in the log (ASCII entries, ASCII keys) needs no
    // normalisation: ASCII text is its own canonical form and folds by ASCII.
    if (isAscii(receiver) && isAscii(key))
        return receiver.contains(key, considerCase ? Qt::CaseSensitive : Qt::CaseInsensitive);

    const QString text = searchForm(receiver, considerCase);
    const QString needle = searchForm(key, considerCase);
    if (needle.isEmpty())
        return false;
    for (qsizetype from = text.indexOf(needle); from >= 0; from = text.indexOf(needle, from + 1)) {
        // "e" must not be found in the first half of "e\u0301".
        if (!continuesCombiningSequence(text, from + needle.size()))
            return true;
    }
    return false;
}

} // namespace KVE_LoggingScrollViewNSStringAdditions
