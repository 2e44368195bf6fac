// SPDX-License-Identifier: MIT
#include "KVE_NSEventAdditions.h"
