// SPDX-License-Identifier: MIT
#include "PropertyList.h"
#include "PropertyListDate_p.h"
#include "PropertyListNodes_p.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <cstring>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace PropertyList {

namespace {

// Converts between QVariant values and the bytes of a binary property list, in both directions.
// Reading starts from the trailer at the end, which locates the offset table, and then follows
// object references down from the top object, keeping decoded objects in a cache. Writing goes the
// other way: the value is first flattened into a table of numbered objects, because the width of a
// reference depends on how many objects there are, and then the header, objects, offsets and
// trailer are laid out in that order. Both sides stop at the first failure, keep its message and
// count values against the same node limit.
constexpr qsizetype headerSize = 8;
constexpr qsizetype trailerSize = 32;
// Holds the state of one decoding run. parseTrailer() must succeed before parseObject() is called,
// since it sets the sizes and tables that the other methods index without checking again. A
// failure anywhere returns false up through the recursion, so a half-read object is never used.
class BinaryParser
{
public:
    explicit BinaryParser(const QByteArray &data)
        : m_data(data)
        , m_bytes(reinterpret_cast<const uchar *>(data.constData()))
    {
    }

    ReadResult parse()
    {
        ReadResult result;
        result.format = Format::Binary;
        QVariant value;
        // The value is handed over only when both steps succeed; otherwise it stays invalid. The
        // steps return false only by way of fail(), so a failed result has a non-null error and
        // ok() is false.
        if (parseTrailer() && parseObject(m_topObject, 0, &value))
            result.value = value;
        else
            result.error = m_error;
        return result;
    }

private:
    // Returns false so that a caller can report and leave in one statement. The first message is
    // kept, being the one closest to the cause.
    bool fail(const QString &what, qint64 offset)
    {
        if (m_error.isNull())
            m_error = u"binary property list: %1 at offset %2"_s.arg(what).arg(offset);
        return false;
    }

    // Big-endian unsigned integer of 1 to 8 bytes; the caller checked the range.
    quint64 readUnsigned(qsizetype offset, int size) const
    {
        // The first byte ends up highest: the bytes 01 2C with size 2 give 1 * 256 + 44 = 300.
        quint64 value = 0;
        for (int i = 0; i < size; ++i)
            value = (value << 8) | m_bytes[offset + i];
        return value;
    }

    bool parseTrailer()
    {
        const qsizetype size = m_data.size();
        // This also keeps the trailer offsets below from going negative. The smallest size let
        // through is 40 bytes, which later checks still refuse because no room is left for an
        // offset table.
        if (size < headerSize + trailerSize)
            return fail(u"file too short"_s, size);
        if (std::memcmp(m_bytes, "bplist00", headerSize) != 0)
            return fail(u"bad magic"_s, 0);
        const qsizetype trailer = size - trailerSize;
        // Objects must end before the trailer. The bound is the trailer and not the offset table,
        // so reads stay inside the buffer wherever an object is placed.
        m_objectLimit = trailer;
        m_offsetSize = m_bytes[trailer + 6];
        m_refSize = m_bytes[trailer + 7];
        m_objectCount = readUnsigned(trailer + 8, 8);
        m_topObject = readUnsigned(trailer + 16, 8);
        const quint64 tableOffset = readUnsigned(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8)
            return fail(u"offset size %1 out of range"_s.arg(m_offsetSize), trailer + 6);
        if (m_refSize < 1 || m_refSize > 8)
            return fail(u"object reference size %1 out of range"_s.arg(m_refSize), trailer + 7);
        if (m_objectCount == 0)
            return fail(u"no objects"_s, trailer + 8);
        if (m_topObject >= m_objectCount)
            return fail(u"top object %1 out of range"_s.arg(m_topObject), trailer + 16);
        // The upper bound is needed by the next check too: without it, trailer minus tableOffset
        // would wrap around to a huge unsigned number.
        if (tableOffset < quint64(headerSize) || tableOffset >= quint64(trailer))
            return fail(u"offset table offset %1 out of range"_s.arg(tableOffset), trailer + 24);
        // Dividing the room avoids the overflow that count times offset size could cause. It also
        // ties the object count to the file size, so the tables allocated below cannot be blown up
        // by a large number in a small file.
        if (m_objectCount > (quint64(trailer) - tableOffset) / quint64(m_offsetSize))
            return fail(u"offset table of %1 entries does not fit"_s.arg(m_objectCount), trailer + 8);
        // Object references of refSize bytes must be able to name every object.
        if (m_refSize < 8 && m_objectCount > (quint64(1) << (8 * m_refSize)))
            return fail(u"too many objects for %1-byte references"_s.arg(m_refSize), trailer + 7);
        m_tableOffset = qsizetype(tableOffset);
        // The three tables are indexed by object number, and they get their full size here because
        // references may name objects in any order.
        m_state.assign(m_objectCount, State::Unread);
        m_nodes.assign(m_objectCount, 0);
        m_cache.resize(qsizetype(m_objectCount));
        return true;
    }

