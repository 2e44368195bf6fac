// SPDX-License-Identifier: MIT
#pragma once

// Full Unicode case mapping for the string library, through ICU with the root
// locale: locale-independent, lengths may change ("ß" upper-cases to "SS"),
// and lower-casing applies the context rule Final_Sigma that QString lacks
// ("ΟΔΟΣ" gives "οδος", not "οδοσ"). Private to strings/.

#include <QString>
#include <QStringView>

namespace KVE_NSStringAdditions::detail {

// A null text gives a null string, an empty one an empty (non-null) string.
QString lowercase(QStringView text);
QString uppercase(QStringView text);

} // namespace KVE_NSStringAdditions::detail
