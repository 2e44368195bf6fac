// SPDX-License-Identifier: MIT
#include "DefaultsValue.h"

#include <QByteArray>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace DefaultsValue {

namespace {

    // The platform's white-space set: space separators and the tab.
    bool isWhiteSpace(QChar c)
    {
        // Line breaks are control characters, not Separator_Space, so they are not skipped: "\n5"
        // reads as 0, while a no-break space before the 5 is passed over.
        return c == u'\t' || c.category() == QChar::Separator_Space;
    }

    qsizetype skipWhiteSpace(QStringView text)
    {
        qsizetype i = 0;
        while (i < text.size() && isWhiteSpace(text[i]))
            ++i;
        return i;
    }

    // Narrower than QChar::isDigit(), which accepts digits of other scripts. stringInteger()
    // subtracts u'0' and stringDouble() narrows to char, and both steps are right only for 0 to 9.
    bool isAsciiDigit(QChar c)
    {
        return c >= u'0' && c <= u'9';
    }

    qint64 saturated(double d)
    {
        // NaN has to go first: it fails both comparisons below and would reach the cast, which is
        // undefined for a value that does not fit.
        if (std::isnan(d))
            return 0;
        // 2^63 is exact as a double; anything at or past it does not fit.
        constexpr double limit = 9223372036854775808.0;
        if (d >= limit)
            return std::numeric_limits<qint64>::max();
        if (d < -limit)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }

    // Made on first use and kept for the life of the process; the initialization of a local static
    // is thread-safe. Passing it to strtod_l leaves the process-wide locale alone.
    locale_t cLocale()
    {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return locale;
    }

    // One character decides, not the number's value. "-007" passes the sign and zeros and is true
    // at the 7; "0.5" stops at the point and is false, although the double 0.5 is true in
    // boolValue().
    bool stringBool(QStringView text)
    {
        qsizetype i = skipWhiteSpace(text);
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        while (i < text.size() && text[i] == u'0')
            ++i;
        // Empty text, blanks, a lone sign or only zeros end here, before text[i] would be read
        // past the end.
        if (i == text.size())
            return false;
        const QChar c = text[i];
        return c == u'Y' || c == u'y' || c == u'T' || c == u't' || (c >= u'1' && c <= u'9');
    }

    qint64 stringInteger(QStringView text)
    {
        qsizetype i = skipWhiteSpace(text);
        bool negative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            negative = text[i] == u'-';
            ++i;
        }
        // Accumulate as a negative number: its range holds the minimum.
        constexpr qint64 min = std::numeric_limits<qint64>::min();
        qint64 result = 0;
        bool overflow = false;
        for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
            const int digit = text[i].unicode() - u'0';
            // Tested before multiplying, since signed overflow is undefined. At
            // -922337203685477580 the digit 8 gives that same bound and is accepted, reaching the
            // minimum; the digit 9 gives -922337203685477579 and overflows. From then on further
            // digits are only passed over.
            if (!overflow && (result < (min + digit) / 10))
                overflow = true;
            if (!overflow)
                result = result * 10 - digit;
        }
        if (overflow)
            return negative ? min : std::numeric_limits<qint64>::max();
        if (negative)
            return result;
        // The minimum has no positive counterpart, so "9223372036854775808" becomes the maximum
        // instead of being negated.
        return result == min ? std::numeric_limits<qint64>::max() : -result;
    }

    double stringDouble(QStringView text)
    {
        // Take the longest decimal prefix ourselves, so that strtod's extras
        // (hexadecimal, inf, nan) and non-ASCII text never reach it.
        qsizetype i = skipWhiteSpace(text);
        QByteArray number;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            number += char(text[i++].unicode());
        qsizetype digits = 0;
        for (; i < text.size() && isAsciiDigit(text[i]); ++i, ++digits)
            number += char(text[i].unicode());
        if (i < text.size() && text[i] == u'.') {
            number += '.';
            for (++i; i < text.size() && isAsciiDigit(text[i]); ++i, ++digits)
                number += char(text[i].unicode());
        }
        // Digits on both sides of the point count, so ".5" and "5." go on, while "-" and "." give
        // 0.
        if (digits == 0)
            return 0;
        if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
            // The exponent is gathered apart and joined only once it has a digit: "2e3" reads as
            // 2000, "2e+" as 2.
            qsizetype j = i + 1;
            QByteArray exponent = "e";
            if (j < text.size() && (text[j] == u'+' || text[j] == u'-'))
                exponent += char(text[j++].unicode());
            const qsizetype start = j;
            for (; j < text.size() && isAsciiDigit(text[j]); ++j)
                exponent += char(text[j].unicode());
            if (j > start)
                number += exponent;
        }
        return strtod_l(number.constData(), nullptr, cLocale());
    }

} // namespace

