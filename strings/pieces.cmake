# SPDX-License-Identifier: MIT
target_sources(corvane_strings PRIVATE KVE_NSStringAdditions_pieces.h KVE_NSStringAdditions_pieces.cpp)