    // A count in the low nibble of a marker, or, for 0xF, in the int that follows.
    bool readCount(qsizetype *pos, uchar marker, quint64 *count)
    {
        // For example, 0x53 is a string of 3 characters, while 0x5F 0x10 0x14 is one of 20: the
        // nibble 0xF says that an integer object follows, here one byte holding 0x14. On return
        // pos stands at the first byte of the contents in both cases.
        const uchar low = marker & 0x0F;
        if (low != 0x0F) {
            *count = low;
            return true;
        }
        if (*pos >= m_objectLimit)
            return fail(u"missing count"_s, *pos);
        const uchar intMarker = m_bytes[*pos];
        // Only integers of 1, 2, 4 or 8 bytes can be counts, since the result has to fit a
        // quint64.
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return fail(u"invalid count marker 0x%1"_s.arg(uint(intMarker), 2, 16, QChar(u'0')), *pos);
        const int bytes = 1 << (intMarker & 0x0F);
        if (m_objectLimit - (*pos + 1) < bytes)
            return fail(u"count runs past the object area"_s, *pos);
        *count = readUnsigned(*pos + 1, bytes);
        *pos += 1 + bytes;
        return true;
    }

    // Checks that count items of itemSize bytes fit from pos on.
    bool fits(qsizetype pos, quint64 count, quint64 itemSize, const QString &what)
    {
        // Needs pos to be at most m_objectLimit, which holds because an object starts below the
        // limit and readCount() never moves past it.
        const quint64 room = quint64(m_objectLimit - pos);
        // Multiplying instead could wrap: 2^63 items of 2 bytes would come out as 0 and pass. Once
        // this check succeeds, count is small enough for the callers to cast it to qsizetype.
        if (itemSize != 0 && count > room / itemSize)
            return fail(u"%1 of %2 items runs past the object area"_s.arg(what).arg(count), pos);
        return true;
    }

    // The caller has checked that the reference's bytes are in range; this checks the number they
    // hold, so that parseObject() can index its tables with it directly.
    bool readRef(qsizetype pos, quint64 *ref)
    {
        *ref = readUnsigned(pos, m_refSize);
        if (*ref >= m_objectCount)
            return fail(u"object reference %1 out of range"_s.arg(*ref), pos);
        return true;
    }

