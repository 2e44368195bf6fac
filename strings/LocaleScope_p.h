// SPDX-License-Identifier: MIT
#pragma once

// Fixed C-library locales for the matching and number-reading helpers, so that
// their results do not depend on the user's locale. Private to strings/.

#include <locale.h>

namespace KVE_NSStringAdditions::detail {

// The "C" locale, for number readers (strtod_l and friends).
locale_t cLocale();
// The "C.UTF-8" locale, for regcomp/regexec over UTF-8 text; the C locale when
// the system has no UTF-8 variant of it.
locale_t utf8Locale();

// Makes a locale the calling thread's for the scope's lifetime.
class LocaleScope
{
public:
    explicit LocaleScope(locale_t locale)
        : m_previous(locale ? uselocale(locale) : nullptr)
    { }
    ~LocaleScope()
    {
        if (m_previous)
            uselocale(m_previous);
    }
    LocaleScope(const LocaleScope &) = delete;
    LocaleScope &operator=(const LocaleScope &) = delete;

private:
    locale_t m_previous;
};

} // namespace KVE_NSStringAdditions::detail
