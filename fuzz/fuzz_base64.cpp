// SPDX-License-Identifier: MIT
// Base64 decoding of any text; decode(encode(x)) == x for text with a UTF-8 form.
#include "KVE_NSStringAdditions.h"
#include "StringFuzzSupport.h"

namespace S = KVE_NSStringAdditions;
using namespace StringFuzzSupport;

// Decodes each reading of the input, then encodes that reading and decodes it again, aborting on
// the first result that breaks a rule.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachReading(data, size, [](const QString &text) {
        const auto decoded = S::convertFromBase64(text);
        if (hasLoneSurrogate(text))
            return;
        if (decoded && hasLoneSurrogate(*decoded))
            die("decoding gave a lone surrogate", text);
        const QString encoded = S::convertToBase64(text);
        // Each started group of three UTF-8 bytes takes four characters: 4 bytes give (4 + 2) / 3
        // * 4 = 8, and empty text gives 0.
        if (encoded.size() % 4 != 0 || encoded.size() != (text.toUtf8().size() + 2) / 3 * 4)
            die("encoded length", text);
        if (S::convertFromBase64(encoded) != text)
            die("decode(encode(x)) != x", text);
    });
    return 0;
}