    // Decodes the object with the given number, or takes it from the cache. index must be below
    // m_objectCount. Together with parseAt() it forms the recursion: parseAt() calls back here for
    // each element, key and value of a container.
    bool parseObject(quint64 index, int depth, QVariant *value)
    {
        switch (m_state[index]) {
        case State::Done:
            // Shared objects are decoded once and QVariant shares the data,
            // but the value stands for a copy at every place: count it there.
            m_nodeCount += m_nodes[index];
            if (m_nodeCount > maxNodes)
                return fail(detail::tooManyNodes(), m_tableOffset + qsizetype(index) * m_offsetSize);
            *value = m_cache.at(qsizetype(index));
            return true;
        // Reading means that the object is still being decoded further up the call chain, so
        // meeting it again is a cycle. An array 5 that lists object 5 ends here.
        case State::Reading:
            return fail(u"object %1 contains itself"_s.arg(index), m_tableOffset);
        case State::Unread:
            break;
        }
        // Bounds the recursion and with it the stack used. The top object has depth 0.
        if (depth > maxDepth)
            return fail(u"nesting deeper than %1"_s.arg(maxDepth), m_tableOffset);
        const qsizetype entry = m_tableOffset + qsizetype(index) * m_offsetSize;
        const quint64 offset = readUnsigned(entry, m_offsetSize);
        if (offset < quint64(headerSize) || offset >= quint64(m_objectLimit))
            return fail(u"object %1 has offset %2 out of range"_s.arg(index).arg(offset), entry);
        // Has to be set before the contents are read, or a cycle would recurse instead of being
        // noticed.
        m_state[index] = State::Reading;
        const qint64 countBefore = m_nodeCount;
        if (!parseAt(qsizetype(offset), depth, value))
            return false;
        m_state[index] = State::Done;
        // The difference covers the object itself and everything below it. An array of two strings
        // adds 3; each further reference to that array adds 3 again without decoding it.
        m_nodes[index] = m_nodeCount - countBefore;
        m_cache[qsizetype(index)] = *value;
        return true;
    }

