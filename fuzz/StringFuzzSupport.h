// SPDX-License-Identifier: MIT
#pragma once

// Shared by the string library's fuzz targets: each input is read twice, as
// UTF-8 text and as raw UTF-16 units (lone surrogates included), and every
// broken invariant aborts with the text that broke it.

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace StringFuzzSupport {

inline QString fromUtf8(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

inline QString fromUnits(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(data[2 * i] | data[2 * i + 1] << 8));
    return text;
}

// Calls check with each reading of the input, never a null (missing) string.
template<typename Check>
void forEachReading(const uint8_t *data, size_t size, Check check)
{
    for (QString text : {fromUtf8(data, size), fromUnits(data, size)})
        check(text.isNull() ? QStringLiteral("") : text);
}

inline bool hasLoneSurrogate(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

[[noreturn]] inline void die(const char *what, const QString &text)
{
    std::fprintf(stderr, "invariant broken: %s\ninput units:", what);
    for (QChar c : text)
        std::fprintf(stderr, " %04X", c.unicode());
    std::fprintf(stderr, "\n");
    std::abort();
}

} // namespace StringFuzzSupport