// The switches of the three readers below name these same types, so a numeric type added here
// needs a case in each of them. A variant holding a short, for example, has none and reads as
// false or 0.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Each reader goes straight to the stored type: these sit on the settings
// store's hot path, where QVariant's general conversions cost more than the lookup.

bool boolValue(const QVariant &value)
{
    // constData() is untyped, so each cast must match the stored type exactly. A NaN compares
    // unequal to 0 and is therefore true here, though integerValue() gives 0 for it.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return *static_cast<const bool *>(value.constData());
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(value.constData()) != 0;
    case QMetaType::ULongLong:
        return *static_cast<const qulonglong *>(value.constData()) != 0;
    case QMetaType::Int:
        return *static_cast<const int *>(value.constData()) != 0;
    case QMetaType::UInt:
        return *static_cast<const uint *>(value.constData()) != 0;
    case QMetaType::Double:
        return *static_cast<const double *>(value.constData()) != 0;
    case QMetaType::Float:
        return *static_cast<const float *>(value.constData()) != 0;
    case QMetaType::QString:
        return stringBool(*static_cast<const QString *>(value.constData()));
    default:
        return false;
    }
}

qint64 integerValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return *static_cast<const bool *>(value.constData()) ? 1 : 0;
    case QMetaType::LongLong:
        return *static_cast<const qlonglong *>(value.constData());
    case QMetaType::ULongLong: {
        const quint64 u = *static_cast<const qulonglong *>(value.constData());
        // Compared as unsigned, before the cast: 2^63 would otherwise come out negative.
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    case QMetaType::Int:
        return *static_cast<const int *>(value.constData());
    case QMetaType::UInt:
        return *static_cast<const uint *>(value.constData());
    case QMetaType::Double:
        return saturated(*static_cast<const double *>(value.constData()));
    case QMetaType::Float:
        return saturated(*static_cast<const float *>(value.constData()));
    case QMetaType::QString:
        return stringInteger(*static_cast<const QString *>(value.constData()));
    default:
        return 0;
    }
}

double doubleValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return *static_cast<const bool *>(value.constData()) ? 1 : 0;
    case QMetaType::LongLong:
        // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        return double(*static_cast<const qlonglong *>(value.constData()));
    case QMetaType::ULongLong:
        return double(*static_cast<const qulonglong *>(value.constData()));
    case QMetaType::Int:
        return *static_cast<const int *>(value.constData());
    case QMetaType::UInt:
        return *static_cast<const uint *>(value.constData());
    case QMetaType::Double:
        return *static_cast<const double *>(value.constData());
    case QMetaType::Float:
        return *static_cast<const float *>(value.constData());
    case QMetaType::QString:
        return stringDouble(*static_cast<const QString *>(value.constData()));
    default:
        return 0;
    }
}

float floatValue(const QVariant &value)
{
    // A stored float survives the trip through double unchanged; a string is rounded twice, first
    // to double and then to float.
    return float(doubleValue(value));
}

} // namespace DefaultsValue