    // Decodes the object at a byte offset that parseObject() has checked. The high nibble of the
    // marker selects the type and the low nibble gives a size or count. Each case checks that its
    // payload fits before reading it.
    bool parseAt(qsizetype start, int depth, QVariant *value)
    {
        // Counted before decoding, so that a container is included along with its contents and an
        // oversized document stops early.
        if (++m_nodeCount > maxNodes)
            return fail(detail::tooManyNodes(), start);
        const uchar marker = m_bytes[start];
        const uchar low = marker & 0x0F;
        qsizetype pos = start + 1;
        switch (marker >> 4) {
        case 0x0:
            if (marker == 0x08 || marker == 0x09) {
                *value = marker == 0x09;
                return true;
            }
            return fail(u"unsupported object 0x%1"_s.arg(uint(marker), 2, 16, QChar(u'0')), start);
        // The size is 2 to the power of the low nibble. Signedness depends on it: 0x10 0xFF is
        // 255, but 0x13 followed by eight 0xFF bytes is -1.
        case 0x1: {
            if (low > 4)
                return fail(u"integer of %1 bytes"_s.arg(1 << low), start);
            const int bytes = 1 << low;
            if (!fits(pos, bytes, 1, u"integer"_s))
                return false;
            // A 16-byte integer is accepted only if it fits 64 bits. A zero high half gives a
            // non-negative number, as quint64 when it exceeds the signed range. A high half of all
            // ones is a sign extension, valid only if the low half has its top bit set too; all
            // ones throughout gives -1.
            if (bytes == 16) {
                const quint64 high = readUnsigned(pos, 8);
                const quint64 lowWord = readUnsigned(pos + 8, 8);
                if (high == 0 && lowWord > quint64(std::numeric_limits<qint64>::max()))
                    *value = lowWord;
                else if ((high == 0 && lowWord <= quint64(std::numeric_limits<qint64>::max()))
                         || (high == ~quint64(0) && lowWord > quint64(std::numeric_limits<qint64>::max())))
                    *value = qint64(lowWord);
                else
                    return fail(u"128-bit integer out of range"_s, start);
            } else if (bytes == 8) {
                *value = qint64(readUnsigned(pos, 8)); // 8-byte integers are signed
            } else {
                *value = qint64(readUnsigned(pos, bytes)); // shorter ones unsigned
            }
            return true;
        }
        case 0x2: {
            if (low != 2 && low != 3)
                return fail(u"real of %1 bytes"_s.arg(quint64(1) << low), start);
            const int bytes = 1 << low;
            if (!fits(pos, bytes, 1, u"real"_s))
                return false;
            const quint64 bits = readUnsigned(pos, bytes);
            if (bytes == 4) {
                float f;
                // Narrowed by value first, so that the four bytes copied are the right ones on
                // either byte order.
                const quint32 b32 = quint32(bits);
                std::memcpy(&f, &b32, 4);
                *value = double(f);
            } else {
                double d;
                std::memcpy(&d, &bits, 8);
                *value = d;
            }
            return true;
        }
        case 0x3: {
            if (marker != 0x33)
                return fail(u"unsupported date marker 0x%1"_s.arg(uint(marker), 2, 16, QChar(u'0')), start);
            if (!fits(pos, 8, 1, u"date"_s))
                return false;
            const quint64 bits = readUnsigned(pos, 8);
            double seconds;
            std::memcpy(&seconds, &bits, 8);
            // Checked before the conversion, as the eight bytes can hold any double.
            if (!detail::isDateSeconds(seconds))
                return fail(u"date out of range"_s, start);
            *value = detail::dateFromSeconds(seconds);
            return true;
        }
        case 0x4: {
            quint64 count;
            if (!readCount(&pos, marker, &count) || !fits(pos, count, 1, u"data"_s))
                return false;
            *value = QByteArray(m_data.constData() + pos, qsizetype(count));
            return true;
        }
        case 0x5: {
            quint64 count;
            if (!readCount(&pos, marker, &count) || !fits(pos, count, 1, u"string"_s))
                return false;
            // Checking each byte makes the Latin-1 conversion below exact, and a string in another
            // encoding is reported rather than turned into wrong characters.
            for (quint64 i = 0; i < count; ++i) {
                if (m_bytes[pos + qsizetype(i)] >= 0x80)
                    return fail(u"non-ASCII byte in an ASCII string"_s, pos + qsizetype(i));
            }
            *value = QString::fromLatin1(m_data.constData() + pos, qsizetype(count));
            return true;
        }
        case 0x6: {
            // The count is in UTF-16 units, not bytes or characters, so a character outside the
            // basic plane counts as 2 and takes 4 bytes. Surrogates are copied as they stand.
            quint64 count;
            if (!readCount(&pos, marker, &count) || !fits(pos, count, 2, u"string"_s))
                return false;
            QString text(qsizetype(count), Qt::Uninitialized);
            for (qsizetype i = 0; i < qsizetype(count); ++i)
                text[i] = QChar(char16_t(readUnsigned(pos + 2 * i, 2)));
            *value = text;
            return true;
        }
        case 0x8: {
            // The low nibble is the length minus one: 0x80 has one byte, 0x81 has two.
            const int bytes = low + 1;
            if (bytes > 8)
                return fail(u"UID of %1 bytes"_s.arg(bytes), start);
            if (!fits(pos, bytes, 1, u"UID"_s))
                return false;
            *value = QVariant::fromValue(Uid{readUnsigned(pos, bytes)});
            return true;
        }
        case 0xA: {
            quint64 count;
            if (!readCount(&pos, marker, &count) || !fits(pos, count, m_refSize, u"array"_s))
                return false;
            QVariantList list;
            // The reservation is bounded by the file, as fits() has shown that every reference is
            // present.
            list.reserve(qsizetype(count));
            for (quint64 i = 0; i < count; ++i) {
                quint64 ref;
                QVariant element;
                const qsizetype refPos = pos + qsizetype(i) * m_refSize;
                if (!readRef(refPos, &ref) || !parseObject(ref, depth + 1, &element))
                    return false;
                list.append(element);
            }
            *value = list;
            return true;
        }
        case 0xD: {
            quint64 count;
            if (!readCount(&pos, marker, &count) || !fits(pos, count, 2 * quint64(m_refSize), u"dictionary"_s))
                return false;
            QVariantMap map;
            for (quint64 i = 0; i < count; ++i) {
                quint64 keyRef, valueRef;
                QVariant key, element;
                // All key references come first, then all value references. With 3 entries and
                // 1-byte references, entry 0 has its key at pos and its value at pos + 3.
                const qsizetype keyPos = pos + qsizetype(i) * m_refSize;
                const qsizetype valuePos = pos + qsizetype(count + i) * m_refSize;
                if (!readRef(keyPos, &keyRef) || !parseObject(keyRef, depth + 1, &key))
                    return false;
                // The key is an ordinary object and may be of any type until it has been decoded,
                // so its type can only be checked here.
                if (key.typeId() != QMetaType::QString)
                    return fail(u"dictionary key is not a string"_s, keyPos);
                if (!readRef(valuePos, &valueRef) || !parseObject(valueRef, depth + 1, &element))
                    return false;
                map.insert(key.toString(), element); // a repeated key: the later value wins
            }
            *value = map;
            return true;
        }
        default:
            return fail(u"unsupported object 0x%1"_s.arg(uint(marker), 2, 16, QChar(u'0')), start);
        }
    }

