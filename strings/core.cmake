# SPDX-License-Identifier: MIT
target_sources(corvane_strings PRIVATE
    KVE_NSStringAdditions_core.h KVE_NSStringAdditions_core.cpp
    KVE_NSStringAdditions_quoting.h KVE_NSStringAdditions_quoting.cpp
    KVE_NSStringAdditions_hex.h KVE_NSStringAdditions_hex.cpp
    # Character sets, scanner, UTF-8 and default comparison shared by the topic files.
    StringSupport_p.h StringSupport.cpp
    # Full case mapping through ICU (Final_Sigma included).
    CaseMapping_p.h CaseMapping.cpp
    # HTML import that loads nothing from outside; its table of named references.
    HtmlImport_p.h HtmlImport.cpp HtmlEntities.inc
)
