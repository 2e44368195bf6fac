// SPDX-License-Identifier: MIT
#include "NetstringReader.h"

#include <QTest>

using Error = NetstringReader::Error;

// Feeds bytes to NetstringReader and checks both the payloads it gives out and the error it ends
// with. The rows of frames_data() hold the input, and frames() puts a row through read() twice, in
// the given chunks and byte by byte, expecting the same result from both. The two other tests
// drive a reader directly: one looks at what it still holds after refusing a frame, the other at
// how an error lasts until reset(). The metatype declaration lets QTest carry Error as a column.
Q_DECLARE_METATYPE(NetstringReader::Error)

namespace {

struct Result
{
    QByteArrayList payloads;
    Error error = Error::None;
};

// Drains the reader after each append, since one chunk can complete several frames or none. The
// loop ends on an empty optional, not on an empty payload, so the "" of "0:," is kept. An empty
// optional can mean that bytes are lacking or that the reader is broken; error(), read at the end,
// tells the two apart.
Result read(NetstringReader &reader, const QByteArrayList &chunks)
{
    Result result;
    for (const QByteArray &chunk : chunks) {
        reader.append(chunk);
        while (const std::optional<QByteArray> payload = reader.next())
            result.payloads << *payload;
    }
    result.error = reader.error();
    return result;
}

} // namespace

class tst_NetstringReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frames_data();
    void frames();
    void oversizedFrameIsRefusedAtItsLength();
    void brokenUntilReset();
};

void tst_NetstringReader::frames_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("payloads");
    QTest::addColumn<Error>("error");

    QTest::newRow("one frame") << QByteArrayList { "5:hello," } << QByteArrayList { "hello" } << Error::None;
    QTest::newRow("glued frames, one empty")
        << QByteArrayList { "5:hello,0:,3:abc," } << QByteArrayList { "hello", "", "abc" } << Error::None;
    // A digit at the end of the data is not yet a length: "1" has to wait, as the next chunk makes
    // it 12.
    QTest::newRow("cut in the length") << QByteArrayList { "1", "2:hello world!," } << QByteArrayList { "hello world!" }
                                       << Error::None;
    QTest::newRow("cut before the comma")
        << QByteArrayList { "5:hello", ",2:", "ab," } << QByteArrayList { "hello", "ab" } << Error::None;
    QTest::newRow("colons and commas inside")
        << QByteArrayList { "7:a:b,c,d," } << QByteArrayList { "a:b,c,d" } << Error::None;
    QTest::newRow("at the limit") << QByteArrayList { "16:" + QByteArray(16, 'x') + ',' }
                                  << QByteArrayList { QByteArray(16, 'x') } << Error::None;
    // Lacking bytes are no error: three of five are there, so there is no payload and the error
    // stays None.
    QTest::newRow("incomplete frame waits") << QByteArrayList { "5:hel" } << QByteArrayList {} << Error::None;
    // A frame completed before the error is still delivered: abc comes out, then the x in place of
    // a digit breaks the reader.
    QTest::newRow("letter in the length")
        << QByteArrayList { "3:abc,x:abc," } << QByteArrayList { "abc" } << Error::BadLength;
    QTest::newRow("no length") << QByteArrayList { ":abc," } << QByteArrayList {} << Error::BadLength;
    QTest::newRow("sign in the length") << QByteArrayList { "-3:abc," } << QByteArrayList {} << Error::BadLength;
    QTest::newRow("JSON without framing")
        << QByteArrayList { "{\"event\":true}" } << QByteArrayList {} << Error::BadLength;
    // After the three bytes abc the reader expects a comma and meets d.
    QTest::newRow("payload longer than said") << QByteArrayList { "3:abcd," } << QByteArrayList {} << Error::BadEnd;
    // One over the 16 that frames() sets, and refused with no payload byte sent.
    QTest::newRow("over the limit") << QByteArrayList { "17:" } << QByteArrayList {} << Error::TooLong;
    // The value would be 16, within the limit, and no colon has come; three digits against a
    // two-digit limit are enough to refuse it.
    QTest::newRow("more digits than the limit has") << QByteArrayList { "016" } << QByteArrayList {} << Error::TooLong;
}

void tst_NetstringReader::frames()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, payloads);
    QFETCH(Error, error);

    NetstringReader reader(16);
    const Result asGiven = read(reader, chunks);
    QCOMPARE(asGiven.payloads, payloads);
    QCOMPARE(asGiven.error, error);

    // Byte by byte, the same.
    NetstringReader bytewise(16);
    QByteArrayList bytes;
    // Joining first removes the given cuts, so the reader gets a cut between each two bytes. It is
    // a fresh reader, because an error from the first run would last.
    for (const char c : chunks.join())
        bytes << QByteArray(1, c);
    const Result oneByOne = read(bytewise, bytes);
    QCOMPARE(oneByOne.payloads, payloads);
    QCOMPARE(oneByOne.error, error);
}

void tst_NetstringReader::oversizedFrameIsRefusedAtItsLength()
{
    // A 2 MiB frame against the 1 MiB limit: refused from its header, and
    // what follows is never held.
    NetstringReader reader(1024 * 1024);
    const QByteArray payload(2 * 1024 * 1024, 'x');
    reader.append("2097152:");
    QVERIFY(!reader.next());
    QCOMPARE(reader.error(), Error::TooLong);
    reader.append(payload);
    QVERIFY(!reader.next());
    // The payload was appended after the refusal; had the reader kept it, about 2 MiB would be
    // pending.
    QVERIFY(reader.pending() < 16);

    // 1 MiB itself passes.
    NetstringReader fits(1024 * 1024);
    fits.append(NetstringReader::encode(payload.left(1024 * 1024)));
    // A missing frame becomes an empty array and fails on its size, instead of an empty optional
    // being dereferenced.
    QCOMPARE(fits.next().value_or(QByteArray()).size(), 1024 * 1024);
}

void tst_NetstringReader::brokenUntilReset()
{
    NetstringReader reader(64);
    reader.append("x:,");
    QVERIFY(!reader.next());
    // A well-formed frame after a broken one is not read, and the first error stays in place.
    reader.append("2:ok,");
    QVERIFY(!reader.next());
    QCOMPARE(reader.error(), Error::BadLength);

    reader.reset();
    reader.append(NetstringReader::encode("ok"));
    QCOMPARE(reader.next(), std::optional<QByteArray>("ok"));
    QCOMPARE(reader.error(), Error::None);
    QCOMPARE(reader.pending(), 0);
}

QTEST_GUILESS_MAIN(tst_NetstringReader)
#include "tst_NetstringReader.moc"