    enum class State : uchar { Unread, Reading, Done };

    // Held by reference, and m_bytes points into the same buffer, so the array must outlive the
    // parser and stay unchanged. Decoded strings and data are copies and do not depend on it.
    const QByteArray &m_data;
    const uchar *m_bytes;
    qsizetype m_objectLimit = 0;
    qsizetype m_tableOffset = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_topObject = 0;
    std::vector<State> m_state;
    // What each decoded object expands to, and the whole document so far.
    std::vector<qint64> m_nodes;
    qint64 m_nodeCount = 0;
    // Decoded values by object number; an entry is meaningful only once its state is Done.
    QVariantList m_cache;
    QString m_error;
};

// The smallest number of bytes that holds value, at least 1: 255 gives 1 and 256 gives 2. The loop
// stops at 8 before the shift could reach 64 bits, which is undefined.
int bytesFor(quint64 value)
{
    int bytes = 1;
    while (bytes < 8 && value >= (quint64(1) << (8 * bytes)))
        ++bytes;
    return bytes;
}

// Big-endian, the counterpart of readUnsigned(). Bits above the given number of bytes are dropped,
// so the caller picks a sufficient width.
void appendUnsigned(QByteArray *out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out->append(char((value >> (8 * i)) & 0xFF));
}

// Builds one document and is used once, since the object table is not cleared between calls. An
// object's position in m_objects is its reference number in the file.
class BinaryWriter
{
public:
    // Expects out to be empty, because the recorded offsets are taken from its size and count from
    // the start of the file.
    bool write(const QVariant &value, QByteArray *out)
    {
        // Before anything is built: the value may share lists many times over.
        if (!detail::withinNodeBudget(value))
            return fail(u"the value "_s + detail::tooManyNodes());
        if (!flatten(value, 0))
            return false;
        const quint64 count = quint64(m_objects.size());
        // References run from 0 to count - 1, so 256 objects still need only one byte. The root
        // always yields at least one object, which keeps the subtraction from wrapping.
        const int refSize = bytesFor(count - 1);
        out->append("bplist00", headerSize);
        std::vector<quint64> offsets;
        offsets.reserve(m_objects.size());
        for (const Object &object : m_objects) {
            offsets.push_back(quint64(out->size()));
            out->append(object.bytes);
            for (const quint64 ref : object.refs)
                appendUnsigned(out, ref, refSize);
        }
        const quint64 tableOffset = quint64(out->size());
        // Every object starts before the table, so a width that holds the table's own offset holds
        // all the entries.
        const int offsetSize = bytesFor(tableOffset);
        for (const quint64 offset : offsets)
            appendUnsigned(out, offset, offsetSize);
        // The trailer: 6 zero bytes, two size bytes and three 8-byte numbers make 32 bytes, at the
        // positions parseTrailer() reads.
        out->append(QByteArray(6, '\0'));
        out->append(char(offsetSize));
        out->append(char(refSize));
        appendUnsigned(out, count, 8);
        // The top object is number 0, because flatten() gives the root its number before it visits
        // anything below it.
        appendUnsigned(out, 0, 8);
        appendUnsigned(out, tableOffset, 8);
        return true;
    }

    QString error() const { return m_error; }

private:
    struct Object
    {
        QByteArray bytes; // the marker, the count and, for scalars, the payload
        // Kept as numbers until the final object count fixes their width.
        std::vector<quint64> refs;
    };

    bool fail(const QString &what)
    {
        if (m_error.isNull())
            m_error = what;
        return false;
    }

