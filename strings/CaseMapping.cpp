// SPDX-License-Identifier: MIT
#include "CaseMapping_p.h"
#include "StringSupport_p.h"

#include <unicode/ustring.h>

#include <limits>

namespace KVE_NSStringAdditions::detail {

namespace {

using CaseFunction = int32_t (*)(UChar *, int32_t, const UChar *, int32_t, const char *, UErrorCode *);

QString mapCase(QStringView text, CaseFunction map)
{
    if (text.isNull())
        return {};
    // ICU counts in int32_t; no string of the library comes near that.
    Q_ASSERT(text.size() <= std::numeric_limits<int32_t>::max() / 3);
    const auto source = reinterpret_cast<const UChar *>(text.utf16());
    const auto length = int32_t(text.size());
    // A full mapping at most triples the length; most texts keep theirs, so
    // try that first and grow once when ICU asks for more.
    QString result(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t needed = map(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        result.resize(needed);
        status = U_ZERO_ERROR;
        needed = map(reinterpret_cast<UChar *>(result.data()), int32_t(result.size()), source, length, "", &status);
    }
    // ICU fails only on bad arguments or memory; the text itself is never refused.
    if (U_FAILURE(status))
        return text.toString();
    result.truncate(needed);
    return present(result);
}

} // namespace

QString lowercase(QStringView text)
{
    return mapCase(text, u_strToLower);
}

QString uppercase(QStringView text)
{
    return mapCase(text, u_strToUpper);
}

} // namespace KVE_NSStringAdditions::detail
