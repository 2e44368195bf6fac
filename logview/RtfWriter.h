// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include <vector>

// Writes attributed text as a Rich Text Format document. Plain data in, bytes
// out: no widget is involved.
namespace RtfWriter {

// length characters of the text with one font and an optional background
// colour (an invalid colour is none).
struct Run
{
    qsizetype length = 0;
    QFont font;
    QColor background;
};

// The runs cover the text from its start; characters past the last run take
// the last run's attributes (or the default font when there is none). Line
// feeds and carriage returns end paragraphs, tabs become \tab, non-ASCII
// characters are written as \uN? per UTF-16 unit, and \, { and } are escaped.
QByteArray rtfFromText(const QString &text, const std::vector<Run> &runs);

} // namespace RtfWriter
