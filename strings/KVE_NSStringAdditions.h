// SPDX-License-Identifier: MIT
#pragma once

// The string library: free functions whose first parameter is the receiver.
// A null QString is a missing string; lengths and indices count UTF-16 units.
// Callers include this header only; the topic headers are its parts.

#include "KVE_NSStringAdditions_core.h"
#include "KVE_NSStringAdditions_pieces.h"
#include "KVE_NSStringAdditions_matching.h"
