// SPDX-License-Identifier: MIT
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QPoint>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <sys/stat.h>
#include <limits>

#ifdef CORVANE_HAVE_LIBPLIST
#include <plist/plist.h>
#endif

using namespace Qt::StringLiterals;
using PropertyList::Format;
using PropertyList::Uid;

// Tests the property-list readers and writers for the XML, binary and OpenStep forms. Values are
// compared as text made by render(), which keeps types apart that QVariant would treat as equal.
// Input comes from fixture files with expected JSON beside them, from a seeded random generator
// and from binary documents built byte by byte. Tests of refusals look for a part of the error
// text, and most also check that no value is returned. This declaration lets Format serve as a
// column of test data.
Q_DECLARE_METATYPE(PropertyList::Format)

namespace {

// Renders a value as canonical text with its type: dictionaries sorted, each
// scalar tagged, so that qint64 5 and quint64 5 or 1 and 1.0 differ.
QString render(const QVariant &value)
{
    // Covers the types that the readers are expected to return. Others, such as int, become their
    // type name in angle brackets, so a reader that gave back an int would not match i7.
    switch (value.typeId()) {
    case QMetaType::QString:
        return u"s\"%1\""_s.arg(value.toString());
    case QMetaType::LongLong:
        return u"i%1"_s.arg(value.toLongLong());
    case QMetaType::ULongLong:
        return u"u%1"_s.arg(value.toULongLong());
    case QMetaType::Double: {
        const double d = value.toDouble();
        // NaN gets a fixed text because it is unequal even to itself. 17 digits are enough to tell
        // any two different doubles apart.
        return std::isnan(d) ? u"rnan"_s : u"r"_s + QString::number(d, 'g', 17);
    }
    case QMetaType::Bool:
        return value.toBool() ? u"true"_s : u"false"_s;
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A date that is not in UTC is marked, so that the right moment in the wrong time
        // specification still fails the comparison.
        return u"d"_s + dt.toString(Qt::ISODateWithMs) + (dt.timeSpec() == Qt::UTC ? u""_s : u"(not UTC)"_s);
    }
    case QMetaType::QByteArray:
        return u"b"_s + QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QVariantList: {
        QStringList parts;
        for (const QVariant &v : value.toList())
            parts << render(v);
        return u"["_s + parts.join(u", "_s) + u"]"_s;
    }
    case QMetaType::QVariantMap: {
        QStringList parts;
        const QVariantMap map = value.toMap();
        // QVariantMap iterates in key order, so equal dictionaries give equal text however they
        // were filled.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            parts << u"\"%1\": %2"_s.arg(it.key(), render(it.value()));
        return u"{"_s + parts.join(u", "_s) + u"}"_s;
    }
    default:
        if (value.typeId() == qMetaTypeId<Uid>())
            return u"uid%1"_s.arg(value.value<Uid>().value);
        return u"<%1>"_s.arg(QString::fromLatin1(value.typeName()));
    }
}

// The fixtures' JSON renders dates and data as strings and UIDs as
// {"CF$UID": n}; bring a read value into that shape, untyped as JSON is.
QVariant asJson(const QVariant &value)
{
    // The values stay typed where JSON can tell them apart, as with integers, doubles and
    // booleans. Dates lose their milliseconds, because the expected files give whole seconds.
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC().toString(u"yyyy-MM-ddTHH:mm:ssZ"_s);
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &v : value.toList())
            list << asJson(v);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        // Converts the values of the copied map in place. The keys are not touched, so changing it
        // during iteration does no harm.
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = asJson(it.value());
        return map;
    }
    default:
        // The number is cast to qint64 because ExactJson reads it as one, and render() would tell
        // i5 from u5.
        if (value.typeId() == qMetaTypeId<Uid>())
            return QVariantMap{{u"CF$UID"_s, qint64(value.value<Uid>().value)}};
        return value;
    }
}

// A small JSON reader that keeps integers exact (QJsonDocument turns those
// above 2^53 into doubles): qint64, quint64 above the signed range, else double.
class ExactJson
{
public:
    explicit ExactJson(const QByteArray &text)
        : m_text(QString::fromUtf8(text))
    {
    }

    // Gives an invalid QVariant unless a single value fills the whole text without an error. Text
    // left over after the value is a failure too. The word null is not understood and counts as an
    // error.
    QVariant parse()
    {
        QVariant v = value();
        skip();
        return m_pos == m_text.size() && m_ok ? v : QVariant();
    }

private:
    void skip()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
    }
    // Returns a null character at the end of the text, so callers can compare the result without
    // checking the position first.
    QChar peek() const { return m_pos < m_text.size() ? m_text.at(m_pos) : QChar(); }

    // Reads one value at the current position and calls itself for nested ones. After an error the
    // position is at the end, so the enclosing loops find neither a comma nor a closing bracket
    // and stop as well.
    QVariant value()
    {
        skip();
        const QChar c = peek();
        if (c == u'{') {
            ++m_pos;
            QVariantMap map;
            skip();
            // The empty object is handled before the loop, because the loop expects a key at the
            // start of each round.
            if (peek() == u'}') {
                ++m_pos;
                return map;
            }
            for (;;) {
                skip();
                const QString key = string();
                skip();
                if (peek() != u':')
                    return error();
                ++m_pos;
                map.insert(key, value());
                skip();
                if (peek() == u',') {
                    ++m_pos;
                    // Back to the top for the next key. A closing brace straight after a comma
                    // therefore fails, as string() finds no quote there.
                    continue;
                }
                if (peek() == u'}') {
                    ++m_pos;
                    return map;
                }
                return error();
            }
        }
        if (c == u'[') {
            ++m_pos;
            QVariantList list;
            skip();
            if (peek() == u']') {
                ++m_pos;
                return list;
            }
            for (;;) {
                // An empty array has already returned, so a value must follow here, both at the
                // start and after each comma.
                list << value();
                skip();
                if (peek() == u',') {
                    ++m_pos;
                    continue;
                }
                if (peek() == u']') {
                    ++m_pos;
                    return list;
                }
                return error();
            }
        }
        if (c == u'"')
            return string();
        for (const auto &[word, v] : {std::pair{u"true", QVariant(true)}, {u"false", QVariant(false)}}) {
            if (QStringView(m_text).mid(m_pos).startsWith(word)) {
                m_pos += QStringView(word).size();
                return v;
            }
        }
        const qsizetype start = m_pos;
        // Takes every character that can occur in a number and leaves it to the conversions below
        // to decide whether the run makes sense.
        while (m_pos < m_text.size() && QStringView(u"+-0123456789.eE").contains(m_text.at(m_pos)))
            ++m_pos;
        const QString number = m_text.mid(start, m_pos - start);
        bool ok = false;
        // A number written with a point or an exponent goes straight to double, so 5 renders as i5
        // but 5.0 as a real.
        if (!number.contains(u'.') && !number.contains(u'e') && !number.contains(u'E')) {
            const qint64 i = number.toLongLong(&ok);
            if (ok)
                return i;
            // Tried only when the signed conversion fails: 9223372036854775808 becomes a quint64,
            // while 18446744073709551616 fits neither type and falls through to double.
            const quint64 u = number.toULongLong(&ok);
            if (ok)
                return u;
        }
        const double d = number.toDouble(&ok);
        return ok ? QVariant(d) : error();
    }

    // Reads a quoted string, used for keys and values alike. If the opening quote is not there it
    // records the error and returns a null string.
    QString string()
    {
        if (peek() != u'"') {
            error();
            return {};
        }
        ++m_pos;
        QString out = u""_s;
        while (m_pos < m_text.size() && m_text.at(m_pos) != u'"') {
            QChar c = m_text.at(m_pos++);
            if (c == u'\\' && m_pos < m_text.size()) {
                const QChar e = m_text.at(m_pos++);
                switch (e.unicode()) {
                case 'n': c = u'\n'; break;
                case 't': c = u'\t'; break;
                case 'r': c = u'\r'; break;
                case 'b': c = u'\b'; break;
                case 'f': c = u'\f'; break;
                case 'u':
                    // One escape gives one UTF-16 unit. A character above U+FFFF is written as two
                    // escapes in a row, and its halves join up again in the output.
                    c = QChar(char16_t(m_text.mid(m_pos, 4).toUShort(nullptr, 16)));
                    m_pos += 4;
                    break;
                // Covers the escapes that stand for themselves: the quote, the backslash and the
                // slash.
                default: c = e; break;
                }
            }
            out.append(c);
        }
        // Steps over the closing quote. In an unterminated string this moves the position past the
        // end of the text, and parse() then rejects the result.
        ++m_pos;
        return out;
    }

    // Moves to the end of the text so that no loop goes on reading, and clears the flag for good.
    // The returned invalid QVariant lets callers write "return error()".
    QVariant error()
    {
        m_ok = false;
        m_pos = m_text.size();
        return {};
    }

    QString m_text;
    qsizetype m_pos = 0;
    bool m_ok = true;
};

