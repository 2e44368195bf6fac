// SPDX-License-Identifier: MIT
#pragma once

#include "CallHistoryStore.h"

#include <QString>

// `corvane-skype-monitor --export-calls FILE`: the history as CSV (the
// README's "Command line" shows the columns), read from the history's file
// read-only in one snapshot, never migrated, so that it runs beside a
// monitor that is writing. Needs no application object.
namespace CallHistoryExport {

// Writes the calls of store (open) to target atomically ("-": standard
// output); the reason when that failed, else an empty string.
QString writeCsv(CallHistoryStore &store, const QString &target);

// Writes the history at historyPath to target ("-": standard output;
// otherwise atomically). The exit status: 0, or 1 with a message on standard
// error (no history, a newer schema, a file that cannot be read or written).
int exportCalls(const QString &target, const QString &historyPath = CallHistoryStore::defaultPath());

} // namespace CallHistoryExport
