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
//
// Readers hand back exactly those types; integers that fit qint64 always come
// back as qint64. Writers also take int, uint, qint64, quint64, float,
// QStringList and QVariantHash.
//
// Readers check every offset, length and reference, refuse objects that
// contain themselves, nesting deeper than maxDepth and documents that expand
// to more than maxNodes values, and never load external entities or DTDs.
//
// XML output: XML 1.0 cannot carry U+0000-U+0008, U+000B, U+000C,
// U+000E-U+001F, U+FFFE, U+FFFF or unpaired surrogates, not even as character
// references, so writeXml() refuses a string holding one (use writeBinary()
// for such values). A carriage return is written as "&#13;" so that it
// survives line-end normalisation. XML dates keep whole seconds; binary dates
// keep the double's precision.
namespace PropertyList {

enum class Format { Xml, Binary, OpenStep };

// Containers nested deeper than this are refused by the readers and writers.
inline constexpr int maxDepth = 512;

// A document (readers) or a value (writers, and the keyed archive both ways)
// that expands to more values than this is refused. Every value counts, a
// container and each of its dictionary keys included, and a shared object
// once for every place that refers to it: a binary file of 200 bytes whose
// arrays share each other 40 levels deep stands for 2^41 values, which the
// XML writer or any walk over the value would visit one by one. What a reader
// accepts, the writers therefore write.
inline constexpr qint64 maxNodes = 1'000'000;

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
// Only regular files of at most maxFileSize bytes are read (a FIFO or a device
// would block or never end).
inline constexpr qint64 maxFileSize = 64 * 1024 * 1024;
ReadResult readFile(const QString &path);

// One form each, without detection (read() picks one of these).
ReadResult readXml(const QByteArray &data);
ReadResult readBinary(const QByteArray &data);
// The OpenStep text form, including the strings-file form of bare
// `key = value;` pairs. An empty document is an empty dictionary.
ReadResult readOpenStep(const QByteArray &data);

// Writers refuse (empty result, error set) values that are no property-list value.
QByteArray writeXml(const QVariant &value, QString *error = nullptr);
QByteArray writeBinary(const QVariant &value, QString *error = nullptr);

} // namespace PropertyList

Q_DECLARE_METATYPE(PropertyList::Uid)