// Random property-list values from a fixed seed. forXml keeps to what the
// XML form can carry (whole-second dates, XML 1.0 characters).
class ValueGenerator
{
public:
    ValueGenerator(quint32 seed, bool forXml)
        : m_random(seed)
        , m_forXml(forXml)
    {
    }

    // Kinds 7 and 8 are the containers. Below depth 3 the draw is limited to 0 to 6, so nesting
    // ends with scalars at depth 4 at the latest.
    QVariant value(int depth = 0)
    {
        const int kind = m_random.bounded(depth > 3 ? 7 : 9);
        switch (kind) {
        case 0:
            return string();
        case 1: {
            // Values at both sides of the points where an integer needs more bytes, such as 255
            // and 256. Half of the draws come from this table, since random 64-bit numbers would
            // hardly ever hit them.
            static const qint64 edges[] = {0, 1, -1, 255, 256, 65535, 65536, 0xFFFFFFFFll, 0x100000000ll,
                                           std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
            if (m_random.bounded(2))
                return edges[m_random.bounded(int(std::size(edges)))];
            return qint64(m_random.generate64());
        }
        case 2: {
            // The top bit is set so that the number lies above the signed range. A smaller one
            // would be read back as qint64 and render with i, not u.
            const quint64 u = m_random.generate64() | (quint64(1) << 63);
            return u;
        }
        case 3:
            return double(m_random.generateDouble() * 1e6 - 5e5);
        case 4:
            return bool(m_random.bounded(2));
        case 5: {
            // 1800 to 2300, across both ends of 32-bit time.
            const qint64 seconds = qint64(m_random.bounded(15778800)) * 1000 - 5364662400ll;
            QDateTime dt = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
            // The XML form holds whole seconds, so milliseconds are added for the binary form
            // alone.
            if (!m_forXml)
                dt = dt.addMSecs(m_random.bounded(1000));
            return dt;
        }
        case 6: {
            // The bytes are left unset here because the loop below writes every one of them. A
            // length of 0 is possible.
            QByteArray data(m_random.bounded(40), Qt::Uninitialized);
            for (char &c : data)
                c = char(m_random.bounded(256));
            return data;
        }
        case 7: {
            QVariantList list;
            // Up to 19 elements, so some lists pass 14, where the binary form has to store the
            // count separately.
            const int n = m_random.bounded(20);
            for (int i = 0; i < n; ++i)
                list << value(depth + 1);
            return list;
        }
        default: {
            QVariantMap map;
            const int n = m_random.bounded(20);
            // A key drawn twice replaces the earlier entry, so the map can end up with fewer than
            // n entries.
            for (int i = 0; i < n; ++i)
                map.insert(string(), value(depth + 1));
            return map;
        }
        }
    }

private:
    QString string()
    {
        // Holds XML markup, the white space that parsers treat specially, and characters of
        // several UTF-8 lengths. The last entry is a sign for a surrogate pair and is not appended
        // alone.
        static const char16_t pool[] = {u'a', u'Z', u' ', u'<', u'&', u'>', u'"', u'\'', u'\t', u'\n', u'\r',
                                        u'\u00e9', u'\u4e16', u'\u2605', u'\ufffd', 0xD83D /* pair below */};
        QString s;
        const int n = m_random.bounded(24);
        for (int i = 0; i < n; ++i) {
            const char16_t c = pool[m_random.bounded(int(std::size(pool)))];
            if (c == 0xD83D) {
                // Both halves are added together, giving U+1F600, because half a pair cannot be
                // written as XML.
                s += QChar(0xD83D);
                s += QChar(0xDE00);
            } else {
                s += QChar(c);
            }
            if (!m_forXml && m_random.bounded(8) == 0)
                s += QChar(char16_t(m_random.bounded(32))); // any control character
        }
        return s;
    }

    QRandomGenerator m_random;
    bool m_forXml;
};

// Puts depth arrays around a single true, so the innermost value lies one level below the last
// array.
QByteArray nestedXmlArrays(int depth)
{
    return "<plist>" + QByteArray("<array>").repeated(depth) + "<true/>" + QByteArray("</array>").repeated(depth)
        + "</plist>";
}

// The same shape in memory: a string inside depth lists.
QVariant nestedLists(int depth)
{
    QVariant v = u"seed"_s;
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

} // namespace

class tst_PropertyList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conformance_data();
    void conformance();
    void invalidFiles_data();
    void invalidFiles();
    void truncatedInput_data();
    void truncatedInput();
    void roundTrip_data();
    void roundTrip();
    void integerAndDateEdges_data();
    void integerAndDateEdges();
    void xmlCharacters_data();
    void xmlCharacters();
    void xmlDetails_data();
    void xmlDetails();
    void binaryHostile_data();
    void binaryHostile();
    void valuesBeyondTheBudget_data();
    void valuesBeyondTheBudget();
    void writersRefuseValuesBeyondTheBudget();
    void nestingLimit();
    void writersRefuse_data();
    void writersRefuse();
    void openStepErrors_data();
    void openStepErrors();
    void readFileReportsPath();
    void readFileRefusesWhatIsNoRegularFile();
#ifdef CORVANE_HAVE_LIBPLIST
    void libplistCrossCheck();
#endif
};