    // The inverse of readCount(). A count of 14 fits the marker, but 15 does not, as that nibble
    // value announces a separate integer.
    static void appendMarker(QByteArray *out, uchar kind, quint64 count)
    {
        if (count < 15) {
            out->append(char(kind | count));
            return;
        }
        out->append(char(kind | 0x0F));
        const int bytes = bytesFor(count);
        // Integer objects come in 1, 2, 4 or 8 bytes, so the width is rounded up: a count needing
        // 3 bytes is written in 4. For a string, 300 gives 0x5F 0x11 0x01 0x2C.
        const int exponent = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes <= 4 ? 2 : 3;
        out->append(char(0x10 | exponent));
        appendUnsigned(out, count, 1 << exponent);
    }

    static QByteArray encodeSigned(qint64 value)
    {
        QByteArray bytes;
        // Negative numbers need the full 8 bytes, as shorter integers are read back as unsigned:
        // -1 in one byte would return as 255.
        if (value < 0) {
            bytes.append(char(0x13));
            appendUnsigned(&bytes, quint64(value), 8);
            return bytes;
        }
        const quint64 u = quint64(value);
        const int size = u <= 0xFF ? 1 : u <= 0xFFFF ? 2 : u <= 0xFFFFFFFFu ? 4 : 8;
        bytes.append(char(0x10 | (size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3)));
        appendUnsigned(&bytes, u, size);
        return bytes;
    }

    static QByteArray encodeUnsigned(quint64 value)
    {
        // In 8 bytes, a number above this bound would be read back as negative, hence the longer
        // form below.
        if (value <= quint64(std::numeric_limits<qint64>::max()))
            return encodeSigned(qint64(value));
        // Above the signed range: a 16-byte integer whose high half is zero.
        QByteArray bytes(1, char(0x14));
        appendUnsigned(&bytes, 0, 8);
        appendUnsigned(&bytes, value, 8);
        return bytes;
    }

    // Serves both reals and dates, which differ only in the marker. The bit pattern is copied, so
    // no precision is lost.
    static QByteArray encodeDouble(uchar marker, double value)
    {
        QByteArray bytes(1, char(marker));
        quint64 bits;
        std::memcpy(&bits, &value, 8);
        appendUnsigned(&bytes, bits, 8);
        return bytes;
    }

