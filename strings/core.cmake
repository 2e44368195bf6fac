# SPDX-License-Identifier: MIT
target_sources(corvane_strings PRIVATE
    KVE_NSStringAdditions_core.h KVE_NSStringAdditions_core.cpp
    KVE_NSStringAdditions_quoting.h KVE_NSStringAdditions_quoting.cpp
    KVE_NSStringAdditions_hex.h KVE_NSStringAdditions_hex.cpp
)