void tst_PropertyList::conformance_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Format>("format");
    const std::pair<const char *, Format> folders[] = {
        {"xml", Format::Xml}, {"binary", Format::Binary}, {"openstep", Format::OpenStep}};
    for (const auto &[folder, format] : folders) {
        const QDir dir(TestSupport::dataFile(u"plist/"_s + QLatin1StringView(folder)));
        const QStringList names = dir.entryList(QDir::Files, QDir::Name);
        // Without this an empty or misplaced folder would produce no rows for its form, and the
        // loss would go unnoticed.
        QVERIFY(!names.isEmpty());
        for (const QString &name : names) {
            if (name.endsWith(u".expected.json"))
                continue;
            // The row is named after folder and file, which lets one fixture be run alone from the
            // command line.
            QTest::addRow("%s/%s", folder, qPrintable(name)) << dir.filePath(name) << format;
        }
    }
}

void tst_PropertyList::conformance()
{
    QFETCH(QString, file);
    QFETCH(Format, format);
    // Goes through readFile(), so opening the file and recognising its form are tested along with
    // the parsing.
    const auto result = PropertyList::readFile(file);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.format, format);

    // Cuts at the last dot, so name.plist or name.bplist is matched with name.expected.json.
    const QString base = file.left(file.lastIndexOf(u'.'));
    QFile expectedFile(base + u".expected.json"_s);
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QVariant expected = ExactJson(expectedFile.readAll()).parse();
    // Catches a broken expectation file here, before it could look like a mistake of the reader.
    QVERIFY(expected.isValid());
    QCOMPARE(render(asJson(result.value)), render(expected));
}

void tst_PropertyList::invalidFiles_data()
{
    // The second column is the file name up to the first hyphen, so a name starting with xml-
    // gives the kind xml. It decides which reader's error is expected.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    const QDir dir(TestSupport::dataFile(u"plist/invalid"_s));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::addRow("%s", qPrintable(name)) << dir.filePath(name) << name.section(u'-', 0, 0);
}

void tst_PropertyList::invalidFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    const auto result = PropertyList::readFile(file);
    QVERIFY2(!result.ok(), qPrintable(render(result.value)));
    // A refused document must not hand over the part that was read before the error.
    QVERIFY(!result.value.isValid());
    QVERIFY(!result.error.isEmpty());
    // Each form names itself in its errors, so the right reader refused it.
    if (kind == u"bplist")
        QVERIFY2(result.error.startsWith(u"binary") || result.error.startsWith(u"OpenStep"), qPrintable(result.error));
    else if (kind == u"xml")
        QVERIFY2(result.error.startsWith(u"XML"), qPrintable(result.error));
    else if (kind == u"openstep")
        QVERIFY2(result.error.startsWith(u"OpenStep"), qPrintable(result.error));
}

void tst_PropertyList::truncatedInput_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("binary all types") << u"plist/binary/goplist-all-types.bplist"_s;
    QTest::newRow("binary keyed archive") << u"plist/binary/cpython-keyed-archive.bplist"_s;
    QTest::newRow("binary utf16") << u"plist/binary/rustplist-utf16.bplist"_s;
    QTest::newRow("binary 3-byte refs") << u"plist/binary/cpython-refs-24bit.bplist"_s;
    QTest::newRow("xml all types") << u"plist/xml/goplist-all-types.plist"_s;
    QTest::newRow("xml utf16") << u"plist/xml/cpython-apple-testdata-utf16le.plist"_s;
}

// Every proper prefix of a binary or XML document is refused: the readers
// never read past their buffer nor accept a partial value. (Any prefix of
// text can be a valid OpenStep string, so that form is left to the fuzzer.)
void tst_PropertyList::truncatedInput()
{
    QFETCH(QString, file);
    const QByteArray data = TestSupport::readDataFile(file);
    // The form is decided from the whole file. A cut inside the first bytes would no longer look
    // binary to read(), so the matching reader is called directly for every length.
    const bool binary = data.startsWith("bplist");
    const auto readAs = [binary](const QByteArray &bytes) {
        return binary ? PropertyList::readBinary(bytes) : PropertyList::readXml(bytes);
    };
    // The uncut file has to be readable, or the refusals below would prove nothing.
    QVERIFY(readAs(data).ok());
    // The range starts with empty input and stops one byte short of the full file.
    for (qsizetype size = 0; size < data.size(); ++size) {
        const auto result = readAs(data.left(size));
        // XML may lose only trailing white space (UTF-16: with its zero bytes).
        if (result.ok())
            QVERIFY2(!binary && QByteArray(data.mid(size)).replace('\0', "").trimmed().isEmpty(),
                     qPrintable(u"accepted a cut at %1"_s.arg(size)));
        else
            QVERIFY(!result.value.isValid());
    }
}

void tst_PropertyList::roundTrip_data()
{
    QTest::addColumn<bool>("xml");
    QTest::addColumn<quint32>("seed");
    // The generator draws differently for XML, so the two rows of a seed do not hold the same
    // values.
    for (quint32 seed : {1u, 2u, 3u, 42u, 2024u}) {
        QTest::addRow("xml seed %u", seed) << true << seed;
        QTest::addRow("binary seed %u", seed) << false << seed;
    }
}

void tst_PropertyList::roundTrip()
{
    QFETCH(bool, xml);
    QFETCH(quint32, seed);
    // One generator serves all 30 rounds, so the value of a round depends on the draws before it.
    // To see a failure again, run its row from the start.
    ValueGenerator generator(seed, xml);
    for (int i = 0; i < 30; ++i) {
        const QVariant value = generator.value();
        QString error;
        const QByteArray data = xml ? PropertyList::writeXml(value, &error) : PropertyList::writeBinary(value, &error);
        // A null error string is the sign of success; an empty result alone would not give the
        // cause.
        QVERIFY2(error.isNull(), qPrintable(error));
        // read() finds the form by itself, which the next comparison of the format confirms.
        const auto result = PropertyList::read(data);
        QVERIFY2(result.ok(), qPrintable(result.error + u"\n"_s + QString::fromUtf8(data.left(2000))));
        QCOMPARE(result.format, xml ? Format::Xml : Format::Binary);
        QCOMPARE(render(result.value), render(value));
    }
}

