// SPDX-License-Identifier: MIT
#pragma once

#include "BurstLog.h"

#include <QString>

// What a source takes from its service about a caller, bounded: a number of
// at most 64 UTF-16 units, a name of 1 024, a device of 256. A longer text is
// cut, never inside a surrogate pair, and ends in "…" (within the bound);
// the source's log says so (BurstLog: one line, not one per call).
class CallerText
{
public:
    static constexpr qsizetype numberLimit = 64;
    static constexpr qsizetype nameLimit = 1024;
    static constexpr qsizetype deviceLimit = 256;

    // sourceName names the source in the log line.
    explicit CallerText(const QString &sourceName);

    QString number(const QString &text) { return bounded(text, numberLimit, u"number"); }
    QString name(const QString &text) { return bounded(text, nameLimit, u"name"); }
    QString device(const QString &text) { return bounded(text, deviceLimit, u"device name"); }

    // text in at most limit units, "…" included when it was cut.
    static QString cut(const QString &text, qsizetype limit);

private:
    QString bounded(const QString &text, qsizetype limit, QStringView what);

    QString m_sourceName;
    BurstLog m_log;
};
