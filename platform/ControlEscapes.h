// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringView>

// Text from outside (a caller's display name, a Skype line) must not drive the
// terminal or journal viewer it is shown in. Where such text leaves the
// program for a terminal, C0 controls and DEL are written as \xHH and C1
// controls as \u{HHHH} (upper-case hex digits); everything else stays as it is.
namespace ControlEscapes {

// U+0000-U+001F, U+007F-U+009F.
constexpr bool isControl(char16_t unit)
{
    return unit < 0x20 || (unit >= 0x7f && unit <= 0x9f);
}

// Appends the escape of one control character (isControl(control) holds).
void append(QString &out, char16_t control);

// text with every control escaped except tab and line feed; text itself
// (shared, not copied) when it holds none.
QString escapedKeepingTabAndLineFeed(const QString &text);

} // namespace ControlEscapes
