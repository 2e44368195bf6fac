// SPDX-License-Identifier: MIT
#include "KeyedArchive.h"

#include "PropertyList.h"
#include "PropertyListDate_p.h"
#include "PropertyListNodes_p.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;
using PropertyList::Uid;

namespace KeyedArchive {

namespace {

// Turns QVariant trees into keyed archives and back. An archive is a binary property list whose
// $objects array holds the values flat; containers point to their contents by index (Uid), and
// $top names the root. Archiver fills that array by recursion, and Unarchiver follows the
// references from the root. Both consult one process-wide table of codecs for custom types.
// Failures on either side are thrown as Error, and nesting depth and node count are bounded in
// both directions.
const auto archiverKey = u"$archiver"_s;
const auto versionKey = u"$version"_s;
const auto objectsKey = u"$objects"_s;
const auto topKey = u"$top"_s;
const auto rootKey = u"root"_s;
const auto classKey = u"$class"_s;
const auto classNameKey = u"$classname"_s;
const auto classesKey = u"$classes"_s;
const auto nullObject = u"$null"_s;
const auto archiverName = u"NSKeyedArchiver"_s;
constexpr qint64 archiveVersion = 100000;

// Archives nest far less deeply than property lists; keep well inside the
// property-list limit so that the archive itself can always be written.
constexpr int maxDepth = 200;

// Being noreturn, it can close a function that returns a value, as at the end of encode() and
// decodeObject().
[[noreturn]] void raise(const QString &reason)
{
    throw Error(reason.toStdString());
}

// The codecs known to the process, usable from several threads. Lookups hand out a copy, so a
// codec's own functions run after the lock is released and may use the registry themselves.
class Registry
{
public:
    void add(const Codec &codec)
    {
        QMutexLocker locker(&m_mutex);
        // Replace any codec for the same type or the same class.
        for (auto it = m_codecs.begin(); it != m_codecs.end();) {
            // One new codec can push out two old ones, one with its type and another with its
            // class name. Afterwards each type and each class has a single codec, so the search
            // order does not matter.
            if (it->metaTypeId == codec.metaTypeId || it->className == codec.className)
                it = m_codecs.erase(it);
            else
                ++it;
        }
        m_codecs.push_back(codec);
    }

    std::optional<Codec> forType(int metaTypeId) const
    {
        QMutexLocker locker(&m_mutex);
        for (const Codec &codec : m_codecs) {
            if (codec.metaTypeId == metaTypeId)
                return codec;
        }
        return std::nullopt;
    }

    std::optional<Codec> forClass(const QString &className) const
    {
        QMutexLocker locker(&m_mutex);
        for (const Codec &codec : m_codecs) {
            if (codec.className == className)
                return codec;
        }
        return std::nullopt;
    }

private:
    mutable QMutex m_mutex;
    std::vector<Codec> m_codecs;
};

// Built on first use, so a codec can be registered even from a static initialiser in another
// source file.
Registry &registry()
{
    static Registry instance;
    return instance;
}

// Builds one archive. An object's position in m_objects is its UID, so entries are appended or
// filled in place but not moved or removed. The two hashes remember the UIDs of values and classes
// already stored.
class Archiver
{
public:
    // Takes index 0, which makes Uid{0} the reference for an invalid QVariant.
    Archiver() { m_objects.append(nullObject); }

    QByteArray archive(const QVariant &root)
    {
        // Counted before anything is built: the value may share lists many
        // times over, and each use becomes objects of its own.
        qint64 count = 0;
        // Lets the counter look inside an Object: its fields are handed over as a map, so values
        // nested in them count too. For other types it returns nothing.
        const auto fieldsOf = [](const QVariant &value) -> std::optional<QVariantMap> {
            if (value.typeId() == qMetaTypeId<Object>())
                return value.value<Object>().fields;
            return std::nullopt;
        };
        PropertyList::detail::countNodes(root, PropertyList::maxNodes, &count, fieldsOf);
        if (count > PropertyList::maxNodes)
            raise(u"the value "_s + PropertyList::detail::tooManyNodes());
        const Uid rootUid = encode(root, 0);
        const QVariantMap top{
            {archiverKey, archiverName},
            {versionKey, archiveVersion},
            {topKey, QVariantMap{{rootKey, QVariant::fromValue(rootUid)}}},
            {objectsKey, m_objects},
        };
        QString error;
        const QByteArray data = PropertyList::writeBinary(top, &error);
        if (data.isEmpty())
            raise(u"cannot write the archive: %1"_s.arg(error));
        return data;
    }

private:
    Uid add(const QVariant &object)
    {
        m_objects.append(object);
        return Uid{quint64(m_objects.size() - 1)};
    }

