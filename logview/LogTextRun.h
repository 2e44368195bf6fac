// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QFont>

// One attribute run of the log: length characters with one font and an
// optional background (an invalid colour is none). The store hands them out,
// the RTF writer takes them.
struct LogTextRun
{
    qsizetype length = 0;
    QFont font;
    QColor background;
};
