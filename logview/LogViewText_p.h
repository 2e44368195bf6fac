// SPDX-License-Identifier: MIT
#pragma once

#include "UiText.h"

#include <QString>

namespace LogViewText {

// The split button's tool tip, before and after the split (keys in "ui").
inline constexpr char splitToolTip[] = "Split Log View";
inline constexpr char unsplitToolTip[] = "Remove Log View Split";

// The text for key in table, or in "Localizable" when the bundle has no such table.
inline QString lookup(const char *table, const char *key)
{
    return UiText::lookup(UiText::hasTable(QString::fromLatin1(table)) ? table : UiText::localizable,
                          QString::fromUtf8(key));
}

// format with its "%@" replaced by argument.
inline QString withArgument(QString format, const QString &argument)
{
    if (const qsizetype at = format.indexOf(u"%@"); at >= 0)
        format.replace(at, 2, argument);
    return format;
}

} // namespace LogViewText
