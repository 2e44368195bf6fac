// SPDX-License-Identifier: MIT
#include "PhoneNumberFormatter.h"
