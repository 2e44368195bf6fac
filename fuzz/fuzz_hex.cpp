// SPDX-License-Identifier: MIT
// Hex decoding of any text; decode(encode(x)) == x for text of units up to U+00FF.
#include "KVE_NSStringAdditions.h"
#include "StringFuzzSupport.h"

#include <algorithm>

namespace S = KVE_NSStringAdditions;
using namespace StringFuzzSupport;

// Decodes each reading to check the length bound, then round-trips the readings whose units all
// fit in two hex digits.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachReading(data, size, [](const QString &text) {
        const QString decoded = S::convertFromHex(text);
        // Integer division drops an odd last unit: five units allow at most two decoded
        // characters.
        if (text.size() > 1 && decoded.size() > text.size() / 2)
            die("more characters than pairs", text);
        const bool narrow = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
        // all_of is true for empty text, so emptiness needs its own test.
        if (!narrow || text.isEmpty())
            return;
        const QString encoded = S::convertToHex(text);
        if (encoded.size() != 2 * text.size())
            die("two digits per unit", text);
        if (S::convertFromHex(encoded) != text)
            die("decode(encode(x)) != x", text);
    });
    return 0;
}