    // Plain values of the same content are stored once, as the platform does
    // for strings.
    Uid addShared(const QVariant &object)
    {
        // The type ID in front keeps values apart that read the same as text, such as the string
        // "1" and the number 1.
        const QString key = QString::number(object.typeId()) + u':' + object.toString();
        const auto it = m_shared.constFind(key);
        if (it != m_shared.cend())
            return *it;
        const Uid uid = add(object);
        m_shared.insert(key, uid);
        return uid;
    }

    Uid classUid(const QString &className, const QStringList &hierarchy)
    {
        // Looked up by name alone: the hierarchy given at a class's first use stands for its later
        // uses in this archive.
        const auto it = m_classes.constFind(className);
        if (it != m_classes.cend())
            return *it;
        const Uid uid = add(QVariantMap{{classNameKey, className}, {classesKey, hierarchy}});
        m_classes.insert(className, uid);
        return uid;
    }

    // Encodes an object's fields: numbers and Booleans inline, everything
    // else by reference.
    QVariantMap encodeFields(const QVariantMap &fields, int depth)
    {
        QVariantMap encoded;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            // Such a name could overwrite $class, and decodeFields() skips names with "$", so the
            // field would be lost on reading.
            if (it.key().startsWith(u'$'))
                raise(u"field name %1 is reserved"_s.arg(it.key()));
            const QVariant &v = it.value();
            switch (v.typeId()) {
            case QMetaType::Bool:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
                encoded.insert(it.key(), v);
                break;
            default:
                encoded.insert(it.key(), QVariant::fromValue(encode(v, depth + 1)));
                break;
            }
        }
        return encoded;
    }

    Uid encodeObject(const QString &className, const QStringList &hierarchy, const QVariantMap &fields, int depth)
    {
        // Reserves the slot before the contents are encoded, so a container has a lower UID than
        // its new contents. An object with one string field as root gets UID 1, the string 2 and
        // the class entry 3.
        const Uid uid = add(QVariant());
        QVariantMap encoded = encodeFields(fields, depth);
        encoded.insert(classKey, QVariant::fromValue(classUid(className, hierarchy)));
        // Addressed by index, since encoding the fields appended to m_objects and may have moved
        // its storage.
        m_objects[qsizetype(uid.value)] = encoded;
        return uid;
    }

    Uid encodeList(const QVariantList &list, int depth)
    {
        QVariantList refs;
        refs.reserve(list.size());
        const Uid uid = add(QVariant());
        // Equal strings share one entry but keep their places: the root list ["a", "a"] is UID 1,
        // "a" is UID 2, and the references are [2, 2].
        for (const QVariant &v : list)
            refs.append(QVariant::fromValue(encode(v, depth + 1)));
        m_objects[qsizetype(uid.value)] = QVariantMap{
            {u"NS.objects"_s, refs},
            {classKey, QVariant::fromValue(classUid(u"NSArray"_s, {u"NSArray"_s, u"NSObject"_s}))}};
        return uid;
    }

    Uid encodeMap(const QVariantMap &map, int depth)
    {
        QVariantList keys, values;
        const Uid uid = add(QVariant());
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // Keys and values are parallel arrays, so both must grow in the same pass. Keys share
            // entries with string values: {"a": "a"} refers to one object twice.
            keys.append(QVariant::fromValue(addShared(it.key())));
            values.append(QVariant::fromValue(encode(it.value(), depth + 1)));
        }
        m_objects[qsizetype(uid.value)] = QVariantMap{
            {u"NS.keys"_s, keys},
            {u"NS.objects"_s, values},
            {classKey, QVariant::fromValue(classUid(u"NSDictionary"_s, {u"NSDictionary"_s, u"NSObject"_s}))}};
        return uid;
    }

