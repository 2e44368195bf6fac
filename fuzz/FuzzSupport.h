// SPDX-License-Identifier: MIT
#pragma once

#include "KeyedArchive.h"
#include "PropertyList.h"

#include <QDateTime>

#include <cmath>
#include <cstdlib>
#include <cstdio>

namespace FuzzSupport {

// Equality that holds NaN equal to itself and tells integer types apart.
inline bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::Double: {
        const double x = a.toDouble(), y = b.toDouble();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    case QMetaType::QVariantList: {
        const QVariantList l = a.toList(), m = b.toList();
        if (l.size() != m.size())
            return false;
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (!same(l.at(i), m.at(i)))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap l = a.toMap(), m = b.toMap();
        if (l.keys() != m.keys())
            return false;
        for (auto it = l.cbegin(); it != l.cend(); ++it) {
            if (!same(it.value(), m.value(it.key())))
                return false;
        }
        return true;
    }
    default:
        if (a.typeId() == qMetaTypeId<KeyedArchive::Object>()) {
            const auto x = a.value<KeyedArchive::Object>(), y = b.value<KeyedArchive::Object>();
            return x.className == y.className && same(x.fields, y.fields);
        }
        return a == b;
    }
}

[[noreturn]] inline void die(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "invariant broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

// Whatever a reader accepts, the binary writer writes, and reading that back
// gives the same value.
inline void checkReadResult(const PropertyList::ReadResult &result)
{
    if (result.ok() != result.value.isValid())
        die("ok() and value disagree");
    if (!result.ok()) {
        if (result.error.isEmpty())
            die("failure without an error text");
        return;
    }
    QString error;
    const QByteArray binary = PropertyList::writeBinary(result.value, &error);
    if (binary.isEmpty())
        die("binary writer refused a value that was read", error);
    const auto again = PropertyList::readBinary(binary);
    if (!again.ok() || !same(again.value, result.value))
        die("binary round trip changed the value", again.error);
    // The XML writer may refuse characters XML cannot hold, but what it
    // writes must read back (dates to the second).
    const QByteArray xml = PropertyList::writeXml(result.value, &error);
    if (!xml.isEmpty() && !PropertyList::readXml(xml).ok())
        die("XML output does not read back");
}

} // namespace FuzzSupport
