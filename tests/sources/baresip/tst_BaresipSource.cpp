// SPDX-License-Identifier: MIT
// The SIP source against a scripted stand-in of baresip's ctrl_tcp on
// loopback: what the real program does (the event sequences seen from
// baresip 1.0.0) and what it will not do on demand (cut and glued frames,
// oversized and broken messages, a socket closed mid-frame, a flood).
#include "BaresipSource.h"
#include "NetstringReader.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using TestSupport::StderrCapture;

namespace {

// Upper bound in milliseconds for a wait, not a pause: qWaitFor() returns as soon as its condition
// holds, so a generous value costs time only when a test is about to fail.
constexpr int deadline = 30000;

// A ctrl_tcp of our own: accepts on 127.0.0.1 and writes what the test says.
class StandIn : public QObject
{
public:
    // Port 0 lets the system pick a free port, which port() and address() then report.
    // messagesOncePerChange() passes a fixed one, because its source is already trying that port.
    explicit StandIn(quint16 port = 0)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Takes every connection that is pending, until nextPendingConnection() gives null.
            // The time is noted before onAccept runs, so accepted() already counts a connection
            // that the callback drops at once.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                client = socket;
                acceptedAt << clock.elapsed();
                if (onAccept)
                    onAccept(socket);
            }
        });
        listen(port);
    }

    bool listen(quint16 port) { return m_server.listen(QHostAddress::LocalHost, port); }
    // Stops listening only. A socket already accepted stays open and has to be disconnected on its
    // own, and port() reads 0 until listen() is called again.
    void close() { m_server.close(); }
    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return u"127.0.0.1:"_s + QString::number(port()); }
    qsizetype accepted() const { return acceptedAt.size(); }
    // The count is a total since construction, not a number of further clients: after one
    // connection, waiting for the source to come back means waiting for 2.
    bool waitForClients(qsizetype count)
    {
        return QTest::qWaitFor([&] { return accepted() >= count; }, deadline);
    }

    // Needs a client, so wait for one first. The bytes are only queued here and leave as the event
    // loop turns; they go to the newest connection, which after a reconnect is the new one.
    void send(const QByteArray &bytes) { client->write(bytes); }
    // Pieces of the given size, each handed over before the next is written.
    void sendInPieces(const QByteArray &bytes, qsizetype size)
    {
        // 20 bytes in pieces of 7 go out as 7, 7 and 6, as mid() stops at the end. flush() hands
        // the piece to the system without waiting for the event loop, and the turns of the loop
        // give the source a chance to read it before more follows.
        for (qsizetype at = 0; at < bytes.size(); at += size) {
            client->write(bytes.mid(at, size));
            client->flush();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        }
    }
    bool waitForClientGone()
    {
        // Holds on to the socket of this moment. The source may reconnect within milliseconds, and
        // client would then name the new, open connection, so the wait for the old one would never
        // end. Without any client the result is false.
        QTcpSocket *socket = client;
        return socket
            && QTest::qWaitFor([socket] { return socket->state() == QAbstractSocket::UnconnectedState; }, deadline);
    }

    // The newest connection; null before the first one. The server owns the sockets, and QPointer
    // turns null if the socket is destroyed.
    QPointer<QTcpSocket> client;
    // Milliseconds on clock, one entry for each connection. Its size is the count behind
    // accepted(), and the differences between entries are the gaps that backoffGrowsAndResets()
    // measures.
    QList<qint64> acceptedAt;
    // Started by the member initialiser, so it is running before the constructor body begins to
    // listen and the first accept can be timed.
    QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    // Optional; runs inside the accepting slot, right after client and acceptedAt are updated.
    std::function<void(QTcpSocket *)> onAccept;

private:
    QTcpServer m_server;
};

// Wraps compact JSON as a netstring, that is length, colon, payload and comma: an empty object
// becomes 2:{}, with the comma as part of the frame.
QByteArray frame(const QJsonObject &object)
{
    return NetstringReader::encode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An event as baresip 1.0.0 writes it.
QByteArray ctrlEvent(const QString &type, const QString &id, const QString &direction = u"incoming"_s,
    const QString &peer = u"sip:+15555550100@127.0.0.1:5080"_s, const QString &name = u"Ann Lee"_s,
    const QString &param = QString())
{
    // The two SDP events carry the class "other" and the remaining ones "call", so a source that
    // went by class "call" alone would miss the first event of an auto-answered call. A null param
    // is replaced by the peer address; closedOutcome() passes the closing reason there instead.
    QJsonObject object { { u"event"_s, true }, { u"type"_s, type },
        { u"class"_s, type == u"CALL_REMOTE_SDP"_s || type == u"CALL_LOCAL_SDP"_s ? u"other"_s : u"call"_s },
        { u"accountaor"_s, u"sip:me@127.0.0.1:5070"_s }, { u"direction"_s, direction }, { u"peeruri"_s, peer },
        { u"param"_s, param.isNull() ? peer : param } };
    // An empty name leaves the key out instead of sending an empty string; the id below is treated
    // the same way, which is how the rows without an id are made.
    if (!name.isEmpty())
        object.insert(u"peerdisplayname"_s, name);
    if (!id.isEmpty())
        object.insert(u"id"_s, id);
    return frame(object);
}

// What the source reported, in order.
struct Recorder
{
    // Create it before the source is started, or the first messages are missed. The lambdas hold
    // the address of this object, so it must stay where it was built.
    explicit Recorder(BaresipSource &source)
    {
        QObject::connect(&source, &CallSource::incoming, &source,
            [this](const QString &id, const QString &number, const QString &name, const QString &device) {
                reports << u"incoming "_s + id + u" | "_s + number + u" | "_s + name + u" | "_s + device;
            });
        QObject::connect(
            &source, &CallSource::answered, &source, [this](const QString &id) { reports << u"answered "_s + id; });
        QObject::connect(&source, &CallSource::outgoing, &source,
            [this](const QString &id, const QString &number, const QString &name, const QString &device) {
                reports << u"outgoing "_s + id + u" | "_s + number + u" | "_s + name + u" | "_s + device;
            });
        // The outcome is kept apart from the reports, so the tests of order need not state it.
        // Both are stored in one slot call, so whoever sees the "ended" line finds the outcome
        // too.
        QObject::connect(&source, &CallSource::ended, &source, [this](const QString &id, CallModel::Outcome outcome) {
            reports << u"ended "_s + id;
            outcomes.insert(id, outcome);
        });
        QObject::connect(&source, &CallSource::message, &source, [this](const QString &text) { messages << text; });
    }
    // Looks through everything reported so far and returns at once if the line is already there.
    // Wait for a line that can come only after the step being tested.
    bool waitFor(const QString &report)
    {
        return QTest::qWaitFor([&] { return reports.contains(report); }, deadline);
    }
    QStringList reports;
    QHash<QString, CallModel::Outcome> outcomes;
    QStringList messages;
};

const QString ann = u" | +15555550100 | Ann Lee | SIP"_s;

} // namespace

