# SPDX-License-Identifier: MIT
target_sources(corvane_strings PRIVATE KVE_NSStringAdditions_core.h KVE_NSStringAdditions_core.cpp)
