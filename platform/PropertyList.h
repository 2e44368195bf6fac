// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>

// Property lists in their three forms: XML, binary ("bplist00") and the old
// text (OpenStep) form, which is read only.
//
// Values: QString, qint64 (quint64 for integers above the signed range),
// double, bool, QDateTime (UTC), QByteArray, QVariantList, QVariantMap, and
// PropertyList::Uid (binary form only; the keyed archive's references).
namespace PropertyList {

enum class Format { Xml, Binary, OpenStep };

// A reference into a keyed archive's $objects.
struct Uid
{
    quint64 value = 0;
    friend bool operator==(Uid, Uid) = default;
};

struct ReadResult
{
    QVariant value;  // invalid on failure
    QString error;   // what was wrong and where, on failure
    Format format = Format::Xml;
    bool ok() const { return error.isNull(); }
};

// Reads any of the three forms, told apart by their first bytes.
ReadResult read(const QByteArray &data);
// Reads a file; a missing or unreadable file is a failure with its reason.
ReadResult readFile(const QString &path);

// Writers refuse (empty result, error set) values that are no property-list value.
QByteArray writeXml(const QVariant &value, QString *error = nullptr);
QByteArray writeBinary(const QVariant &value, QString *error = nullptr);

} // namespace PropertyList

Q_DECLARE_METATYPE(PropertyList::Uid)
