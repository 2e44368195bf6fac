# SPDX-License-Identifier: MIT
target_sources(corvane_strings PRIVATE
    KVE_NSStringAdditions_pieces.h KVE_NSStringAdditions_pieces.cpp
    KVE_NSStringAdditions_paths.h KVE_NSStringAdditions_paths.cpp
    KVE_NSStringAdditions_display.h KVE_NSStringAdditions_display.cpp
)
