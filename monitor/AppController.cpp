// SPDX-License-Identifier: MIT
#include "AppController.h"
