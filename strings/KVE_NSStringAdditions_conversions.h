// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace KVE_NSStringAdditions {
} // namespace KVE_NSStringAdditions
