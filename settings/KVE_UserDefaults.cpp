// SPDX-License-Identifier: MIT
#include "KVE_UserDefaults.h"
