// SPDX-License-Identifier: MIT
// Percent decoding of any text. Escaping what a text decodes to (or the text,
// when it does not decode) and decoding again gives that back; likewise for
// the "+" form of prepForURL and decodeURLString.
#include "KVE_NSStringAdditions.h"
#include "StringFuzzSupport.h"

namespace S = KVE_NSStringAdditions;
using namespace StringFuzzSupport;

namespace {

// Decodes each reading in both forms, then escapes it in both forms and decodes the results, which
// must agree with the first percent decoding. The plain escaped form must also keep to a fixed
// alphabet: ASCII letters and digits, a few punctuation marks, and percent signs followed by two
// upper-case hex digits.
bool isEscapedForm(const QString &text)
{
    static const QString kept = QStringLiteral("-_.~*'(),");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
        if (alnum || kept.contains(text[i]))
            continue;
        const auto upperHex = [&](qsizetype j) {
            return j < text.size()
                && ((text[j] >= u'0' && text[j] <= u'9') || (text[j] >= u'A' && text[j] <= u'F'));
        };
        // "%2F" passes, but "%2f" fails for its lower-case digit and "%2" because the bound check
        // in upperHex finds no second digit.
        if (c != u'%' || !upperHex(i + 1) || !upperHex(i + 2))
            return false;
        // Skips the two digits; the loop's own increment moves past the second one.
        i += 2;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachReading(data, size, [](const QString &text) {
        const auto decoded = S::removePercentEscapes(text);
        const auto fromURL = S::decodeURLString(text);
        if (hasLoneSurrogate(text))
            return;
        if ((decoded && hasLoneSurrogate(*decoded)) || (fromURL && hasLoneSurrogate(*fromURL)))
            die("decoding gave a lone surrogate", text);
        // If "%41" decodes to "A", both round trips must end at "A", not at "%41".
        const QString expected = decoded.value_or(text);
        const QString escaped = S::addPercentEscapes(text);
        if (!isEscapedForm(escaped))
            die("escaped text holds an unescaped character", text);
        if (S::removePercentEscapes(escaped) != expected)
            die("decode(escape(x)) != decoded x", text);
        const QString prepared = S::prepForURL(text);
        if (S::decodeURLString(prepared) != expected)
            die("decodeURLString(prepForURL(x)) != decoded x", text);
    });
    return 0;
}
