// SPDX-License-Identifier: MIT
#include "CallerText.h"

using namespace Qt::StringLiterals;

// Bounds caller texts: bounded() returns a short text as it is, and otherwise reports it through
// m_log and lets cut() shorten it.
CallerText::CallerText(const QString &sourceName)
    : m_sourceName(sourceName)
    , m_log(sourceName + u": %1 more caller texts were cut"_s)
{ }

QString CallerText::cut(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    const QString ellipsis = u"…"_s;
    qsizetype keep = std::max<qsizetype>(0, limit - ellipsis.size());
    // With limit 64, keep is 63; if units 62 and 63 form one pair, keep drops to 62 and the result
    // has 63 units.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate() && text.at(keep).isLowSurrogate())
        --keep;
    return text.first(keep) + ellipsis;
}

QString CallerText::bounded(const QString &text, qsizetype limit, QStringView what)
{
    if (text.size() <= limit)
        return text;
    m_log.happened([&]() -> QString {
        return m_sourceName + u": a caller's "_s + what + u" of "_s + QString::number(text.size())
            + u" characters was cut to "_s + QString::number(limit);
    });
    return cut(text, limit);
}
