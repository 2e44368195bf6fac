// SPDX-License-Identifier: MIT
#include "KVE_MinuteSecondFormatter.h"