    Uid encode(const QVariant &value, int depth)
    {
        // The root is at depth 0, so depth 200 still passes and 201 throws. This also bounds the
        // recursion itself.
        if (depth > maxDepth)
            raise(u"nesting deeper than %1"_s.arg(maxDepth));
        switch (value.typeId()) {
        case QMetaType::UnknownType:
            return Uid{0};
        case QMetaType::QString:
            return addShared(value.toString());
        case QMetaType::Bool:
            return addShared(value.toBool());
        case QMetaType::Int:
        case QMetaType::LongLong:
            return addShared(value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            // Integers that fit are stored as signed, so 5 shares one entry whether it came as
            // int, uint or qulonglong. Values above 9223372036854775807 stay unsigned, as the
            // conversion would change them.
            return value.toULongLong() > quint64(std::numeric_limits<qint64>::max()) ? addShared(value.toULongLong())
                                                                                     : addShared(value.toLongLong());
        case QMetaType::Double:
            return addShared(value.toDouble());
        case QMetaType::Float:
            return addShared(double(value.toFloat()));
        case QMetaType::QByteArray:
            // Not shared: the key of addShared() is text, and different bytes that are not valid
            // UTF-8 can turn into the same text.
            return add(value.toByteArray());
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            if (!dt.isValid())
                raise(u"cannot archive an invalid date"_s);
            return encodeObject(u"NSDate"_s, {u"NSDate"_s, u"NSObject"_s},
                                {{u"NS.time"_s, PropertyList::detail::secondsFromDate(dt)}}, depth);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList:
            return encodeList(value.toList(), depth);
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash:
            // A hash becomes a sorted map first, so its entries are written in key order rather
            // than in hash order.
            return encodeMap(value.toMap(), depth);
        default:
            break;
        }
        // The ID of a custom type is assigned at run time and cannot be a case label, so Object
        // and the codec types are tested after the switch.
        if (value.typeId() == qMetaTypeId<Object>()) {
            const Object object = value.value<Object>();
            if (object.className.isEmpty())
                raise(u"cannot archive an object without a class name"_s);
            return encodeObject(object.className, {object.className, u"NSObject"_s}, object.fields, depth);
        }
        if (const auto codec = registry().forType(value.typeId())) {
            // The codec only supplies fields; these are encoded like any others, so they may hold
            // lists, dates or further custom types.
            const QVariantMap fields = codec->encode(value);
            const QStringList hierarchy = codec->classHierarchy.isEmpty() ? QStringList{codec->className, u"NSObject"_s}
                                                                          : codec->classHierarchy;
            return encodeObject(codec->className, hierarchy, fields, depth);
        }
        raise(u"cannot archive a value of type %1"_s.arg(QString::fromLatin1(value.typeName())));
    }

    QVariantList m_objects;
    QHash<QString, Uid> m_shared;
    QHash<QString, Uid> m_classes;
};

// Decodes one archive, each object at most once. m_state, m_nodes and m_cache run parallel to the
// object list and are indexed by UID. After an error the instance is left half-way through and
// must not be used again.
class Unarchiver
{
public:
    Unarchiver(const QVariantList &objects, const QStringList &allowedClasses)
        : m_objects(objects)
        , m_allowed(allowedClasses)
        , m_state(size_t(objects.size()), State::Unread)
        , m_nodes(size_t(objects.size()), 0)
        , m_cache(objects.size())
    {
    }

    QVariant decode(const QVariant &ref, int depth)
    {
        if (ref.typeId() != qMetaTypeId<Uid>())
            raise(u"expected an object reference, found %1"_s.arg(describe(ref)));
        const quint64 index = ref.value<Uid>().value;
        // Compared as unsigned 64-bit before any narrowing, so a huge UID cannot wrap round into a
        // valid index.
        if (index >= quint64(m_objects.size()))
            raise(u"bad reference: UID %1 with %2 objects"_s.arg(index).arg(m_objects.size()));
        // UID 0 is the "$null" slot; a "$null" string elsewhere is just a string.
        if (index == 0) {
            countNode();
            return {};
        }
        switch (m_state[index]) {
        case State::Done:
            // Decoded once, but it stands for a copy at every place that refers to it.
            m_nodeCount += m_nodes[index];
            if (m_nodeCount > PropertyList::maxNodes)
                raise(u"the archive "_s + PropertyList::detail::tooManyNodes());
            return m_cache.at(qsizetype(index));
        // Met again while its own contents are still being decoded: a cycle, which a QVariant tree
        // cannot represent.
        case State::Decoding:
            raise(u"object %1 refers to itself"_s.arg(index));
        case State::Unread:
            break;
        }
        if (depth > maxDepth)
            raise(u"nesting deeper than %1"_s.arg(maxDepth));
        m_state[index] = State::Decoding;
        const qint64 countBefore = m_nodeCount;
        countNode();
        const QVariant value = decodeObject(m_objects.at(qsizetype(index)), depth);
        m_state[index] = State::Done;
        // The object's full size with everything below it, added again at each reuse. A string
        // counts 1, a list holding it twice 1 + 1 + 1 = 3, and a list holding that list twice 1 +
        // 3 + 3 = 7. Small archives that expand enormously are stopped by this sum.
        m_nodes[index] = m_nodeCount - countBefore;
        m_cache[qsizetype(index)] = value;
        return value;
    }

private:
    // Counts as the property-list writers do: every value and every key.
    void countNode()
    {
        if (++m_nodeCount > PropertyList::maxNodes)
            raise(u"the archive "_s + PropertyList::detail::tooManyNodes());
    }

