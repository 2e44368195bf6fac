// SPDX-License-Identifier: MIT
// The JSON reader on any text; what it reads, the writer writes, and reading
// that gives the same value back.
#include "KVE_NSStringAdditions.h"
#include "StringFuzzSupport.h"

#include <QVariant>

#include <cmath>

namespace S = KVE_NSStringAdditions;
using namespace StringFuzzSupport;

namespace {

// Feeds each reading to the JSON reader and stops there when it is rejected. An accepted value
// must be writable, and the written text must read back to an equal value. The comparison walks
// lists and maps recursively and compares numbers across types, so a number may come back in
// another numeric type.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Values equal as JSON: numbers by value, whatever type holds them.
bool sameJson(const QVariant &a, const QVariant &b)
{
    if (isNumber(a) && isNumber(b)) {
        // One double is enough to compare both sides as doubles, so the integer 1 equals 1.0.
        // Integers beyond 2^53 may be rounded by this conversion.
        if (a.typeId() == QMetaType::Double || b.typeId() == QMetaType::Double)
            return a.toDouble() == b.toDouble();
        if (a.typeId() == QMetaType::ULongLong || b.typeId() == QMetaType::ULongLong)
            return a.toULongLong() == b.toULongLong() && (a.toLongLong() < 0) == (b.toLongLong() < 0);
        return a.toLongLong() == b.toLongLong();
    }
    // From here on the types must match: the number 1 and the string "1" are different values.
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::QVariantList) {
        const QVariantList l = a.toList(), m = b.toList();
        if (l.size() != m.size())
            return false;
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (!sameJson(l.at(i), m.at(i)))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::QVariantMap) {
        const QVariantMap l = a.toMap(), m = b.toMap();
        // QVariantMap keeps its keys sorted, so insertion order does not matter here. Once the key
        // lists match, each lookup in m below finds an entry.
        if (l.keys() != m.keys())
            return false;
        for (auto it = l.cbegin(); it != l.cend(); ++it) {
            if (!sameJson(it.value(), m.value(it.key())))
                return false;
        }
        return true;
    }
    if (a.typeId() == QMetaType::Nullptr)
        return true;
    return a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachReading(data, size, [](const QString &text) {
        const auto value = S::JSONStringToObject(text);
        if (!value)
            return;
        const auto written = S::JSONStringFromJSONObject(*value);
        if (!written)
            die("the writer refused what the reader gave", text);
        const auto again = S::JSONStringToObject(*written);
        if (!again)
            die("the writer's text does not read back", text);
        if (!sameJson(*value, *again))
            die("reading the written text gave another value", text);
    });
    return 0;
}