class tst_BaresipSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberFromPeerUri_data();
    void numberFromPeerUri();
    void parseAddress_data();
    void parseAddress();
    void unusableAddressIsRefused();

    void events_data();
    void events();
    void closedOutcome_data();
    void closedOutcome();
    void framing_data();
    void framing();
    void badInput_data();
    void badInput();
    void closedMidFrame();
    void eventsBeforeTheCloseAreRead();
    void tenThousandCallsInARow();
    void openCallsAreBounded();
    void messagesOncePerChange();
    void backoffGrowsAndResets();
    void stopForgetsAndStartFollowsAgain();
    void stopFromASlot();
    void ignoresTheApplicationProxy();

private:
    // A started source connected to the stand-in.
    bool connectSource(BaresipSource &source, StandIn &standIn);
};

// Waits for both ends, since the accept and the source's own Connected state may come in different
// turns of the loop. The expected count is worked out once, before the loop runs and the accept
// can be counted.
bool tst_BaresipSource::connectSource(BaresipSource &source, StandIn &standIn)
{
    source.setAddress(standIn.address(), false);
    // First wait, longest wait, and how long a connection must last before the waits start over.
    // Short waits make reconnects quick, and 10 seconds is longer than the connections in most of
    // these tests are held.
    source.setRetryDelays(20, 80, 10000);
    source.start();
    return standIn.waitForClients(standIn.accepted() + 1)
        && QTest::qWaitFor([&] { return source.state() == CallSource::State::Connected; }, deadline);
}

void tst_BaresipSource::numberFromPeerUri_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("number");
    QTest::newRow("E.164 user part") << u"sip:+15555550100@127.0.0.1:5080"_s << u"+15555550100"_s;
    QTest::newRow("visual separators") << u"sip:+1-555-555.0100@pbx.example.org;user=phone"_s << u"+15555550100"_s;
    QTest::newRow("percent-encoded plus, parentheses") << u"sips:%2B1(555)5550100@example.org"_s << u"+15555550100"_s;
    QTest::newRow("star and hash") << u"sip:*31#5550100@127.0.0.1"_s << u"*31#5550100"_s;
    QTest::newRow("user parameters") << u"sip:5550100;isub=12@example.org"_s << u"5550100"_s;
    QTest::newRow("tel URI") << u"tel:+1-555-555-0100;phone-context=example.org"_s << u"+15555550100"_s;
    QTest::newRow("named user: the address") << u"sip:alice@example.org"_s << u"alice@example.org"_s;
    QTest::newRow("address without parameters and headers")
        << u"sip:alice@example.org:5080;transport=tcp?subject=hi"_s << u"alice@example.org:5080"_s;
    QTest::newRow("plus inside is no number") << u"sip:1+2@example.org"_s << u"1+2@example.org"_s;
    QTest::newRow("plus alone is no number") << u"sip:+@example.org"_s << u"+@example.org"_s;
    // A host alone is no number, however much it looks like digits.
    QTest::newRow("host only") << u"sip:10.0.0.1:5060"_s << u"10.0.0.1:5060"_s;
    QTest::newRow("empty") << QString() << QString();
}

void tst_BaresipSource::numberFromPeerUri()
{
    QFETCH(QString, uri);
    QFETCH(QString, number);
    QCOMPARE(BaresipSource::numberFromPeerUri(uri), number);
}