    static QString describe(const QVariant &v)
    {
        return v.isValid() ? QString::fromLatin1(v.typeName()) : u"nothing"_s;
    }

    QVariant decodeObject(const QVariant &object, int depth)
    {
        // Plain values stand for themselves. A dictionary describes an object and goes on below; a
        // bare array or reference directly in $objects is refused.
        switch (object.typeId()) {
        case QMetaType::QString:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
        case QMetaType::QByteArray:
        case QMetaType::QDateTime:
            return object;
        case QMetaType::QVariantMap:
            break;
        default:
            raise(u"unexpected %1 in $objects"_s.arg(describe(object)));
        }
        const QVariantMap fields = object.toMap();
        if (!fields.contains(classKey))
            raise(u"object without $class"_s);
        const QString className = classNameOf(fields.value(classKey));

        // Mutable and immutable classes decode to the same QVariant type, so the difference is
        // gone when the value is archived again.
        if (className == u"NSArray" || className == u"NSMutableArray") {
            QVariantList list;
            for (const QVariant &ref : referenceList(fields, u"NS.objects"_s, className))
                list.append(decode(ref, depth + 1));
            return list;
        }
        if (className == u"NSDictionary" || className == u"NSMutableDictionary") {
            const QVariantList keys = referenceList(fields, u"NS.keys"_s, className);
            const QVariantList values = referenceList(fields, u"NS.objects"_s, className);
            // Keys and values are paired by position; checking the lengths first keeps
            // values.at(i) in range.
            if (keys.size() != values.size())
                raise(u"%1 with %2 keys and %3 values"_s.arg(className).arg(keys.size()).arg(values.size()));
            QVariantMap map;
            for (qsizetype i = 0; i < keys.size(); ++i) {
                const QVariant key = decode(keys.at(i), depth + 1);
                if (key.typeId() != QMetaType::QString)
                    raise(u"%1 key is no string but %2"_s.arg(className, describe(key)));
                // When a key occurs twice, the later value replaces the earlier one.
                map.insert(key.toString(), decode(values.at(i), depth + 1));
            }
            return map;
        }
        if (className == u"NSString" || className == u"NSMutableString") {
            const QVariant text = field(fields, u"NS.string"_s, depth);
            if (text.typeId() != QMetaType::QString)
                raise(u"%1 without NS.string"_s.arg(className));
            return text;
        }
        if (className == u"NSData" || className == u"NSMutableData") {
            const QVariant data = field(fields, u"NS.data"_s, depth);
            if (data.typeId() != QMetaType::QByteArray)
                raise(u"%1 without NS.data"_s.arg(className));
            return data;
        }
        if (className == u"NSDate") {
            const QVariant time = fields.value(u"NS.time"_s);
            const bool isNumber = time.typeId() == QMetaType::Double || time.typeId() == QMetaType::LongLong;
            const double seconds = time.toDouble();
            if (!isNumber || !PropertyList::detail::isDateSeconds(seconds))
                raise(u"NSDate without a valid NS.time"_s);
            return PropertyList::detail::dateFromSeconds(seconds);
        }
        // Asked after the built-in classes, so a codec registered for a name such as NSArray has
        // no effect on reading.
        if (const auto codec = registry().forClass(className)) {
            QVariantMap decoded = decodeFields(fields, depth);
            return codec->decode(decoded);
        }
        // Classes the caller allowed but no codec handles come back as a generic Object with the
        // class name and decoded fields.
        if (m_allowed.contains(className))
            return QVariant::fromValue(Object{className, decodeFields(fields, depth)});
        raise(u"unknown class %1"_s.arg(className));
    }

