// SPDX-License-Identifier: MIT
// The HTML import on any text: never a NUL or a lone surrogate in the result,
// never longer than the input, both operations agree, and text with nothing
// for HTML to read comes back as it is. A slow input shows as a timeout.
#include "KVE_NSStringAdditions.h"
#include "StringFuzzSupport.h"

#include <QStringList>

#include <algorithm>

namespace S = KVE_NSStringAdditions;
using namespace StringFuzzSupport;

namespace {

bool isPlain(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'<' || c == u'&' || c == u'\0' || c == u'\r' || c == u'\n' || c == u'\t' || c == u'\f'
            || c == u' ';
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachReading(data, size, [](const QString &text) {
        const QString flat = S::flattenHTML(text);
        const auto converted = S::convertHTMLEntities(text);
        if (hasLoneSurrogate(text)) {
            if (flat != text || converted)
                die("a receiver with a lone surrogate is not kept", text);
            return;
        }
        if (!converted)
            die("no text from a receiver with a UTF-8 form", text);
        // A short receiver that Mac OS Roman cannot hold comes back from flattenHTML as it is.
        const bool flatImported = text.size() > 3 || flat != text;
        for (const QString &result : flatImported ? QStringList{flat, *converted} : QStringList{*converted}) {
            if (result.contains(QChar(0)) || hasLoneSurrogate(result))
                die("NUL or lone surrogate in the result", text);
            if (result.size() > text.size())
                die("result longer than the input", text);
        }
        if (text.size() > 3 && flat != *converted)
            die("the two imports disagree", text);
        if (text.size() > 3 && isPlain(text) && flat != text)
            die("plain text changed", text);
    });
    return 0;
}