// In the rows that expect an error, host, port and display are fillers; parseAddress() returns
// before it would compare them.
void tst_BaresipSource::parseAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowRemote");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("error"); // the start of the reason; empty: usable

    // Only the opening quotation mark is pinned for malformed text, so the rest of that reason may
    // be reworded without touching the table.
    const QString malformed = u"\""_s;
    const QString notLocal = u" is not on this computer"_s;
    QTest::newRow("default") << u"127.0.0.1:4444"_s << false << u"127.0.0.1"_s << 4444 << u"127.0.0.1:4444"_s
                             << QString();
    QTest::newRow("other loopback, spaces around")
        << u" 127.8.9.10:5 "_s << false << u"127.8.9.10"_s << 5 << u"127.8.9.10:5"_s << QString();
    QTest::newRow("IPv6 loopback") << u"[::1]:4444"_s << false << u"::1"_s << 4444 << u"[::1]:4444"_s << QString();
    QTest::newRow("localhost, no lookup")
        << u"LocalHost:4444"_s << false << u"127.0.0.1"_s << 4444 << u"LocalHost:4444"_s << QString();
    QTest::newRow("LAN address refused") << u"192.168.1.20:4444"_s << false << QString() << 0 << QString()
                                         << u"192.168.1.20:4444"_s + notLocal;
    QTest::newRow("every interface refused")
        << u"0.0.0.0:4444"_s << false << QString() << 0 << QString() << u"0.0.0.0:4444"_s + notLocal;
    QTest::newRow("host name refused") << u"pbx.example.org:4444"_s << false << QString() << 0 << QString()
                                       << u"pbx.example.org:4444"_s + notLocal;
    QTest::newRow("LAN address allowed") << u"192.168.1.20:4444"_s << true << u"192.168.1.20"_s << 4444
                                         << u"192.168.1.20:4444"_s << QString();
    QTest::newRow("host name allowed") << u"pbx.example.org:4444"_s << true << u"pbx.example.org"_s << 4444
                                       << u"pbx.example.org:4444"_s << QString();
    // Remote hosts are allowed in these rows, so a refusal can come only from the form of the
    // text. 0 and 65536 lie just outside the usable ports 1 to 65535, and ::1:4444 lacks the
    // brackets that separate an IPv6 address from its port. The empty text gets a row name of its
    // own.
    for (const char *text : { "", "127.0.0.1", "127.0.0.1:", ":4444", "127.0.0.1:0", "127.0.0.1:65536", "127.0.0.1:44a",
             "127.0.0.1:+44", "::1:4444", "[::1]4444", "[127.0.0.1]:4444", "host name:4444", "-x:4444" })
        QTest::newRow(text[0] ? text : "empty")
            << QString::fromLatin1(text) << true << QString() << 0 << QString() << malformed;
}

void tst_BaresipSource::parseAddress()
{
    QFETCH(QString, text);
    QFETCH(bool, allowRemote);
    QFETCH(QString, error);
    const BaresipSource::Address address = BaresipSource::parseAddress(text, allowRemote);
    // A refused address must be invalid and also say why. The reason is compared by its start
    // only, as the column holds just that much.
    if (!error.isEmpty()) {
        QVERIFY2(!address.isValid(), qPrintable(address.host));
        QVERIFY2(address.error.startsWith(error), qPrintable(address.error));
        return;
    }
    QVERIFY2(address.isValid(), qPrintable(address.error));
    QTEST(address.host, "host");
    // The cast matches the column: QTEST reads the expected value with the type of the actual one,
    // and the table declares the port as int.
    QTEST(int(address.port), "port");
    QTEST(address.display, "display");
}

// The refusal is complete when start() returns, so nothing here waits. There is one message and
// one state signal, and a retry interval of -1 means that no attempt is scheduled.
void tst_BaresipSource::unusableAddressIsRefused()
{
    BaresipSource source;
    Recorder recorder(source);
    QSignalSpy states(&source, &CallSource::stateChanged);
    source.setAddress(u"192.168.1.20:4444"_s, false);
    source.start();
    QVERIFY(!source.isStarted());
    QCOMPARE(source.state(), CallSource::State::Disconnected);
    QVERIFY(source.stateReason().contains(u"is not on this computer"_s));
    QCOMPARE(recorder.messages, QStringList { u"The SIP softphone address is not used: "_s + source.stateReason() });
    QCOMPARE(states.size(), 1);
    QCOMPARE(source.retryInterval(), -1);
    // Stopping a source that never started changes nothing.
    source.stop();
    QCOMPARE(states.size(), 1);
}