    static QByteArray encodeString(const QString &text)
    {
        QByteArray bytes;
        bool ascii = true;
        for (const QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        // One character outside ASCII switches the whole string to two bytes per unit. The text
        // "é" becomes 0x61 0x00 0xE9.
        if (ascii) {
            appendMarker(&bytes, 0x50, quint64(text.size()));
            bytes.append(text.toLatin1());
        } else {
            appendMarker(&bytes, 0x60, quint64(text.size()));
            for (const QChar c : text)
                appendUnsigned(&bytes, c.unicode(), 2);
        }
        return bytes;
    }

    // Scalars are written once and shared: keyed archives repeat the same
    // keys and class names many times.
    quint64 addScalar(const QByteArray &bytes)
    {
        // The lookup key is the complete encoding, marker included, so the integer 1, the real 1.0
        // and true remain separate objects.
        const auto it = m_scalars.constFind(bytes);
        if (it != m_scalars.cend())
            return it.value();
        const quint64 index = quint64(m_objects.size());
        m_objects.push_back(Object{bytes, {}});
        m_scalars.insert(bytes, index);
        return index;
    }

    // Appends value and everything below it to m_objects and stores its number through index. Only
    // the root call passes no index. On failure the table is left incomplete, and write() gives up
    // without using it.
    bool flatten(const QVariant &value, int depth, quint64 *index = nullptr)
    {
        if (depth > maxDepth)
            return fail(u"nesting deeper than %1"_s.arg(maxDepth));
        quint64 scratch;
        quint64 &result = index ? *index : scratch;
        switch (value.typeId()) {
        case QMetaType::QString:
            result = addScalar(encodeString(value.toString()));
            return true;
        case QMetaType::Bool:
            result = addScalar(QByteArray(1, value.toBool() ? char(0x09) : char(0x08)));
            return true;
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            result = addScalar(encodeSigned(value.toLongLong()));
            return true;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
            result = addScalar(encodeUnsigned(value.toULongLong()));
            return true;
        case QMetaType::Double:
            result = addScalar(encodeDouble(0x23, value.toDouble()));
            return true;
        case QMetaType::Float:
            result = addScalar(encodeDouble(0x23, double(value.toFloat())));
            return true;
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            // Tested first, since an invalid date has no number of seconds to check.
            if (!dt.isValid())
                return fail(u"invalid date"_s);
            const double seconds = detail::secondsFromDate(dt);
            if (!detail::isDateSeconds(seconds))
                return fail(u"date %1 out of range"_s.arg(dt.toString(Qt::ISODate)));
            result = addScalar(encodeDouble(0x33, seconds));
            return true;
        }
        case QMetaType::QByteArray: {
            const QByteArray data = value.toByteArray();
            QByteArray bytes;
            appendMarker(&bytes, 0x40, quint64(data.size()));
            bytes.append(data);
            result = addScalar(bytes);
            return true;
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            const QVariantList list = value.toList();
            // The number is claimed before the elements are visited, so a container precedes its
            // new children. Containers are not shared as scalars are: each occurrence gets its own
            // object.
            result = quint64(m_objects.size());
            m_objects.emplace_back();
            appendMarker(&m_objects.back().bytes, 0xA0, quint64(list.size()));
            // Collected in a local vector because the recursion appends to m_objects and may move
            // its storage; a reference or pointer into that table would then dangle. This vector
            // keeps its size, so the pointers passed down remain valid.
            std::vector<quint64> refs(size_t(list.size()));
            for (qsizetype i = 0; i < list.size(); ++i) {
                if (!flatten(list.at(i), depth + 1, &refs[size_t(i)]))
                    return false;
            }
            m_objects[size_t(result)].refs = std::move(refs);
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // Converting to a map puts the entries of a hash in key order, so the output does not
            // depend on hash order.
            const QVariantMap map = value.toMap();
            result = quint64(m_objects.size());
            m_objects.emplace_back();
            appendMarker(&m_objects.back().bytes, 0xD0, quint64(map.size()));
            std::vector<quint64> refs(size_t(2 * map.size()));
            size_t i = 0;
            for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
                // Keys fill the first half of refs and values the second, matching the layout the
                // parser expects. Equal keys in different dictionaries share one object.
                refs[i] = addScalar(encodeString(it.key()));
                if (!flatten(it.value(), depth + 1, &refs[size_t(map.size()) + i]))
                    return false;
            }
            m_objects[size_t(result)].refs = std::move(refs);
            return true;
        }
        default:
            break;
        }
        // The type number of Uid is assigned at run time, so it cannot be a case label above. A
        // Uid of 300 becomes 0x81 0x01 0x2C.
        if (value.typeId() == qMetaTypeId<Uid>()) {
            const quint64 uid = value.value<Uid>().value;
            const int bytes = bytesFor(uid);
            QByteArray encoded(1, char(0x80 | (bytes - 1)));
            appendUnsigned(&encoded, uid, bytes);
            result = addScalar(encoded);
            return true;
        }
        // Reported separately because an invalid QVariant has no type name to show.
        if (!value.isValid())
            return fail(u"an empty value is no property-list value"_s);
        return fail(u"a value of type %1 is no property-list value"_s.arg(QString::fromLatin1(value.typeName())));
    }

    std::vector<Object> m_objects;
    // Maps an encoded scalar to its number in m_objects.
    QHash<QByteArray, quint64> m_scalars;
    QString m_error;
};

} // namespace

ReadResult readBinary(const QByteArray &data)
{
    return BinaryParser(data).parse();
}

QByteArray writeBinary(const QVariant &value, QString *error)
{
    QByteArray out;
    BinaryWriter writer;
    if (!writer.write(value, &out)) {
        if (error)
            *error = writer.error();
        return {};
    }
    // Cleared on success, so a caller can reuse one string over several calls and test it after
    // each.
    if (error)
        *error = QString();
    return out;
}

} // namespace PropertyList
