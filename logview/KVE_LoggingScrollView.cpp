// SPDX-License-Identifier: MIT
#include "KVE_LoggingScrollView.h"