// Each row is a run of frames joined into one stream, and the reports it must give in order. Every
// call in the streams that gets reported is also closed there, which lets events() expect no open
// call at the end.
void tst_BaresipSource::events_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("reports");

    const QString a = u"0fbb08009e360836"_s, b = u"665ba855d2a4892e"_s;
    const auto ev = [](const char *type, const QString &id) { return ctrlEvent(QString::fromLatin1(type), id); };
    QTest::newRow("answered call") << ev("CALL_INCOMING", a) + ev("CALL_REMOTE_SDP", a) + ev("CALL_LOCAL_SDP", a)
            + ev("CALL_RTCP", a) + ev("CALL_ESTABLISHED", a) + ev("CALL_RTPESTAB", a) + ev("CALL_RTCP", a)
            + ev("CALL_CLOSED", a) << QStringList { u"incoming "_s + a + ann, u"answered "_s + a, u"ended "_s + a };
    QTest::newRow("never answered") << ev("CALL_INCOMING", a) + ev("CALL_CLOSED", a)
                                    << QStringList { u"incoming "_s + a + ann, u"ended "_s + a };
    // answermode=auto: no CALL_INCOMING, and media before the establishment.
    QTest::newRow("auto-answer: the first event rings") << ev("CALL_REMOTE_SDP", a) + ev("CALL_LOCAL_SDP", a)
            + ev("CALL_RTCP", a) + ev("CALL_ESTABLISHED", a) + ev("CALL_RTPESTAB", a)
            + ev("CALL_CLOSED", a) << QStringList { u"incoming "_s + a + ann, u"answered "_s + a, u"ended "_s + a };
    // CALL_RTCP alone is enough for both "incoming" and "answered". In the rows above it is
    // followed by CALL_ESTABLISHED, and there "answered" must still come only once.
    QTest::newRow("first seen mid-call: rung and answered") << ev("CALL_RTCP", a)
            + ev("CALL_CLOSED", a) << QStringList { u"incoming "_s + a + ann, u"answered "_s + a, u"ended "_s + a };
    // A closing event for an unknown call gives a ring and an end but no answer. The marker in
    // events() depends on this.
    QTest::newRow("first seen at its end")
        << ev("CALL_CLOSED", a) << QStringList { u"incoming "_s + a + ann, u"ended "_s + a };
    // As baresip 1.0.0 sends an outgoing call: the first event has no id.
    QTest::newRow("outgoing call") << ctrlEvent(u"CALL_LOCAL_SDP"_s, QString(), u"outgoing"_s,
                                          u"sip:alice@127.0.0.1:5080"_s, QString())
            + ctrlEvent(u"CALL_RINGING"_s, a, u"outgoing"_s) + ctrlEvent(u"CALL_ESTABLISHED"_s, a, u"outgoing"_s)
            + ctrlEvent(u"CALL_CLOSED"_s, a, u"outgoing"_s)
                                   << QStringList { u"outgoing "_s + a + ann, u"answered "_s + a, u"ended "_s + a };
    // Frames that are well formed but report nothing: a reply, events of other classes, "event"
    // given as a string instead of a boolean, a call event without id, and an unknown object. They
    // must not cost the connection either, since the marker sent after them has to arrive.
    QTest::newRow("replies, application and registration events, no id")
        << frame({ { u"response"_s, true }, { u"ok"_s, true }, { u"data"_s, u"Quit\n"_s }, { u"token"_s, u"q"_s } })
            + frame({ { u"event"_s, true }, { u"type"_s, u"SHUTDOWN"_s }, { u"class"_s, u"application"_s } })
            + frame({ { u"event"_s, true }, { u"type"_s, u"REGISTER_OK"_s }, { u"class"_s, u"register"_s } })
            + frame({ { u"event"_s, u"true"_s }, { u"type"_s, u"CALL_INCOMING"_s }, { u"direction"_s, u"incoming"_s },
                { u"id"_s, a } })
            + ev("CALL_INCOMING", QString()) + frame({ { u"unknown"_s, QJsonObject {} } })
        << QStringList {};
    // The calls overlap and the second ends first, so each event has to be matched by id and not
    // by the latest call. The second peer is a named user without a display name: its address
    // stands for the number and the name column stays empty.
    QTest::newRow("two calls at once") << ev("CALL_INCOMING", a)
            + ctrlEvent(u"CALL_INCOMING"_s, b, u"incoming"_s, u"sip:bob@10.0.0.2"_s, QString())
            + ev("CALL_ESTABLISHED", a) + ev("CALL_CLOSED", b) + ev("CALL_CLOSED", a)
                                       << QStringList { u"incoming "_s + a + ann,
                                              u"incoming "_s + b + u" | bob@10.0.0.2 |  | SIP"_s, u"answered "_s + a,
                                              u"ended "_s + b, u"ended "_s + a };
    // Events after the end of a call are of no call.
    QTest::newRow("repeated and late events") << ev("CALL_INCOMING", a) + ev("CALL_INCOMING", a)
            + ev("CALL_ESTABLISHED", a) + ev("CALL_ESTABLISHED", a)
            + ev("CALL_CLOSED", a) << QStringList { u"incoming "_s + a + ann, u"answered "_s + a, u"ended "_s + a };
}

void tst_BaresipSource::events()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, reports);
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    // A call of its own marks the end of the stream.
    const QString marker = u"zz-marker"_s;
    // The lone close reports both "incoming" and "ended" for the marker. Events are handled in
    // order, so once that end is seen the whole stream has been read, even where a row expects no
    // report at all.
    standIn.send(stream + ctrlEvent(u"CALL_CLOSED"_s, marker));
    QVERIFY(recorder.waitFor(u"ended "_s + marker));
    // Takes out both marker reports, which leaves just what the row's own stream caused.
    recorder.reports.removeIf([&](const QString &report) { return report.contains(marker); });
    QCOMPARE(recorder.reports, reports);
    QCOMPARE(source.openCallCount(), 0);
    // The connect message stands alone, so no frame of the row made the source drop the connection
    // and come back.
    QCOMPARE(recorder.messages, QStringList { u"Connected to the SIP softphone at "_s + standIn.address() + u'.' });
}

