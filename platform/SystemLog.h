// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace SystemLog {

// Writes one system-log entry to standard error: the date, the process name
// and id, then the text (it may span lines). Control characters other than tab
// and line feed are written escaped (ControlEscapes: C0 and DEL as \xHH, C1 as
// \u{HHHH}), so that a caller's name cannot drive the terminal or the journal
// viewer; the activity log itself keeps the text exact. Safe from any thread.
void write(const QString &text);

} // namespace SystemLog
