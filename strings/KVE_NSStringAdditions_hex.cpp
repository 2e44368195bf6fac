// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"

#include "StringSupport_p.h"

#include <array>

using namespace Qt::StringLiterals;

namespace KVE_NSStringAdditions {

namespace {

constexpr char16_t upperHex[] = u"0123456789ABCDEF";
constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte outside the alphabet decodes as 0 (it is neither skipped nor
// refused). A constant table needs no one-time initialisation at all.
constexpr std::array<quint8, 256> makeBase64Table()
{
    std::array<quint8, 256> table{};
    for (int i = 0; i < 64; ++i)
        table[size_t(static_cast<unsigned char>(base64Alphabet[i]))] = quint8(i);
    return table;
}
constexpr std::array<quint8, 256> base64Values = makeBase64Table();


qsizetype hexWidth(char16_t unit)
{
    return unit <= 0xFF ? 2 : unit <= 0xFFF ? 3 : 4;
}

// What the scanner's hex reading gives for a pair: leading whitespace skipped,
// an optional 0x prefix (of which the "0" alone is the number when no digit
// follows), then the digits of the pair. std::nullopt: no hex number at all.
std::optional<uint> scanHexPair(char16_t first, char16_t second)
{
    const int a = detail::hexDigitValue(first);
    const int b = detail::hexDigitValue(second);
    if (a >= 0) {
        if (b >= 0)
            return uint(a * 16 + b);
        return uint(a); // also "0x" with no digit after it
    }
    if (detail::CharacterSet::whitespaceAndNewline().contains(first) && b >= 0)
        return uint(b);
    return std::nullopt;
}

} // namespace

QString convertToHex(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    qsizetype length = 0;
    for (QChar unit : receiver)
        length += hexWidth(unit.unicode());
    QString result(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (QChar unit : receiver) {
        const char16_t c = unit.unicode();
        const qsizetype width = hexWidth(c);
        for (qsizetype shift = (width - 1) * 4; shift >= 0; shift -= 4)
            *out++ = upperHex[(c >> shift) & 15];
    }
    return result;
}

// A pair without a hex number adds nothing (rather than repeating the previous
// pair's character); values 00..FF are read as U+0000..U+00FF, which makes this
// the inverse of convertToHex for every unit up to U+00FF.
QString convertFromHex(const QString &receiver)
{
    if (receiver.isEmpty())
        return receiver;
    const qsizetype pairs = receiver.size() / 2;
    QString result(pairs, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    const char16_t *units = QStringView(receiver).utf16();
    for (qsizetype i = 0; i < pairs; ++i) {
        if (const std::optional<uint> value = scanHexPair(units[2 * i], units[2 * i + 1]))
            *out++ = char16_t(*value & 0xFF);
    }
    result.truncate(out - reinterpret_cast<char16_t *>(result.data()));
    return detail::present(result);
}

QString convertToBase64(const QString &receiver)
{
    if (receiver.isNull())
        return receiver;
    const std::optional<QByteArray> bytes = detail::encodeUtf8Strict(receiver);
    if (!bytes || bytes->isEmpty())
        return u""_s;
    return QString::fromLatin1(bytes->toBase64());
}

std::optional<QString> convertFromBase64(const QString &receiver)
{
    if (receiver.isNull())
        return std::nullopt;
    const std::optional<QByteArray> bytes = detail::encodeUtf8Strict(receiver);
    if (!bytes || bytes->size() % 4 != 0)
        return receiver;
    qsizetype m = bytes->size();
    while (m > 0 && bytes->at(m - 1) == '=')
        --m;
    const qsizetype outputSize = 3 * m / 4;
    QByteArray output(outputSize, Qt::Uninitialized);
    const auto *in = reinterpret_cast<const unsigned char *>(bytes->constData());
    char *out = output.data();
    qsizetype written = 0;
    auto put = [&](uint byte) {
        if (written < outputSize)
            out[written++] = char(byte & 0xFF);
    };
    for (qsizetype at = 0; at < m; at += 4) {
        // A short last group is completed with zero values; nothing past m is read.
        const uint a = base64Values[in[at]];
        const uint b = at + 1 < m ? base64Values[in[at + 1]] : 0;
        const uint c = at + 2 < m ? base64Values[in[at + 2]] : 0;
        const uint d = at + 3 < m ? base64Values[in[at + 3]] : 0;
        put((a << 2) | (b >> 4));
        put((b << 4) | (c >> 2));
        put((c << 6) | d);
    }
    return detail::decodeUtf8Strict(output);
}

} // namespace KVE_NSStringAdditions
