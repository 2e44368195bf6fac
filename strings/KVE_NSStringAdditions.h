// SPDX-License-Identifier: MIT
#pragma once

// The string library: free functions whose first parameter is the receiver.
// A null QString is a missing string; lengths and indices count UTF-16 units.
// Callers include this header only; the topic headers are its parts.

#include "KVE_NSStringAdditions_core.h"        // core helpers
#include "KVE_NSStringAdditions_pieces.h"      // text pieces and case
#include "KVE_NSStringAdditions_quoting.h"     // quoting, escaping and cleaning
#include "KVE_NSStringAdditions_hex.h"         // hex and Base64
#include "KVE_NSStringAdditions_paths.h"       // paths and aliases
#include "KVE_NSStringAdditions_display.h"     // display fitting
#include "KVE_NSStringAdditions_matching.h"    // pattern matching and parsing
#include "KVE_NSStringAdditions_conversions.h" // small conversions
