// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace SystemLog {

// Writes one system-log entry to standard error: the date, the process name
// and id, then the text as it is (it may span lines). Safe from any thread.
void write(const QString &text);

} // namespace SystemLog