void tst_BaresipSource::closedOutcome_data()
{
    // How a call ends, from what baresip 1.0.0 sent with two real instances
    // calling each other (docs/call-sources.md): the call's events, and the
    // reason its CALL_CLOSED gave.
    QTest::addColumn<QString>("direction");
    // The events sent before the close. What a reason means depends on them and on the direction:
    // "Connection reset by peer" is Missed for an incoming call that only rang, but Answered once
    // CALL_ESTABLISHED was sent.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("outcome");
    const QStringList rang { u"CALL_INCOMING"_s };
    const QStringList taken { u"CALL_INCOMING"_s, u"CALL_ESTABLISHED"_s };
    const QStringList dialled { u"CALL_RINGING"_s };
    const QStringList through { u"CALL_RINGING"_s, u"CALL_ESTABLISHED"_s };
    using CallModel::Outcome;
    QTest::newRow("incoming, the caller gave up")
        << u"incoming"_s << rang << u"Connection reset by peer"_s << int(Outcome::Missed);
    // "Connection reset by user" is the local side hanging up: Refused for a ringing incoming
    // call, Cancelled for an outgoing one that was not yet answered.
    QTest::newRow("incoming, declined") << u"incoming"_s << rang << u"Connection reset by user"_s
                                        << int(Outcome::Refused);
    QTest::newRow("incoming, taken, the caller hung up")
        << u"incoming"_s << taken << u"Connection reset by peer"_s << int(Outcome::Answered);
    QTest::newRow("incoming, taken, the user hung up")
        << u"incoming"_s << taken << u"Connection reset by user"_s << int(Outcome::Answered);
    // The status number counts, not the words: 486 is Busy although its text says "Rejected".
    // Likewise 600 is Busy, 603 Refused and 487 Cancelled.
    QTest::newRow("outgoing, declined by the callee")
        << u"outgoing"_s << dialled << u"486 Rejected"_s << int(Outcome::Busy);
    QTest::newRow("outgoing, busy everywhere")
        << u"outgoing"_s << dialled << u"600 Busy Everywhere"_s << int(Outcome::Busy);
    QTest::newRow("outgoing, decline") << u"outgoing"_s << dialled << u"603 Decline"_s << int(Outcome::Refused);
    QTest::newRow("outgoing, hung up before the answer")
        << u"outgoing"_s << dialled << u"Connection reset by user"_s << int(Outcome::Cancelled);
    QTest::newRow("outgoing, request terminated")
        << u"outgoing"_s << dialled << u"487 Request Terminated"_s << int(Outcome::Cancelled);
    // With no earlier events, the close itself has to supply the direction as well as the reason.
    QTest::newRow("outgoing, no such user, first seen at its end")
        << u"outgoing"_s << QStringList() << u"404 Not Found"_s << int(Outcome::Failed);
    QTest::newRow("outgoing, timed out") << u"outgoing"_s << dialled << u"Connection timed out"_s
                                         << int(Outcome::Failed);
    QTest::newRow("outgoing, taken, the callee hung up")
        << u"outgoing"_s << through << u"Connection reset by peer"_s << int(Outcome::Answered);
}

void tst_BaresipSource::closedOutcome()
{
    QFETCH(QString, direction);
    QFETCH(QStringList, before);
    QFETCH(QString, reason);
    QFETCH(int, outcome);
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    const QString id = u"8721048ec2b89ef8"_s;
    QByteArray stream;
    // These events carry the default param; only the CALL_CLOSED after them holds the reason.
    for (const QString &type : std::as_const(before))
        stream += ctrlEvent(type, id, direction);
    stream += ctrlEvent(u"CALL_CLOSED"_s, id, direction, u"sip:+15555550100@127.0.0.1:5080"_s, u"Ann Lee"_s, reason);
    standIn.send(stream);
    QVERIFY(recorder.waitFor(u"ended "_s + id));
    // The first word of the first report is the signal's name, "incoming" or "outgoing", spelled
    // like the direction that was sent.
    QCOMPARE(recorder.reports.first().section(u' ', 0, 0), direction);
    QCOMPARE(recorder.outcomes.value(id), CallModel::Outcome(outcome));
}

void tst_BaresipSource::framing_data()
{
    // 0 stands for one single write; other values are the piece size for sendInPieces(). The
    // expected reports are the same in all three rows.
    QTest::addColumn<qsizetype>("pieceSize");
    QTest::newRow("glued, in one write") << qsizetype(0);
    QTest::newRow("cut every 7 bytes") << qsizetype(7);
    QTest::newRow("byte by byte") << qsizetype(1);
}

void tst_BaresipSource::framing()
{
    QFETCH(qsizetype, pieceSize);
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    // The second call begins while the first is still open, so a frame lost or read twice at a cut
    // would show as a missing or an extra report.
    const QString a = u"a1"_s, b = u"b2"_s;
    const QByteArray stream = ctrlEvent(u"CALL_INCOMING"_s, a) + ctrlEvent(u"CALL_ESTABLISHED"_s, a)
        + ctrlEvent(u"CALL_INCOMING"_s, b) + ctrlEvent(u"CALL_CLOSED"_s, a) + ctrlEvent(u"CALL_CLOSED"_s, b);
    if (pieceSize == 0)
        standIn.send(stream);
    else
        standIn.sendInPieces(stream, pieceSize);
    QVERIFY(recorder.waitFor(u"ended "_s + b));
    QCOMPARE(recorder.reports,
        (QStringList { u"incoming "_s + a + ann, u"answered "_s + a, u"incoming "_s + b + ann, u"ended "_s + a,
            u"ended "_s + b }));
}

void tst_BaresipSource::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    // The length is truthful, 2 * 1024 * 1024 = 2097152, and the comma is there, so size is the
    // only thing wrong with this frame.
    QTest::newRow("2 MiB frame") << QByteArray("2097152:") + QByteArray(2 * 1024 * 1024, 'x') + ','
                                 << u"a message over 1 MiB"_s;
    // encode() supplies a correct length and comma here and in the next two rows, so the fault
    // lies in the payload alone.
    QTest::newRow("bad JSON") << NetstringReader::encode("{\"event\":true,") << u"a message that is not JSON"_s;
    // The byte ff cannot occur in UTF-8, so this fails even though the braces and quotes are
    // complete.
    QTest::newRow("invalid UTF-8") << NetstringReader::encode("{\"id\":\"\xff\"}") << u"a message that is not JSON"_s;
    QTest::newRow("JSON array") << NetstringReader::encode("[1,2]") << u"a message that is not a JSON object"_s;
    QTest::newRow("bad length") << QByteArray("12x:{},") << u"a message without a valid length"_s;
    // The length covers {} and the next byte should be a comma, but it is a second closing brace.
    QTest::newRow("no comma") << QByteArray("2:{}}") << u"a message not ended by a comma"_s;
}