void tst_PropertyList::integerAndDateEdges_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected"); // what a reader gives back

    const qint64 min = std::numeric_limits<qint64>::min();
    const qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("int64 min") << QVariant(min) << QVariant(min);
    QTest::newRow("int64 max") << QVariant(max) << QVariant(max);
    QTest::newRow("minus one") << QVariant(qint64(-1)) << QVariant(qint64(-1));
    // 9223372036854775808 does not fit a qint64 and must not turn negative.
    QTest::newRow("int64 max + 1 is unsigned") << QVariant(quint64(max) + 1) << QVariant(quint64(max) + 1);
    QTest::newRow("uint64 max") << QVariant(std::numeric_limits<quint64>::max())
                                << QVariant(std::numeric_limits<quint64>::max());
    // Readers prefer the signed type wherever the number fits, so the type a value was written
    // from is not preserved.
    QTest::newRow("small unsigned reads as signed") << QVariant(quint64(7)) << QVariant(qint64(7));
    QTest::newRow("int") << QVariant(int(-300)) << QVariant(qint64(-300));
    // 4294967295 must return as a positive number and not as -1, which the same 32 bits would mean
    // if read as signed.
    QTest::newRow("uint 32-bit max") << QVariant(uint(0xFFFFFFFF)) << QVariant(qint64(0xFFFFFFFF));
    // Widening keeps the float's own value, about 0.10000000149, and does not restore the double
    // 0.1.
    QTest::newRow("float widened") << QVariant(0.1f) << QVariant(double(0.1f));
    const double denormal = std::numeric_limits<double>::denorm_min();
    // Fails if a writer prints too few digits or a reader rounds tiny numbers to zero.
    QTest::newRow("smallest subnormal") << QVariant(denormal) << QVariant(denormal);
    QTest::newRow("largest double") << QVariant(std::numeric_limits<double>::max())
                                    << QVariant(std::numeric_limits<double>::max());
    QTest::newRow("negative zero") << QVariant(-0.0) << QVariant(-0.0);
    QTest::newRow("infinity") << QVariant(-std::numeric_limits<double>::infinity())
                              << QVariant(-std::numeric_limits<double>::infinity());
    QTest::newRow("nan") << QVariant(std::numeric_limits<double>::quiet_NaN())
                         << QVariant(std::numeric_limits<double>::quiet_NaN());

    const auto date = [](int y, int mo, int d, int h, int mi, int s) {
        return QVariant(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC));
    };
    QTest::newRow("date 1869") << date(1869, 1, 3, 8, 16, 32) << date(1869, 1, 3, 8, 16, 32);
    QTest::newRow("date before 1901") << date(1900, 12, 31, 23, 59, 59) << date(1900, 12, 31, 23, 59, 59);
    // One second more than a signed 32-bit count from 1970 can hold, as that count ends at
    // 03:14:07.
    QTest::newRow("date after 2038") << date(2038, 1, 19, 3, 14, 8) << date(2038, 1, 19, 3, 14, 8);
    QTest::newRow("date 2199") << date(2199, 8, 20, 1, 10, 11) << date(2199, 8, 20, 1, 10, 11);
    QTest::newRow("date year 1") << date(1, 1, 1, 0, 0, 0) << date(1, 1, 1, 0, 0, 0);
    // Noon at two hours ahead of UTC is 10:00 in UTC. The moment is kept and the offset is lost.
    QTest::newRow("date in another zone comes back in UTC")
        << QVariant(QDateTime(QDate(2020, 6, 1), QTime(12, 0), Qt::OffsetFromUTC, 7200))
        << date(2020, 6, 1, 10, 0, 0);
}

void tst_PropertyList::integerAndDateEdges()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    for (const bool xml : {true, false}) {
        // Wrapped in a dictionary, and alone at the top.
        for (const QVariant &v : {value, QVariant(QVariantMap{{u"k"_s, value}})}) {
            QString error;
            const QByteArray data = xml ? PropertyList::writeXml(v, &error) : PropertyList::writeBinary(v, &error);
            QVERIFY2(error.isNull(), qPrintable(error));
            const auto result = PropertyList::read(data);
            QVERIFY2(result.ok(), qPrintable(result.error));
            // Takes the value out of its dictionary again, so both ways of storing it are compared
            // with the same expectation.
            const QVariant got = result.value.typeId() == QMetaType::QVariantMap ? result.value.toMap().value(u"k"_s)
                                                                                : result.value;
            QCOMPARE(render(got), render(expected));
        }
    }
}

void tst_PropertyList::xmlCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("refusal"); // part of the error, or empty when written

    // A raw carriage return would not survive, because XML parsers turn CR and CR LF into a single
    // line feed. The row holds both.
    QTest::newRow("tab, newline, carriage return") << u"a\tb\nc\rd\r\n"_s << QString();
    // Includes text that already looks like an entity, which must not be decoded once too often,
    // and the sequence that XML forbids in plain text.
    QTest::newRow("markup characters") << u"<a href=\"x\">&amp;</a> ]]>"_s << QString();
    // These characters take two UTF-16 units each. The writer has to accept the pair although
    // either half alone is refused in the rows below.
    QTest::newRow("astral character") << u"\U0001D562 \U0001F600"_s << QString();
    QTest::newRow("U+FFFD") << u"\ufffd"_s << QString();
    // From here on the rows hold characters that XML 1.0 cannot carry, not even as a character
    // reference.
    QTest::newRow("NUL") << QString(QChar(0)) << u"U+0000"_s;
    QTest::newRow("U+0001") << u"a\u0001b"_s << u"U+0001"_s;
    QTest::newRow("vertical tab") << u"\u000b"_s << u"U+000B"_s;
    QTest::newRow("escape") << u"\u001b[0m"_s << u"U+001B"_s;
    QTest::newRow("U+FFFE") << u"\ufffe"_s << u"U+FFFE"_s;
    QTest::newRow("U+FFFF") << u"\uffff"_s << u"U+FFFF"_s;
    // The letter after it is no second half, so the writer has to look at the following unit.
    QTest::newRow("lone high surrogate") << QString(QChar(0xD800)) + u"x"_s << u"U+D800"_s;
    // Checks the end of the string, where nothing follows.
    QTest::newRow("lone low surrogate at end") << u"x"_s + QChar(0xDC00) << u"U+DC00"_s;
}

void tst_PropertyList::xmlCharacters()
{
    QFETCH(QString, text);
    QFETCH(QString, refusal);
    // As a value and as a key.
    for (const QVariant &value : {QVariant(text), QVariant(QVariantMap{{text, u"v"_s}})}) {
        QString error;
        const QByteArray xml = PropertyList::writeXml(value, &error);
        if (!refusal.isEmpty()) {
            // The writer must return nothing at all, not a document with the character dropped or
            // replaced.
            QVERIFY(xml.isEmpty());
            QVERIFY2(error.contains(refusal), qPrintable(error));
            // The binary form carries any UTF-16 text.
            const auto binary = PropertyList::read(PropertyList::writeBinary(value));
            // Shows that the refusal is due to the XML form and not to the value.
            QVERIFY2(binary.ok(), qPrintable(binary.error));
            QCOMPARE(render(binary.value), render(value));
            continue;
        }
        QVERIFY2(error.isNull(), qPrintable(error));
        const auto result = PropertyList::readXml(xml);
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(render(result.value), render(value));
    }
}

