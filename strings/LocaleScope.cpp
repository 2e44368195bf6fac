// SPDX-License-Identifier: MIT
#include "LocaleScope_p.h"

#include <initializer_list>

namespace KVE_NSStringAdditions::detail {

// Each handle is created once, on first use, and shared by later callers, so none of them may free
// it.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

locale_t utf8Locale()
{
    static const locale_t locale = [] {
        // newlocale returns null for a name the system lacks, so the first installed one wins.
        for (const char *name : { "C.UTF-8", "C.utf8", "en_US.UTF-8" }) {
            if (const locale_t l = newlocale(LC_ALL_MASK, name, nullptr))
                return l;
        }
        return cLocale();
    }();
    return locale;
}

} // namespace KVE_NSStringAdditions::detail
