// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTextCharFormat>
#include <QVariant>

#include <memory>
#include <optional>

// A text with one set of character attributes over its whole length: what
// attributedStringForObjectValue() gives. The attributes are a
// QTextCharFormat, so the value can go straight into a QTextCursor.
struct KVE_AttributedString
{
    QString string;
    QTextCharFormat attributes;
    friend bool operator==(const KVE_AttributedString &, const KVE_AttributedString &) = default;
};

// Seconds as "M:SS" below one hour and "H:MM:SS" from one hour on. Only
// formats: getObjectValue() hands the text back unparsed.
class KVE_MinuteSecondFormatter
{
public:
    KVE_MinuteSecondFormatter() = default;
    virtual ~KVE_MinuteSecondFormatter() = default;

    // The one shared instance, made once (thread-safe) and never released.
    static KVE_MinuteSecondFormatter *sharedMinuteSecondFormatter();
    // A new instance, owned by the caller.
    static std::unique_ptr<KVE_MinuteSecondFormatter> minuteSecondFormatter();

    // The duration text, or nothing for a value with no integer reading.
    //
    // Values with an integer reading: the numbers and booleans, and strings,
    // read as a leading decimal integer after white space (a string without
    // one reads as 0, so "abc" gives "0:00"). Anything else, such as a date,
    // a list or an invalid QVariant, has none. Doubles are truncated toward
    // zero and, like out-of-range unsigned values, clamped to 64 bits.
    virtual std::optional<QString> stringForObjectValue(const QVariant &value) const;

    // Stores string itself, unparsed, in *object (when given), leaves
    // *errorDescription alone and returns true.
    virtual bool getObjectValue(QVariant *object, const QString &string, QString *errorDescription) const;

    // stringForObjectValue() of value with defaultAttributes over the whole
    // text; nothing when the value gives no text.
    virtual std::optional<KVE_AttributedString> attributedStringForObjectValue(const QVariant &value,
                                                                               const QTextCharFormat &defaultAttributes) const;

    // The integer reading stringForObjectValue() uses, exposed for callers
    // that format seconds they already hold.
    static std::optional<qint64> integerValue(const QVariant &value);
    static QString stringForSeconds(qint64 seconds);

protected:
    // The shared instance, made by make on the first call from any class.
    // A subclass that wants its own type shared declares its own
    // sharedMinuteSecondFormatter() that passes a maker of its type: the
    // class asking first decides the type everybody then shares.
    static KVE_MinuteSecondFormatter *sharedInstance(KVE_MinuteSecondFormatter *(*make)());
};
