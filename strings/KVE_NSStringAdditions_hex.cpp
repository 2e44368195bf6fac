// SPDX-License-Identifier: MIT
#include "KVE_NSStringAdditions.h"
