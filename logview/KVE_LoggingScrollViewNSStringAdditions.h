// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The log view's own string operations, so that the log view needs none of the
// string library. The receiver is the first parameter; a null QString is a
// missing string, for which nothing runs (false, or a null result).
namespace KVE_LoggingScrollViewNSStringAdditions {

// True exactly when the receiver has length 0 (a string of spaces is not
// blank, a missing string is not blank either).
bool KVE_LSV_isBlankString(const QString &receiver);

// Replaces every occurrence of searches[i] by replacements[i], pair after pair
// in list order, comparing UTF-16 units literally; later pairs see the result
// of earlier ones. A blank receiver is returned as it is. Pairs without a
// replacement (replacements shorter than searches) are not applied.
QString KVE_LSV_snrBatch(const QString &receiver, const QStringList &searches, const QStringList &replacements);

// True when key occurs in the receiver. With considerCase false the search
// ignores case (full Unicode case folding); either way canonically equivalent
// sequences match ("e\u0301" finds "\u00e9"), and a match never ends inside a
// combining sequence. An empty or missing key is never contained. Time linear
// in the receiver's length, whatever its marks.
bool KVE_LSV_containsString(const QString &receiver, const QString &key, bool considerCase);

// A receiver prepared once for several KVE_LSV_containsString() tests with
// the same considerCase (the highlight rule asks up to seven keys of one
// entry): its canonical, folded form is made on the first key that needs it.
class KVE_LSV_PreparedString
{
public:
    KVE_LSV_PreparedString(const QString &receiver, bool considerCase);
    bool containsString(const QString &key) const;

private:
    QString m_receiver;
    bool m_considerCase;
    bool m_isAscii;
    mutable std::optional<QString> m_searchForm;
};

} // namespace KVE_LoggingScrollViewNSStringAdditions