void tst_PropertyList::xmlDetails_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected"); // rendered value, or "error: <part of the error>"

    QTest::newRow("UTF-8 BOM and white space before the declaration")
        << QByteArray("\xEF\xBB\xBF \n<?xml version=\"1.0\"?><plist><string>x</string></plist>") << u"s\"x\""_s;
    // A sign may stand before a hexadecimal number: 0x2a is 42, so the result is -42.
    QTest::newRow("bare value without <plist>") << QByteArray("<?xml version=\"1.0\"?><integer>-0x2a</integer>") << u"i-42"_s;
    QTest::newRow("integer with surrounding white space") << QByteArray("<plist><integer> 12 </integer></plist>")
                                                          << u"i12"_s;
    // This is 2^64, one more than the largest quint64.
    QTest::newRow("integer above uint64") << QByteArray("<plist><integer>18446744073709551616</integer></plist>")
                                          << u"error: out of range"_s;
    // One below the smallest qint64. Negative numbers have no wider type to go to.
    QTest::newRow("integer below int64") << QByteArray("<plist><integer>-9223372036854775809</integer></plist>")
                                         << u"error: out of range"_s;
    QTest::newRow("empty integer") << QByteArray("<plist><integer/></plist>") << u"error: invalid integer"_s;
    QTest::newRow("real nan") << QByteArray("<plist><real>nan</real></plist>") << u"rnan"_s;
    QTest::newRow("real -infinity") << QByteArray("<plist><real>-infinity</real></plist>") << u"r-inf"_s;
    QTest::newRow("real junk") << QByteArray("<plist><real>1.5x</real></plist>") << u"error: invalid real"_s;
    QTest::newRow("date with bad month") << QByteArray("<plist><date>2020-13-01T00:00:00Z</date></plist>")
                                         << u"error: invalid date"_s;
    QTest::newRow("data with bad base64") << QByteArray("<plist><data>AB$=</data></plist>")
                                          << u"error: invalid character in <data>"_s;
    QTest::newRow("empty plist") << QByteArray("<plist></plist>") << u"error: no value"_s;
    QTest::newRow("two values") << QByteArray("<plist><true/><false/></plist>") << u"error: more than one value"_s;
    QTest::newRow("unknown element") << QByteArray("<plist><set/></plist>") << u"error: unknown element <set>"_s;
    QTest::newRow("text inside <true/>") << QByteArray("<plist><true>yes</true></plist>") << u"error: text inside"_s;
    QTest::newRow("element inside a string") << QByteArray("<plist><string>a<b/></string></plist>")
                                             << u"error: unexpected element"_s;
    // The entity must end in an error. Neither the content of the file nor an empty string may
    // appear as the value.
    QTest::newRow("external entity is not fetched")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
                      "<plist><string>&e;</string></plist>")
        << u"error: entity"_s;
    // No particular wording is asked for: the rest of the expectation is empty, so any error will
    // do.
    QTest::newRow("undeclared entity") << QByteArray("<plist><string>&nbsp;</string></plist>") << u"error: "_s;
    // The key has no value, which shows when the dictionary closes on the fourth line.
    QTest::newRow("error has a position") << QByteArray("<plist>\n<dict>\n<key>a</key>\n</dict></plist>")
                                          << u"error: at line 4"_s;
}

void tst_PropertyList::xmlDetails()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    const auto result = PropertyList::read(document);
    // The form is reported even for a refused document.
    QCOMPARE(result.format, Format::Xml);
    if (expected.startsWith(u"error: ")) {
        QVERIFY2(!result.ok() && !result.value.isValid(), qPrintable(render(result.value)));
        // Drops the seven characters of "error: " to get the text to look for.
        QVERIFY2(result.error.contains(expected.mid(7)), qPrintable(result.error));
    } else {
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(render(result.value), expected);
    }
}

namespace {

// Appends the low bytes of value, highest first: 0x0102 in two bytes gives 01 02. Higher bytes
// that do not fit are dropped without notice.
void appendBigEndian(QByteArray *out, quint64 value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out->append(char((value >> (8 * i)) & 0xFF));
}

// A binary document built by hand: objects in order, 1-byte refs unless told,
// 1-byte offsets while they fit, else 2-byte ones.
QByteArray bplist(const QList<QByteArray> &objects, quint64 top = 0, int refSize = 1)
{
    // The header is eight bytes long, so the first object has offset 8.
    QByteArray out("bplist00");
    QList<qsizetype> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(out.size());
        out.append(object);
    }
    // At this point out ends behind the last object, so its size is above every offset. If it fits
    // one byte, the offsets do too.
    const int offsetSize = out.size() <= 0xFF ? 1 : 2;
    const qint64 tableOffset = out.size();
    for (const qsizetype offset : offsets)
        appendBigEndian(&out, quint64(offset), offsetSize);
    // The trailer has 32 bytes: six zeros, the two sizes, then the number of objects, the index of
    // the top object and the position of the offset table in eight bytes each.
    out.append(QByteArray(6, '\0'));
    out.append(char(offsetSize)).append(char(refSize));
    appendBigEndian(&out, quint64(objects.size()), 8);
    appendBigEndian(&out, top, 8);
    appendBigEndian(&out, quint64(tableOffset), 8);
    return out;
}

// A binary array object of 1-byte references.
QByteArray binaryArray(const QByteArray &refs)
{
    QByteArray object;
    // Up to 14 elements the count sits in the low half of the marker byte. Otherwise that half is
    // F and an integer follows: 1000 references begin with AF 11 03 E8.
    if (refs.size() < 15) {
        object.append(char(0xA0 | refs.size()));
    } else {
        object.append(char(0xAF)).append(char(0x11));
        appendBigEndian(&object, quint64(refs.size()), 2);
    }
    return object + refs;
}

// Arrays that each hold the next one twice, levels deep, ending in a string:
// a couple of hundred bytes that stand for 2^(levels + 1) - 1 values.
QByteArray sharedArrays(int levels)
{
    // With one level this is an array holding the string twice, three values in all, as the
    // formula says. References are one byte, which limits the number of levels.
    QList<QByteArray> objects;
    for (int i = 0; i < levels; ++i)
        objects << binaryArray(QByteArray(2, char(i + 1)));
    // 0x51 marks an ASCII string of one character, here the letter x.
    objects << QByteArray("\x51x");
    return bplist(objects);
}

// A strings file ("key;" pairs, the dictionary without braces) of exactly
// `values` values: the dictionary, then a key and a value for each pair.
QByteArray stringsFile(qint64 values)
{
    // Each "k;" counts as a key and a value although the key repeats, so pairs alone reach odd
    // totals: 5 is the dictionary and two pairs.
    if ((values - 1) % 2 == 0)
        return QByteArray("k;").repeated((values - 1) / 2);
    // An even total ends with a key, an array and its element, which adds three: 6 is the
    // dictionary, one pair and these.
    return QByteArray("k;").repeated((values - 4) / 2) + "last = (a);";
}

