// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <stdexcept>

// The standard keyed-archive form: a binary property list with $archiver
// "NSKeyedArchiver", $version 100000, $objects, $top {"root": UID}, and UID
// references between objects.
//
// Known value types: strings, numbers, Booleans, dates, data, arrays,
// dictionaries, and KeyedArchive::Object (an object of a named class with
// keyed fields; the reader hands back the class name and fields, it never
// builds a class that the data names). Further types (colours, fonts) are
// added with registerCodec(). Anything else is refused.
//
// An empty QVariant is archived as the "$null" object and comes back empty.
// Object fields and codec fields keep numbers and Booleans inline and hold
// everything else by reference, as the platform's archiver does; field
// names starting with "$" are reserved. Integers come back as qint64
// (quint64 above the signed range), lists as QVariantList.
//
// Decoding refuses bad references, objects that contain themselves and
// nesting deeper than 200; shared objects are decoded once.
namespace KeyedArchive {

// Raised by unarchiveObjectWithData() for data that is no keyed archive, or
// names a class that is neither a known value type nor an allowed Object
// class; and by archivedDataWithRootObject() for values of unknown type.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
    QString reason() const { return QString::fromUtf8(what()); }
};

// An archived object of a class of the caller's own (for example a view
// archiving its settings). fields hold known values, Objects included.
struct Object
{
    QString className;
    QVariantMap fields;
    friend bool operator==(const Object &, const Object &) = default;
};

// Throws Error for values of unknown type.
QByteArray archivedDataWithRootObject(const QVariant &root);

// Throws Error. allowedClasses lists the Object class names the caller
// accepts, at any depth; the known value types and codec classes need no
// listing.
QVariant unarchiveObjectWithData(const QByteArray &data, const QStringList &allowedClasses = {});

// A codec turns one QVariant type into an archived object of className and
// back. encode gives the object's keyed fields (known values only); decode
// gets them back and throws Error when they do not make a valid value.
struct Codec
{
    int metaTypeId = 0;
    QString className;            // e.g. "NSColor"
    QStringList classHierarchy;   // $classes, most derived first, e.g. {"NSColor", "NSObject"}
    std::function<QVariantMap(const QVariant &)> encode;
    std::function<QVariant(const QVariantMap &)> decode;
};
// Thread-safe; a second codec for the same type or class replaces the first.
void registerCodec(const Codec &codec);

} // namespace KeyedArchive

Q_DECLARE_METATYPE(KeyedArchive::Object)
