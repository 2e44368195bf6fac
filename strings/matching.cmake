# SPDX-License-Identifier: MIT
target_sources(corvane_strings PRIVATE
    KVE_NSStringAdditions_matching.h KVE_NSStringAdditions_matching.cpp
    KVE_NSStringAdditions_conversions.h KVE_NSStringAdditions_conversions.cpp
    # Fixed C-library locales for regular expressions and number readers.
    LocaleScope_p.h LocaleScope.cpp
)