void tst_BaresipSource::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    standIn.send(ctrlEvent(u"CALL_INCOMING"_s, u"open"_s) + ctrlEvent(u"CALL_ESTABLISHED"_s, u"open"_s));
    QVERIFY(recorder.waitFor(u"answered open"_s));

    // Capture and spy start only after the connection is up and the call is open, so they count
    // just what the bad bytes cause.
    StderrCapture capture;
    QSignalSpy states(&source, &CallSource::stateChanged);
    standIn.send(bytes);
    // Closed by the source, which comes back by itself.
    QVERIFY(standIn.waitForClientGone());
    // 2 is the total: the connection that was closed and the one the source made by itself
    // afterwards.
    QVERIFY(standIn.waitForClients(2));
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Connected; }, deadline));
    const QList<QByteArray> entries = capture.entries();
    // One line for each fault, even for the 2 MiB message, which is far larger than a single read
    // is likely to be.
    QCOMPARE(entries.size(), 1);
    const QString entry = QString::fromUtf8(entries.first());
    QVERIFY2(
        entry.startsWith(u"SIP: the softphone at "_s + standIn.address() + u" sent "_s + reason), qPrintable(entry));
    QVERIFY2(entry.endsWith(u"; closing the connection"_s), qPrintable(entry));
    QCOMPARE(states.size(), 2); // Waiting, then Connected again
    // Skips the first entry, the connect message from connectSource().
    QCOMPARE(recorder.messages.mid(1),
        (QStringList { u"The SIP softphone at "_s + standIn.address() + u" went away; waiting for it."_s,
            u"Connected to the SIP softphone at "_s + standIn.address() + u'.' }));

    // The open call went with the connection: its end is not reported, and
    // a new call is.
    standIn.send(ctrlEvent(u"CALL_RTCP"_s, u"open"_s) + ctrlEvent(u"CALL_CLOSED"_s, u"open"_s)
        + ctrlEvent(u"CALL_INCOMING"_s, u"new"_s));
    QVERIFY(recorder.waitFor(u"incoming new"_s + ann));
    // An unknown call would be announced at its CALL_RTCP, as events_data() shows. That "open" is
    // not announced a second time means its id is still known after the connection was lost.
    QCOMPARE(recorder.reports, (QStringList { u"incoming open"_s + ann, u"answered open"_s, u"incoming new"_s + ann }));
}

void tst_BaresipSource::closedMidFrame()
{
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    StderrCapture capture;
    const QByteArray whole = ctrlEvent(u"CALL_INCOMING"_s, u"cut"_s);
    // The complete frame in front gives something to wait for: once it is reported, the source has
    // begun to read this stream.
    standIn.send(ctrlEvent(u"CALL_INCOMING"_s, u"open"_s) + whole.left(whole.size() / 2));
    QVERIFY(recorder.waitFor(u"incoming open"_s + ann));
    standIn.client->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Waiting; }, deadline));
    QVERIFY(standIn.waitForClients(2));
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Connected; }, deadline));
    // The new connection starts a new stream: half a frame left nothing behind.
    standIn.send(whole);
    QVERIFY(recorder.waitFor(u"incoming cut"_s + ann));
    QCOMPARE(recorder.reports, (QStringList { u"incoming open"_s + ann, u"incoming cut"_s + ann }));
    QVERIFY(capture.entries().isEmpty()); // going away is no fault of the messages
}

void tst_BaresipSource::eventsBeforeTheCloseAreRead()
{
    // baresip going away right after a burst (a quit ends its calls, then it
    // closes): what it sent before is still read, well past one read's worth.
    StandIn standIn;
    BaresipSource source;
    int ended = 0;
    // A plain counter is enough here, as only the number of ended calls matters.
    connect(&source, &CallSource::ended, this, [&] { ++ended; });
    QVERIFY(connectSource(source, standIn));
    constexpr int calls = 1000;
    QByteArray stream;
    for (int i = 0; i < calls; ++i)
        stream += ctrlEvent(u"CALL_INCOMING"_s, QString::number(i)) + ctrlEvent(u"CALL_CLOSED"_s, QString::number(i));
    // Guards the test itself: the stream must exceed 4 * 64 * 1024 = 262144 bytes, or a single
    // read might take it all and prove nothing.
    QVERIFY(stream.size() > 4 * 64 * 1024);
    standIn.send(stream);
    // Qt sends what is still queued before it closes, so the whole burst goes out and the close
    // follows directly behind it.
    standIn.client->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Waiting; }, deadline));
    // Checked without a further wait: when the source says Waiting, all 1000 ends must already
    // have been reported.
    QCOMPARE(ended, calls);
}

