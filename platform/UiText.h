// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

// The string tables "ui", "global" and "Localizable": Qt translation contexts
// of the same names, English source texts as keys, shipped as
// :/i18n/<table>_<language>.qm. A missing entry yields the key itself.
namespace UiText {

inline constexpr char ui[] = "ui";
inline constexpr char global[] = "global";
inline constexpr char localizable[] = "Localizable";

// The text for key in table (a context name such as UiText::ui).
QString lookup(const char *table, const QString &key);

// Shorthand for lookup(UiText::ui, key).
inline QString ui_(const QString &key) { return lookup(ui, key); }

// format with its placeholders ("%@", "%d", "%ld") replaced, in order, by
// values; placeholders beyond the values stay as they are. A value is never
// searched for placeholders itself.
QString fill(const QString &format, std::initializer_list<QString> values);

// True when the resources hold :/i18n/<table>.qm (the source-language file,
// possibly empty): the bundle "has" that table.
bool hasTable(const QString &table);

// Installs the translators for the system language, once; called by main():
// Qt's own (qtbase, when installed) and the string tables.
void installTranslators();

} // namespace UiText
