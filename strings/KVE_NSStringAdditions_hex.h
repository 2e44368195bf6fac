// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Hex and Base64 conversion. The hex operations work on UTF-16 code units, the
// Base64 operations on the UTF-8 bytes of the text. Common rules as in
// KVE_NSStringAdditions_core.h (null receiver: null string or std::nullopt).
namespace KVE_NSStringAdditions {

// Each code unit as upper-case hex with at least two digits ("%02X"), no
// separators: "Hi" -> "4869", U+0101 -> "101". A blank receiver is unchanged.
QString convertToHex(const QString &receiver);

// Each pair of characters read as a hex number (leading whitespace skipped, an
// optional 0x prefix accepted) gives the character of its low 8 bits, 00..FF
// read as U+0000..U+00FF; a pair with no hex number adds nothing; an odd last
// character is ignored. One character gives the empty string.
QString convertFromHex(const QString &receiver);

// Standard padded Base64 (RFC 4648) of the UTF-8 bytes, no line breaks. A
// receiver with no UTF-8 form (lone surrogate) gives the empty string.
QString convertToBase64(const QString &receiver);

// Decodes Base64 whose UTF-8 length is a multiple of 4 (else: the receiver
// unchanged). Trailing "=" are dropped; any other byte outside the alphabet
// (space, line break, inner "=") counts and decodes as 0. None when the
// decoded bytes are not UTF-8.
std::optional<QString> convertFromBase64(const QString &receiver);

} // namespace KVE_NSStringAdditions