    // Reads the class entry straight from the list instead of through decode(): the entry has no
    // $class of its own, so decodeObject() would reject it.
    QString classNameOf(const QVariant &ref)
    {
        if (ref.typeId() != qMetaTypeId<Uid>())
            raise(u"$class is no reference"_s);
        const quint64 index = ref.value<Uid>().value;
        if (index >= quint64(m_objects.size()))
            raise(u"bad reference: class UID %1 with %2 objects"_s.arg(index).arg(m_objects.size()));
        // An entry that is no dictionary becomes an empty map and fails the name check below.
        const QVariantMap entry = m_objects.at(qsizetype(index)).toMap();
        const QVariant name = entry.value(classNameKey);
        if (name.typeId() != QMetaType::QString || name.toString().isEmpty())
            raise(u"class entry %1 without $classname"_s.arg(index));
        return name.toString();
    }

    static QVariantList referenceList(const QVariantMap &fields, const QString &key, const QString &className)
    {
        const QVariant v = fields.value(key);
        if (v.typeId() != QMetaType::QVariantList)
            raise(u"%1 without %2"_s.arg(className, key));
        return v.toList();
    }

    // A field is a reference, or a number, Boolean, string or data stored inline.
    QVariant field(const QVariantMap &fields, const QString &key, int depth)
    {
        const QVariant v = fields.value(key);
        if (v.typeId() == qMetaTypeId<Uid>())
            return decode(v, depth + 1);
        // References are counted in decode(); inline values do not go there and are counted here.
        countNode();
        switch (v.typeId()) {
        // A missing field is passed on as an invalid QVariant; the string and data branches of
        // decodeObject() then reject it by its type.
        case QMetaType::UnknownType:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Bool:
        case QMetaType::QString:
        case QMetaType::QByteArray:
            return v;
        default:
            raise(u"field %1 holds an inline %2"_s.arg(key, describe(v)));
        }
    }

    QVariantMap decodeFields(const QVariantMap &fields, int depth)
    {
        QVariantMap decoded;
        for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
            // $class and any other archiver bookkeeping are no fields.
            if (it.key().startsWith(u'$'))
                continue;
            // An object with one inline field therefore counts 3: the object, the name and the
            // value.
            countNode(); // the field's name
            decoded.insert(it.key(), field(fields, it.key(), depth));
        }
        return decoded;
    }

    enum class State : uchar { Unread, Decoding, Done };

    // A reference, not a copy: the list must outlive the Unarchiver.
    const QVariantList &m_objects;
    const QStringList m_allowed;
    std::vector<State> m_state;
    // What each decoded object expands to, and the whole value so far.
    std::vector<qint64> m_nodes;
    qint64 m_nodeCount = 0;
    QVariantList m_cache;
};

} // namespace

QByteArray archivedDataWithRootObject(const QVariant &root)
{
    // A fresh Archiver for each call, as its object table and UIDs belong to a single archive.
    return Archiver().archive(root);
}

// Checks the outer structure from the outside in and throws at the first mismatch; objects are
// decoded only after all of it holds.
QVariant unarchiveObjectWithData(const QByteArray &data, const QStringList &allowedClasses)
{
    if (data.isEmpty())
        raise(u"no data to unarchive"_s);
    const auto plist = PropertyList::read(data);
    if (!plist.ok())
        raise(u"not a keyed archive: %1"_s.arg(plist.error));
    if (plist.value.typeId() != QMetaType::QVariantMap)
        raise(u"not a keyed archive: the property list is no dictionary"_s);
    const QVariantMap archive = plist.value.toMap();
    if (archive.value(archiverKey).toString() != archiverName)
        raise(u"not a keyed archive: $archiver is not NSKeyedArchiver"_s);
    const QVariant version = archive.value(versionKey);
    // The type is checked too, so a version stored as the text "100000" is refused rather than
    // converted.
    if (version.typeId() != QMetaType::LongLong || version.toLongLong() != archiveVersion)
        raise(u"unsupported keyed archive version"_s);
    const QVariant objects = archive.value(objectsKey);
    if (objects.typeId() != QMetaType::QVariantList || objects.toList().isEmpty())
        raise(u"keyed archive without $objects"_s);
    const QVariant top = archive.value(topKey);
    if (top.typeId() != QMetaType::QVariantMap || !top.toMap().contains(rootKey))
        raise(u"keyed archive without a root object"_s);
    // Kept in a named variable because the Unarchiver refers to it until decoding ends.
    const QVariantList list = objects.toList();
    Unarchiver unarchiver(list, allowedClasses);
    return unarchiver.decode(top.toMap().value(rootKey), 0);
}

void registerCodec(const Codec &codec)
{
    registry().add(codec);
}

} // namespace KeyedArchive