// A list of lists of one shared list, expanding to exactly maxNodes + extra
// values: the top holds references to a middle list of 1000 references to
// one string, and then as many references straight to the string as it takes.
QByteArray sharedToTheBudget(qint64 extra)
{
    constexpr qint64 middle = 1000;
    const qint64 values = PropertyList::maxNodes + extra;
    // One reference to the middle list costs 1001 values, the list and its 1000 strings. The top
    // list itself takes the one subtracted. For a total of 5008 this gives 5 middle lists and a
    // rest of 2, and 1 + 5 * 1001 + 2 is 5008 again.
    const qint64 outer = (values - 1) / (middle + 1);
    const qint64 rest = (values - 1) % (middle + 1);
    // The objects are the top list at 0, the middle list at 1 and the string at 2, which is what
    // the reference bytes 01 and 02 point to.
    return bplist({binaryArray(QByteArray(outer, '\x01') + QByteArray(rest, '\x02')),
                   binaryArray(QByteArray(middle, '\x02')), "\x51x"});
}

} // namespace

void tst_PropertyList::binaryHostile_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("refusal");

    // An array holding true. It shows that documents from the builder can be read, so the refusals
    // below come from the damage in each row.
    QTest::newRow("well formed control") << bplist({"\xA1\x01", "\x09"}) << QString();
    // The length is passed because the reference is a zero byte, which would end a plain string
    // literal.
    QTest::newRow("array containing itself") << bplist({QByteArray("\xA1\x00", 2)}) << u"contains itself"_s;
    QTest::newRow("indirect cycle") << bplist({"\xA1\x01", "\xA1\x02", QByteArray("\xA1\x00", 2)}) << u"contains itself"_s;
    QTest::newRow("dict key refers to dict") << bplist({QByteArray("\xD1\x00\x01", 3), "\x09"})
                                             << u"contains itself"_s;
    // The pair uses object 1, the integer 5, as key and as value.
    QTest::newRow("dict key is a number") << bplist({"\xD1\x01\x01", "\x10\x05"}) << u"key is not a string"_s;
    QTest::newRow("ref past the objects") << bplist({"\xA1\x07", "\x09"}) << u"reference 7 out of range"_s;
    // Claims 255 characters and has three. The literal is split because the letters abc would
    // otherwise be read as further hexadecimal digits.
    QTest::newRow("count runs past the end") << bplist({"\x5F\x10\xFF" "abc"}) << u"runs past"_s;
    // The count is the largest signed 64-bit number, so a reader that multiplies or adds before
    // checking it would overflow.
    QTest::newRow("extended count of 8 bytes") << bplist({"\xAF\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF"})
                                               << u"runs past"_s;
    // 0x22 introduces a real number, but a count must be an integer.
    QTest::newRow("count marker not an int") << bplist({"\x5F\x22\x00\x00\x00\x00"}) << u"count marker"_s;
    QTest::newRow("null object") << bplist({QByteArray(1, '\0')}) << u"unsupported object 0x00"_s;
    QTest::newRow("set") << bplist({"\xC0"}) << u"unsupported object 0xc0"_s;
    QTest::newRow("32-byte integer") << bplist({"\x15"}) << u"integer of 32 bytes"_s;
    // The upper eight bytes hold 1, so the number is 2^64.
    QTest::newRow("128-bit integer beyond 64 bits")
        << bplist({QByteArray("\x14\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00", 17)})
        << u"128-bit integer out of range"_s;
    // All upper bits are set, which makes this -2 in 16 bytes. It fits a qint64 and is therefore
    // accepted.
    QTest::newRow("128-bit negative") << bplist({QByteArray("\x14\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
                                                            "\xFF\xFF\xFF\xFE",
                                                            17)})
                                      << QString();
    QTest::newRow("date NaN") << bplist({QByteArray("\x33\x7F\xF8\x00\x00\x00\x00\x00\x00", 9)})
                              << u"date out of range"_s;
    // The low half of a UID's marker is its length less one, so 0x88 announces nine bytes.
    QTest::newRow("UID of 9 bytes") << bplist({"\x88\x01\x02\x03\x04\x05\x06\x07\x08\x09"}) << u"UID of 9 bytes"_s;
    QTest::newRow("2-byte refs naming too few objects") << bplist({"\xA1\x00\x01", "\x09"}, 0, 2)
                                                         << u"out of range"_s;
    QTest::newRow("offset pointing into the header") << [] {
        QByteArray b = bplist({"\x09"});
        // Byte 8 is the only object and byte 9 its entry in the offset table. The entry now points
        // into the header.
        b[9] = 2;
        return b;
    }() << u"offset 2 out of range"_s;
}

void tst_PropertyList::binaryHostile()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, refusal);
    const auto result = PropertyList::read(document);
    QCOMPARE(result.format, Format::Binary);
    if (refusal.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.error));
        return;
    }
    QVERIFY(!result.ok());
    QVERIFY(!result.value.isValid());
    QVERIFY2(result.error.contains(refusal), qPrintable(result.error));
    // Binary errors have to name the place in the data where reading failed.
    QVERIFY2(result.error.contains(u"at offset"), qPrintable(result.error));
}

void tst_PropertyList::valuesBeyondTheBudget_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("accepted");

    const qint64 budget = PropertyList::maxNodes;
    // Each use of a shared object counts: the reader keeps the sharing, but
    // the XML writer, a comparison or a copy would walk all of it.
    QTest::newRow("binary, arrays sharing each other 40 levels deep") << sharedArrays(40) << false;
    QTest::newRow("binary, 60 levels") << sharedArrays(60) << false;
    // The same construction as the rows above with fewer levels: 524287 values are accepted, so
    // sharing as such is no reason for refusal.
    QTest::newRow("binary, 18 levels (2^19 - 1 values)") << sharedArrays(18) << true;
    // Together with the next row this fixes the limit to the exact value.
    QTest::newRow("binary, shared, exactly the budget") << sharedToTheBudget(0) << true;
    QTest::newRow("binary, shared, one over") << sharedToTheBudget(1) << false;
    // Without sharing only a large file gets there. Keys count too.
    QTest::newRow("XML, one over by a key")
        << "<plist><array><dict><key>k</key><true/></dict>" + QByteArray("<true/>").repeated(budget - 3)
               + "</array></plist>"
        << false;
    // The file repeats one key, so the count must follow what is read and not the size of the
    // resulting dictionary.
    QTest::newRow("OpenStep strings file, exactly the budget") << stringsFile(budget) << true;
    QTest::newRow("OpenStep strings file, one over") << stringsFile(budget + 1) << false;
}

