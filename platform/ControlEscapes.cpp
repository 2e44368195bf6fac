// SPDX-License-Identifier: MIT
#include "ControlEscapes.h"

namespace ControlEscapes {

// Rewrites control characters as visible hex escapes: one function builds a single escape, the
// other scans a text and calls it for each control except tab and line feed.
void append(QString &out, char16_t control)
{
    static constexpr char16_t hex[] = u"0123456789ABCDEF";
    if (control < 0x80) {
        out += u"\\x";
        out += QChar(hex[control >> 4]);
        out += QChar(hex[control & 0xf]);
        return;
    }
    out += u"\\u{";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += QChar(hex[(control >> shift) & 0xf]);
    out += u'}';
}

QString escapedKeepingTabAndLineFeed(const QString &text)
{
    const auto escapes = [](char16_t unit) { return isControl(unit) && unit != u'\t' && unit != u'\n'; };
    qsizetype first = 0;
    while (first < text.size() && !escapes(text.at(first).unicode()))
        ++first;
    if (first == text.size())
        return text;
    QString out;
    // An escape is longer than its character; the 16 extra units leave room for a few before the
    // string must grow.
    out.reserve(text.size() + 16);
    out += QStringView(text).left(first);
    for (qsizetype i = first; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (escapes(unit))
            append(out, unit);
        else
            out += QChar(unit);
    }
    return out;
}

} // namespace ControlEscapes
