// SPDX-License-Identifier: MIT
#pragma once

#include "LogTextRun.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>

#include <vector>

class QIODevice;

// Writes attributed text as a Rich Text Format document. Plain data in, bytes
// out: no widget is involved.
namespace RtfWriter {

// The runs cover the text from its start; characters past the last run take
// the last run's attributes (or the default font when there is none). Line
// feeds and carriage returns end paragraphs, tabs become \tab, non-ASCII
// characters are written as \uN? per UTF-16 unit, and \, { and } are escaped.
QByteArray rtfFromText(const QString &text, const std::vector<LogTextRun> &runs);

// The same document written piece by piece to a device, for texts too large
// to hold twice: the looks (font and background) are given first, numbered
// in the order the runs first use them, then each run's text in as many
// pieces as come. rtfFromText() gives the same bytes. Holds at most about
// 1 MiB of output before it writes.
class Stream
{
public:
    Stream(QIODevice &out, const QList<QFont> &fonts, const QList<QColor> &backgrounds);

    void beginRun(qsizetype look);
    void text(QStringView text);
    void text(QLatin1StringView text);
    void endRun();
    // Writes the end of the document; false when a write failed.
    bool finish();

private:
    void flushIfFull();

    QIODevice &m_out;
    QByteArray m_buffer;
    QList<QFont> m_fonts;
    // Per look: its entry in the font table and in the colour table (0: none).
    QList<std::pair<qsizetype, qsizetype>> m_indexes;
    bool m_failed = false;
};

} // namespace RtfWriter