void tst_BaresipSource::tenThousandCallsInARow()
{
    StandIn standIn;
    BaresipSource source;
    QVERIFY(connectSource(source, standIn));
    constexpr int calls = 10000;
    int incoming = 0, answered = 0, ended = 0;
    qsizetype mostOpen = 0;
    connect(&source, &CallSource::incoming, this, [&] {
        ++incoming;
        // Read inside the signal, when the new call already counts as open. The calls follow one
        // another, so the highest value must be 1; more would mean that ended calls are kept.
        mostOpen = std::max(mostOpen, source.openCallCount());
    });
    connect(&source, &CallSource::answered, this, [&] { ++answered; });
    connect(&source, &CallSource::ended, this, [&] { ++ended; });
    // Turns of the event loop while the calls are read: the flood is read in
    // pieces, never in one go that would hold the window.
    int turns = 0;
    QTimer ticker;
    ticker.setInterval(0);
    // A timer of interval 0 fires as the loop turns. The condition adds 1 only between the first
    // ring and the last end, so turns before and after the flood do not count.
    connect(&ticker, &QTimer::timeout, this, [&] { turns += incoming > 0 && ended < calls; });
    ticker.start();

    QByteArray stream;
    for (int i = 0; i < calls; ++i) {
        // The number in hexadecimal, padded to 16 digits like the ids in events_data(): 255
        // becomes 00000000000000ff.
        const QString id = QString::number(i, 16).rightJustified(16, u'0');
        stream += ctrlEvent(u"CALL_INCOMING"_s, id) + ctrlEvent(u"CALL_ESTABLISHED"_s, id)
            + ctrlEvent(u"CALL_CLOSED"_s, id);
    }
    standIn.send(stream);
    // Has a longer limit than deadline, since 30000 events are read and reported here.
    QVERIFY(QTest::qWaitFor([&] { return ended == calls; }, 120000));
    QCOMPARE(incoming, calls);
    QCOMPARE(answered, calls);
    QCOMPARE(source.openCallCount(), 0);
    QCOMPARE(mostOpen, 1);
    QVERIFY2(turns > 10, qPrintable(QString::number(turns)));
    QCOMPARE(source.state(), CallSource::State::Connected);
}

void tst_BaresipSource::openCallsAreBounded()
{
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    StderrCapture capture;
    QByteArray stream;
    // The loop includes the limit, so it opens one call too many. With the limit of 1000 named in
    // the expected line, c0 to c1000 are 1001 calls, and the last one pushes out c0.
    for (int i = 0; i <= BaresipSource::maxOpenCalls; ++i)
        stream += ctrlEvent(u"CALL_INCOMING"_s, u"c"_s + QString::number(i));
    standIn.send(stream + ctrlEvent(u"CALL_CLOSED"_s, u"c0"_s) + ctrlEvent(u"CALL_CLOSED"_s, u"c1"_s));
    QVERIFY(recorder.waitFor(u"ended c1"_s));
    // The oldest was forgotten: its end is no report.
    QVERIFY(!recorder.reports.contains(u"ended c0"_s));
    // The limit was reached again after c0 was dropped, and closing c1 takes one away: 1000 - 1 =
    // 999. The close of c0 must not change the count.
    QCOMPARE(source.openCallCount(), BaresipSource::maxOpenCalls - 1);
    const QList<QByteArray> entries = capture.entries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first(), QByteArray("SIP: more than 1000 calls open at once; forgetting call c0"));
}

void tst_BaresipSource::messagesOncePerChange()
{
    // A port with nothing on it, then the stand-in on that very port.
    quint16 port = 0;
    {
        // The system picks a free port, and the end of the block releases it again, so the first
        // attempts find nobody listening there.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    BaresipSource source;
    Recorder recorder(source);
    source.setAddress(u"127.0.0.1:"_s + QString::number(port), false);
    source.setRetryDelays(10, 40, 10000);
    source.start();
    // Already true when start() returns, before any attempt can have failed.
    QCOMPARE(source.state(), CallSource::State::Waiting);
    // At the longest wait, several attempts have failed.
    QVERIFY(QTest::qWaitFor([&] { return source.retryInterval() == 40; }, deadline));

    StandIn standIn(port);
    QVERIFY(standIn.waitForClients(1));
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Connected; }, deadline));
    // Listening stops first; otherwise the source could reconnect as soon as its connection is
    // dropped, and there would be no time without a softphone to test.
    standIn.close();
    standIn.client->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Waiting; }, deadline));
    QVERIFY(QTest::qWaitFor([&] { return source.retryInterval() == 40; }, deadline));
    QVERIFY(standIn.listen(port));
    QVERIFY(standIn.waitForClients(2));
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Connected; }, deadline));

    const QString at = u"127.0.0.1:"_s + QString::number(port);
    // Four messages for four changes: the failed attempts in between, and the growing waits, add
    // none.
    QCOMPARE(recorder.messages,
        (QStringList { u"Waiting for the SIP softphone at "_s + at + u'.',
            u"Connected to the SIP softphone at "_s + at + u'.',
            u"The SIP softphone at "_s + at + u" went away; waiting for it."_s,
            u"Connected to the SIP softphone at "_s + at + u'.' }));
}