void tst_PropertyList::valuesBeyondTheBudget()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, accepted);
    const auto result = PropertyList::read(document);
    if (!accepted) {
        QVERIFY(!result.ok());
        QVERIFY2(result.error.contains(u"expands to more than %1 values"_s.arg(PropertyList::maxNodes)),
                 qPrintable(result.error));
        return;
    }
    QVERIFY2(result.ok(), qPrintable(result.error));
    // What is read is written.
    QString error;
    // Whatever a reader accepts has to pass the writer's own budget as well, and then be readable
    // again.
    const QByteArray binary = PropertyList::writeBinary(result.value, &error);
    QVERIFY2(!binary.isEmpty(), qPrintable(error));
    QVERIFY(PropertyList::readBinary(binary).ok());
}

void tst_PropertyList::writersRefuseValuesBeyondTheBudget()
{
    // Forty doublings: a few objects in memory, 2^41 - 1 values written out.
    QVariant shared = u"x"_s;
    // Each round turns n values into 2n + 1. The copies share their data, so building this is
    // cheap while walking it would not be.
    for (int i = 0; i < 40; ++i)
        shared = QVariantList{shared, shared};
    const QVariant inMap = QVariantMap{{u"key"_s, shared}};
    for (const QVariant &value : {shared, inMap}) {
        QString error;
        QVERIFY(PropertyList::writeXml(value, &error).isEmpty());
        QVERIFY2(error.contains(u"expands to more than"), qPrintable(error));
        // Cleared so that the next check cannot be satisfied by the message of the XML writer.
        error.clear();
        QVERIFY(PropertyList::writeBinary(value, &error).isEmpty());
        QVERIFY2(error.contains(u"expands to more than"), qPrintable(error));
    }

    // The key counts: one over.
    const QVariant list = PropertyList::read(sharedToTheBudget(-1)).value;
    // Makes sure that the list was really read; an invalid value would be refused below for
    // another reason. It stands for one value less than the budget, and the dictionary and its key
    // add two.
    QCOMPARE(list.typeId(), QMetaType::QVariantList);
    QString error;
    QVERIFY(PropertyList::writeXml(QVariantMap{{u"key"_s, list}}, &error).isEmpty());
    QVERIFY2(error.contains(u"expands to more than"), qPrintable(error));
}

void tst_PropertyList::nestingLimit()
{
    const int limit = PropertyList::maxDepth;
    // At the limit everything works, one deeper every reader and writer refuses.
    QVERIFY(PropertyList::readXml(nestedXmlArrays(limit - 1)).ok());
    const auto xml = PropertyList::readXml(nestedXmlArrays(limit + 1));
    QVERIFY2(xml.error.contains(u"nesting deeper"), qPrintable(xml.error));

    QString error;
    // The lists are written and read again, so writer and reader are both shown to take this
    // depth.
    const QByteArray okBinary = PropertyList::writeBinary(nestedLists(limit - 1), &error);
    QVERIFY2(error.isNull(), qPrintable(error));
    QVERIFY(PropertyList::readBinary(okBinary).ok());
    QVERIFY(PropertyList::writeBinary(nestedLists(limit + 1), &error).isEmpty());
    QVERIFY(error.contains(u"nesting deeper"));
    QVERIFY(PropertyList::writeXml(nestedLists(limit + 1), &error).isEmpty());
    QVERIFY(error.contains(u"nesting deeper"));

    // A hand-built binary chain one deeper than the limit.
    QByteArray out("bplist00");
    QByteArray table;
    for (int i = 0; i <= limit + 1; ++i) {
        // Notes the offset of the object about to be written, as two bytes. References take two
        // bytes as well, which is why bplist(), with its default of one, is not used here.
        table.append(char(out.size() >> 8)).append(char(out.size() & 0xFF));
        if (i <= limit)
            out.append(char(0xA1)).append(char((i + 1) >> 8)).append(char((i + 1) & 0xFF));
        else
            out.append(char(0x09));
    }
    const qsizetype tableOffset = out.size();
    out.append(table);
    // Zero stands for the top object, the first of the chain. The count and the table offset are
    // eight bytes wide, and only their last two are filled in.
    QByteArray trailer(32, '\0');
    trailer[6] = 2;
    trailer[7] = 2;
    // Objects 0 to limit are arrays and one value ends the chain, which makes limit + 2 objects.
    trailer[14] = char((limit + 2) >> 8);
    trailer[15] = char((limit + 2) & 0xFF);
    trailer[30] = char(tableOffset >> 8);
    trailer[31] = char(tableOffset & 0xFF);
    const auto deep = PropertyList::readBinary(out + trailer);
    QVERIFY2(deep.error.contains(u"nesting deeper"), qPrintable(deep.error));

    // The text form too.
    const auto text = PropertyList::readOpenStep(QByteArray("(").repeated(limit + 1) + "x"
                                                 + QByteArray(")").repeated(limit + 1));
    QVERIFY2(text.error.contains(u"nesting deeper"), qPrintable(text.error));
}

void tst_PropertyList::writersRefuse_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("binaryAccepts");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("empty QVariant") << QVariant() << false << u"empty value"_s;
    QTest::newRow("QPoint") << QVariant(QPoint(1, 2)) << false << u"QPoint"_s;
    // The valid number in front of the point must not lead to partial output.
    QTest::newRow("QPoint inside a list") << QVariant(QVariantList{1, QPoint(1, 2)}) << false << u"QPoint"_s;
    QTest::newRow("invalid date") << QVariant(QDateTime()) << false << u"invalid date"_s;
    // The one row that the binary writer accepts, since that form has an object type for UIDs.
    QTest::newRow("UID has no XML form") << QVariant::fromValue(Uid{3}) << true << u"UID"_s;
}

void tst_PropertyList::writersRefuse()
{
    QFETCH(QVariant, value);
    QFETCH(bool, binaryAccepts);
    QFETCH(QString, refusal);
    QString error;
    QVERIFY(PropertyList::writeXml(value, &error).isEmpty());
    QVERIFY2(error.contains(refusal), qPrintable(error));
    const QByteArray binary = PropertyList::writeBinary(value, &error);
    QCOMPARE(!binary.isEmpty(), binaryAccepts);
    if (binaryAccepts) {
        // The string still held the XML writer's message before the call, so this also shows that
        // a successful write resets it.
        QVERIFY(error.isNull());
        QCOMPARE(PropertyList::read(binary).value, value);
    } else {
        QVERIFY2(error.contains(refusal), qPrintable(error));
    }
}

