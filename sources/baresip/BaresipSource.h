// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"
#include "CallSource.h"
#include "NetstringReader.h"
#include "RecentIdSet.h"

#include <QString>
#include <QTimer>

#include <cstdint>

class QJsonObject;
class QTcpSocket;

// The SIP softphone baresip, followed through its ctrl_tcp module: a TCP
// connection on which baresip sends each event as a netstring of JSON
// (docs/call-sources.md has the protocol as relied on here). The source only
// listens; it sends baresip no command.
//
// The first event of a call id counts as the ring, incoming or outgoing by
// its "direction" (baresip sends no CALL_INCOMING when its account answers by
// itself, and the first event of an outgoing call has no id yet),
// CALL_ESTABLISHED as the answer, CALL_CLOSED as the end, its outcome read
// from the reason baresip gives (outcomeOf()). A call first seen already
// established (the monitor connected mid-call) is reported as rung and
// answered at once. Examples, as baresip 1.0.0 sends them:
//   {"event":true,"class":"call","type":"CALL_INCOMING","direction":"incoming",
//    "peeruri":"sip:+15555550100@127.0.0.1:5080","peerdisplayname":"Ann Lee",
//    "id":"9023f0af27817f30","param":"sip:+15555550100@127.0.0.1:5080", ...}
//   {"event":true,"class":"call","type":"CALL_CLOSED","direction":"outgoing",
//    "id":"8721048ec2b89ef8","param":"486 Rejected", ...}
//
// The connection never blocks the GUI thread: it connects in the background,
// reads at most one chunk per turn of the event loop, and retries while
// baresip is away, 1 s after a loss and then twice as long each time, up to
// 30 s. A message over 1 MiB, a bad length or bad JSON closes the connection
// with one system-log line; it is then tried again like a lost one.
class BaresipSource : public CallSource
{
    Q_OBJECT

public:
    static constexpr qsizetype maxMessageSize = 1024 * 1024;
    // Calls open at once beyond which the oldest is forgotten.
    static constexpr int maxOpenCalls = 1000;
    static constexpr char16_t defaultAddress[] = u"127.0.0.1:4444";

    explicit BaresipSource(QObject *parent = nullptr);
    ~BaresipSource() override;

    QString sourceName() const override;
    QString detectedFormat() const override;
    void start() override;
    void stop() override;

    // Where ctrl_tcp listens, "host:port"; taken at the next start(). Only a
    // loopback address is used unless allowRemote is set (ctrl_tcp has no
    // authentication).
    void setAddress(const QString &address, bool allowRemote);

    struct Address
    {
        QString host; // what the socket connects to
        quint16 port = 0;
        QString display; // "127.0.0.1:4444", "[::1]:4444", "localhost:4444"
        QString error; // why the text cannot be used (translated); empty when it can
        bool isValid() const { return error.isEmpty(); }
    };
    // Reads "host:port": an IPv4 address, an IPv6 address in brackets or
    // "localhost" (127.0.0.1, without a lookup); a host name or an address off
    // this computer only when allowRemote is set.
    static Address parseAddress(const QString &text, bool allowRemote);

    // The number Corvane gets for a peer URI: its user part when that is
    // dialable once visual separators are removed, else the address without
    // the scheme ("alice@example.org").
    static QString numberFromPeerUri(const QString &uri);

    // How a call ended, from its direction, whether it was answered and the
    // reason of its CALL_CLOSED ("Connection reset by peer", "486 Rejected").
    static CallModel::Outcome outcomeOf(CallModel::Direction direction, bool answered, const QString &reason);

    // For tests: the first and the longest wait between attempts, and how
    // long a connection must have lasted for a loss to count as the first.
    void setRetryDelays(int firstMs, int maxMs, int stableMs);
    // The wait before the next attempt, while one is pending; else -1.
    int retryInterval() const { return m_retryTimer.isActive() ? m_retryTimer.interval() : -1; }
    qsizetype openCallCount() const { return m_calls.size(); }

private:
    enum class Phase { Idle, Connecting, Connected };
    struct OpenCall
    {
        CallModel::Direction direction = CallModel::Direction::Incoming;
        bool answered = false;
    };

    void connectNow();
    void onConnected();
    void onLost();
    void readSome();
    // Reads one chunk and handles its messages; false once the connection
    // was dropped meanwhile (a bad message, or a stop from a slot).
    bool consume();
    bool handleMessage(const QByteArray &payload);
    void handleEvent(const QJsonObject &event);
    void protocolError(const QString &reason);
    void closeConnection();
    void scheduleRetry();
    void dropOpenCalls();

    QTcpSocket *m_socket;
    QTimer m_retryTimer;
    QTimer m_connectTimer;
    QTimer m_readTimer;
    NetstringReader m_reader { maxMessageSize };

    QString m_addressText = QString::fromUtf16(defaultAddress);
    bool m_allowRemote = false;
    Address m_address;

    bool m_started = false;
    Phase m_phase = Phase::Idle;
    // Changes with every connection made or dropped, so a loop reading one
    // connection stops once a slot it signalled has closed it.
    std::uint64_t m_generation = 0;
    bool m_waitingAnnounced = false;
    // Set while a bad message closes the connection.
    bool m_failed = false;
    qint64 m_connectedAt = 0;
    int m_firstDelayMs = 1000;
    int m_maxDelayMs = 30000;
    int m_stableMs = 10000;
    int m_nextDelayMs = 1000;

    BoundedCallTable<OpenCall> m_calls;
    // Ids of calls dropped with a lost connection, a stop or the bound: their
    // later events (after a reconnection) must not pass for new calls.
    RecentIdSet<> m_forgotten;
};