void tst_BaresipSource::backoffGrowsAndResets()
{
    StandIn standIn;
    // Each connection is dropped at once, until the test says otherwise.
    bool hold = false;
    // Reads hold at each accept, so the test can switch from dropping to keeping connections while
    // it runs.
    standIn.onAccept = [&](QTcpSocket *socket) {
        if (!hold)
            socket->disconnectFromHost();
    };
    BaresipSource source;
    source.setAddress(standIn.address(), false);
    constexpr int first = 50, longest = 200, stable = 300;
    source.setRetryDelays(first, longest, stable);
    QList<int> scheduled; // the wait set at each loss
    connect(&source, &CallSource::stateChanged, this, [&](CallSource::State state) {
        // start() also leads to Waiting, before any connection exists. The check on accepted()
        // leaves that one out, so the list holds only waits that follow a loss.
        if (state == CallSource::State::Waiting && standIn.accepted() > 0)
            scheduled << source.retryInterval();
    });
    source.start();
    QVERIFY(standIn.waitForClients(6));
    // The wait doubles and then stays at the limit: 50, 100, 200, 200, 200. The sixth client
    // proves five losses; a sixth loss may or may not be in the list yet, so only the first five
    // are compared.
    QCOMPARE(scheduled.mid(0, 5), (QList<int> { first, 2 * first, longest, longest, longest }));
    // The waits were kept: no attempt came early (timers may fire 5% early).
    const QList<int> expected { first, 2 * first, longest, longest, longest };
    // Six accept times give five gaps, each at least as long as the wait before it. The tenth
    // taken off allows for early timers: for a wait of 50 ms, a gap of 45 ms passes.
    for (int i = 0; i < 5; ++i) {
        const qint64 gap = standIn.acceptedAt.at(i + 1) - standIn.acceptedAt.at(i);
        QVERIFY2(gap >= expected.at(i) * 9 / 10, qPrintable(u"gap %1: %2 ms"_s.arg(i).arg(gap)));
    }

    // A connection that lasted starts the waits over.
    hold = true;
    const qsizetype before = standIn.accepted();
    QVERIFY(standIn.waitForClients(before + 1));
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Connected; }, deadline));
    QElapsedTimer held;
    held.start();
    // Keeps the connection for more than 350 ms, past the 300 ms after which it counts as lasting.
    QVERIFY(QTest::qWaitFor([&] { return held.elapsed() > stable + 50; }, deadline));
    // Empties the list so that its next entry is the wait set after the long connection. It has to
    // be 50 again, not the 200 reached before.
    scheduled.clear();
    standIn.client->disconnectFromHost();
    QVERIFY(QTest::qWaitFor([&] { return !scheduled.isEmpty(); }, deadline));
    QCOMPARE(scheduled.first(), first);
}

void tst_BaresipSource::stopForgetsAndStartFollowsAgain()
{
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    standIn.send(ctrlEvent(u"CALL_INCOMING"_s, u"open"_s));
    QVERIFY(recorder.waitFor(u"incoming open"_s + ann));

    QSignalSpy states(&source, &CallSource::stateChanged);
    source.stop();
    QCOMPARE(states.size(), 1);
    QCOMPARE(source.state(), CallSource::State::Disconnected);
    QVERIFY(source.stateReason().isEmpty());
    QCOMPARE(source.openCallCount(), 0);
    QCOMPARE(source.retryInterval(), -1);
    QVERIFY(standIn.waitForClientGone());

    source.start();
    QVERIFY(standIn.waitForClients(2));
    QVERIFY(QTest::qWaitFor([&] { return source.state() == CallSource::State::Connected; }, deadline));
    // A close for an unknown call would report a ring and an end. Nothing is expected for "open",
    // so its id is remembered across stop() and start() although the call no longer counts as
    // open.
    standIn.send(ctrlEvent(u"CALL_CLOSED"_s, u"open"_s) + ctrlEvent(u"CALL_INCOMING"_s, u"next"_s));
    QVERIFY(recorder.waitFor(u"incoming next"_s + ann));
    QCOMPARE(recorder.reports, (QStringList { u"incoming open"_s + ann, u"incoming next"_s + ann }));
    // No "went away" for a stop.
    QCOMPARE(recorder.messages.size(), 2);
}

void tst_BaresipSource::stopFromASlot()
{
    StandIn standIn;
    BaresipSource source;
    Recorder recorder(source);
    QVERIFY(connectSource(source, standIn));
    // Slots run in the order they were connected, so the recorder notes the call before stop() is
    // called, in the middle of the signal.
    connect(&source, &CallSource::incoming, &source, &BaresipSource::stop);
    // All three frames go out in one write, so the later two may already have been read when
    // stop() runs. They must be dropped all the same: neither "answered first" nor "incoming
    // second" may follow.
    standIn.send(ctrlEvent(u"CALL_INCOMING"_s, u"first"_s) + ctrlEvent(u"CALL_ESTABLISHED"_s, u"first"_s)
        + ctrlEvent(u"CALL_INCOMING"_s, u"second"_s));
    QVERIFY(standIn.waitForClientGone());
    QCOMPARE(recorder.reports, QStringList { u"incoming first"_s + ann });
    QCOMPARE(source.state(), CallSource::State::Disconnected);
}

void tst_BaresipSource::ignoresTheApplicationProxy()
{
    // A proxy that does not exist: a connection through it would never come.
    quint16 nothing = 0;
    {
        // Finds a port that was free a moment ago and releases it, so the proxy address set below
        // leads nowhere.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        nothing = probe.serverPort();
    }
    StandIn standIn;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::Socks5Proxy, u"127.0.0.1"_s, nothing));
    BaresipSource source;
    const bool connected = connectSource(source, standIn);
    // The proxy setting belongs to the whole process, and QVERIFY leaves the function when it
    // fails. The result is therefore kept in a variable and the proxy reset before it is checked.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QVERIFY(connected);
}

// Gives the tests a QCoreApplication, and so the event loop that sockets and timers need, without
// requiring a display.
QTEST_GUILESS_MAIN(tst_BaresipSource)
#include "tst_BaresipSource.moc"