void tst_PropertyList::openStepErrors_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("expected"); // rendered value, or "error: <part of the error>"

    QTest::newRow("strings-file pairs") << QByteArray("a = b; \"c d\" = \"e\";") << u"{\"a\": s\"b\", \"c d\": s\"e\"}"_s;
    // A key without a value stands for itself.
    QTest::newRow("strings-file key only") << QByteArray("\"Key\";") << u"{\"Key\": s\"Key\"}"_s;
    // A file with nothing but comments is an empty dictionary and not an error.
    QTest::newRow("strings-file comment only") << QByteArray("/* nothing */\n// here\n") << u"{}"_s;
    QTest::newRow("single string at top") << QByteArray(" \"x\" ") << u"s\"x\""_s;
    // The text between angle brackets is hexadecimal data: 0a ff shows as Cv8= in base64 behind
    // the tag b. Bare numbers stay strings, as this form has no number type.
    QTest::newRow("nested containers") << QByteArray("{a=(1,<0aff>,{});}")
                                       << u"{\"a\": [s\"1\", bCv8=, {}]}"_s;
    // Octal 012 is the line feed and 101 the letter A; \U takes four hexadecimal digits.
    QTest::newRow("octal and \\U escapes") << QByteArray("\"\\012\\101\\U00e9\\t\\\"\\\\\"")
                                           << u"s\"\nA\u00e9\t\"\\\""_s;
    QTest::newRow("newline inside a quoted string") << QByteArray("\"a\nb\"") << u"s\"a\nb\""_s;
    QTest::newRow("strings-file pair without ;") << QByteArray("a = b") << u"error: expected ';'"_s;
    QTest::newRow("strings-file then junk") << QByteArray("a = b; (") << u"error: "_s;
    QTest::newRow("unterminated comment") << QByteArray("{a=b;} /* open") << u"error: unterminated comment"_s;
    QTest::newRow("unterminated array") << QByteArray("(a, b") << u"error: "_s;
    QTest::newRow("dictionary as a key") << QByteArray("{{}=a;}") << u"error: "_s;
    // Octal 777 is 511 and does not fit a byte.
    QTest::newRow("octal escape above one byte") << QByteArray("\"\\777\"") << u"error: octal escape"_s;
    // 0xC3 opens a sequence of two bytes, but 0x28 cannot be the second one.
    QTest::newRow("invalid UTF-8") << QByteArray("\"\xC3\x28\"") << u"error: UTF-8"_s;
    // The value is absent in the third line, and the semicolon found in its place is the seventh
    // character.
    QTest::newRow("error has line and column") << QByteArray("{\n  a = b;\n  c = ;\n}") << u"error: line 3, column 7"_s;
}

void tst_PropertyList::openStepErrors()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, expected);
    const auto result = PropertyList::read(document);
    // Text that is neither binary nor XML is given to this reader, so even broken input reports
    // the OpenStep form.
    QCOMPARE(result.format, Format::OpenStep);
    if (expected.startsWith(u"error: ")) {
        QVERIFY2(!result.ok() && !result.value.isValid(), qPrintable(render(result.value)));
        QVERIFY2(result.error.contains(expected.mid(7)), qPrintable(result.error));
    } else {
        QVERIFY2(result.ok(), qPrintable(result.error));
        QCOMPARE(render(result.value), expected);
    }
}

void tst_PropertyList::readFileReportsPath()
{
    TestSupport::TemporaryHome home;
    const QString path = home.path() + u"/missing.plist"_s;
    const auto result = PropertyList::readFile(path);
    QVERIFY(!result.ok());
    QVERIFY(!result.value.isValid());
    // The message has to name the file, because the caller may be reading several.
    QVERIFY2(result.error.contains(path), qPrintable(result.error));
}

void tst_PropertyList::readFileRefusesWhatIsNoRegularFile()
{
    // A FIFO would block the reader for ever, a folder is no file at all.
    TestSupport::TemporaryHome home;
    const QString fifo = home.path() + u"/fifo.plist"_s;
    // Nothing opens the writing end, so a reader that opened the pipe in the ordinary way would
    // hang this test.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, home.path()}) {
        const auto result = PropertyList::readFile(path);
        QVERIFY(!result.ok());
        QVERIFY2(result.error.contains(u"not a regular file"_s), qPrintable(result.error));
    }
}

#ifdef CORVANE_HAVE_LIBPLIST
namespace {

// libplist 2.2 keeps dates as 32-bit seconds and cannot tell signed from
// unsigned; keep the generated values inside what it can carry.
QVariant clampForLibplist(const QVariant &value)
{
    // Also used on dictionary keys below, so that keys and values lose the same characters.
    switch (value.typeId()) {
    case QMetaType::ULongLong:
        // Shifting by two bits leaves at most 62, so the number is positive as a signed one too.
        return qint64(value.toULongLong() >> 2);
    case QMetaType::QDateTime:
        // The low five bits of the time choose a year from 2001 to 2032, which keeps some variety
        // and stays within 32-bit seconds.
        return QDateTime(QDate(2001 + int(value.toDateTime().toSecsSinceEpoch() & 31), 3, 4), QTime(5, 6, 7), Qt::UTC);
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant &v : value.toList())
            list << clampForLibplist(v);
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        // Two keys that differ only in carriage returns become one here; the later entry wins.
        // This happens before anything is written, so both sides of the comparison see the same
        // map.
        for (auto it = source.cbegin(); it != source.cend(); ++it)
            map.insert(clampForLibplist(it.key()).toString(), clampForLibplist(it.value()));
        return map;
    }
    case QMetaType::QString: {
        QString s = value.toString();
        s.remove(u'\r'); // libplist writes CR raw into XML
        return s;
    }
    default:
        return value;
    }
}

} // namespace

// Our binary output read by an independent reader, whose XML we read back;
// and our XML output the other way round.
void tst_PropertyList::libplistCrossCheck()
{
    // The XML restrictions apply to the binary half too, because libplist hands that value back as
    // XML.
    ValueGenerator generator(7, true);
    for (int i = 0; i < 40; ++i) {
        const QVariant value = clampForLibplist(generator.value());
        const QByteArray binary = PropertyList::writeBinary(value);
        plist_t node = nullptr;
        plist_from_bin(binary.constData(), uint32_t(binary.size()), &node);
        // libplist reports a document it cannot parse by leaving the node null.
        QVERIFY(node);
        char *xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(node, &xml, &length);
        plist_free(node);
        // QByteArray copies the text, so the buffer can be released right after. It belongs to
        // libplist and has to go back through libplist's own function.
        const auto fromLibplist = PropertyList::readXml(QByteArray(xml, length));
        plist_to_xml_free(xml);
        QVERIFY2(fromLibplist.ok(), qPrintable(fromLibplist.error));
        QCOMPARE(render(fromLibplist.value), render(value));

        const QByteArray ourXml = PropertyList::writeXml(value);
        // The pointer still holds the freed tree. Without the reset a failed parse could pass the
        // check below.
        node = nullptr;
        plist_from_xml(ourXml.constData(), uint32_t(ourXml.size()), &node);
        QVERIFY(node);
        char *bin = nullptr;
        // Reuses length, which from here on is the size of the binary output.
        plist_to_bin(node, &bin, &length);
        plist_free(node);
        const auto back = PropertyList::readBinary(QByteArray(bin, length));
        plist_to_bin_free(bin);
        QVERIFY2(back.ok(), qPrintable(back.error));
        QCOMPARE(render(back.value), render(value));
    }
}
#endif

QTEST_GUILESS_MAIN(tst_PropertyList)
#include "tst_PropertyList.moc"
