// SPDX-License-Identifier: MIT
#pragma once

// Dates as the binary property list and the keyed archive store them: seconds
// (a double) from 2001-01-01 00:00:00 UTC. Internal to the platform library.

#include <QDateTime>

#include <cmath>

namespace PropertyList::detail {

// About ±9500 years around 2001 (years 1 to 9999 fit): milliseconds stay
// exact in a double.
inline constexpr double maxDateSeconds = 3e11;

inline const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return date;
}

inline bool isDateSeconds(double seconds)
{
    return std::isfinite(seconds) && std::fabs(seconds) <= maxDateSeconds;
}

inline QDateTime dateFromSeconds(double seconds)
{
    return referenceDate().addMSecs(qint64(std::llround(seconds * 1000.0)));
}

inline double secondsFromDate(const QDateTime &date)
{
    return double(referenceDate().msecsTo(date)) / 1000.0;
}

} // namespace PropertyList::detail
