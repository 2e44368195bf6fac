// SPDX-License-Identifier: MIT
#include "BaresipSource.h"

#include "Clock.h"
#include "SystemLog.h"
#include "UiText.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkProxy>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString detectedKey = u"SIP detected incoming call from \"%@\" (\"%@\")."_s;
const QString connectedKey = u"Connected to the SIP softphone at %@."_s;
const QString wentAwayKey = u"The SIP softphone at %@ went away; waiting for it."_s;
const QString waitingKey = u"Waiting for the SIP softphone at %@."_s;
const QString notUsedKey = u"The SIP softphone address is not used: %@"_s;
const QString malformedKey = u"\"%@\" is not an address of the form host:port."_s;
const QString notLocalKey = u"%@ is not on this computer: tick \"Allow a softphone on another computer\" to use it."_s;

const QString device = u"SIP"_s;

// Read in pieces of this size, one per turn of the event loop; the socket
// buffers at most a few of them, so a peer that floods waits for us (TCP
// flow control) rather than filling memory.
constexpr qint64 readChunk = 64 * 1024;
constexpr qint64 socketBuffer = 4 * readChunk;
constexpr int connectTimeoutMs = 10'000;
constexpr qsizetype maxForgotten = 1000;

bool isHostNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// How a call ended, by CALL_CLOSED's reason: the first row that fits. baresip
// gives its own hang-up as "Connection reset by user" and the other side's
// as "Connection reset by peer" (errno texts); a final SIP answer to our
// INVITE as its status line, "486 Rejected" for a callee who declines.
struct ClosedRow
{
    std::optional<CallModel::Direction> direction; // none: either
    bool answered;
    QStringView reason; // the start of the reason; empty: any
    CallModel::Outcome outcome;
};

using CallModel::Direction;
using CallModel::Outcome;
constexpr ClosedRow closedMap[] = {
    { std::nullopt, true, {}, Outcome::Answered },
    { Direction::Incoming, false, u"Connection reset by user", Outcome::Refused },
    { Direction::Incoming, false, {}, Outcome::Missed },
    { Direction::Outgoing, false, u"Connection reset by user", Outcome::Cancelled },
    { Direction::Outgoing, false, u"486 ", Outcome::Busy },
    { Direction::Outgoing, false, u"600 ", Outcome::Busy },
    { Direction::Outgoing, false, u"603 ", Outcome::Refused },
    { Direction::Outgoing, false, u"607 ", Outcome::Refused },
    { Direction::Outgoing, false, u"487 ", Outcome::Cancelled },
    { Direction::Outgoing, false, {}, Outcome::Failed },
};

// Event types that only a call already taken sends.
bool meansAnswered(const QString &type)
{
    return type == u"CALL_ESTABLISHED"_s || type == u"CALL_RTCP"_s || type == u"CALL_RTPESTAB"_s;
}

} // namespace

BaresipSource::BaresipSource(QObject *parent)
    : CallSource(parent)
    , m_socket(new QTcpSocket(this))
    , m_calls(maxOpenCalls)
    , m_forgotten(maxForgotten)
{
    // Never through a proxy: the softphone is on this computer (or one the
    // user named), and nothing of its events may travel elsewhere.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->setReadBufferSize(socketBuffer);
    connect(m_socket, &QTcpSocket::connected, this, &BaresipSource::onConnected);
    connect(m_socket, &QTcpSocket::disconnected, this, &BaresipSource::onLost);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &BaresipSource::onLost);
    connect(m_socket, &QTcpSocket::readyRead, this, &BaresipSource::readSome);

    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &BaresipSource::connectNow);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &BaresipSource::onLost);
    m_readTimer.setSingleShot(true);
    m_readTimer.setInterval(0);
    connect(&m_readTimer, &QTimer::timeout, this, &BaresipSource::readSome);
}

BaresipSource::~BaresipSource()
{
    // No slot of ours may run while the socket goes.
    m_socket->disconnect(this);
}

QString BaresipSource::sourceName() const
{
    return device;
}

QString BaresipSource::detectedFormat() const
{
    return UiText::ui_(detectedKey);
}

void BaresipSource::setAddress(const QString &address, bool allowRemote)
{
    m_addressText = address;
    m_allowRemote = allowRemote;
}

void BaresipSource::setRetryDelays(int firstMs, int maxMs, int stableMs)
{
    m_firstDelayMs = firstMs;
    m_maxDelayMs = maxMs;
    m_stableMs = stableMs;
}

void BaresipSource::start()
{
    if (m_started)
        return;
    m_address = parseAddress(m_addressText, m_allowRemote);
    if (!m_address.isValid()) {
        Q_EMIT message(UiText::fill(UiText::ui_(notUsedKey), { m_address.error }));
        setState(State::Disconnected, m_address.error);
        return;
    }
    m_started = true;
    m_waitingAnnounced = false;
    m_nextDelayMs = m_firstDelayMs;
    setState(State::Waiting);
    connectNow();
}

void BaresipSource::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_retryTimer.stop();
    closeConnection();
    dropOpenCalls();
    setState(State::Disconnected);
}

void BaresipSource::connectNow()
{
    if (!m_started || m_phase != Phase::Idle)
        return;
    m_phase = Phase::Connecting;
    m_reader.reset();
    m_connectTimer.start(connectTimeoutMs);
    m_socket->connectToHost(m_address.host, m_address.port);
}

void BaresipSource::onConnected()
{
    if (m_phase != Phase::Connecting)
        return;
    m_connectTimer.stop();
    m_phase = Phase::Connected;
    ++m_generation;
    m_connectedAt = Clock::monotonicMs();
    m_waitingAnnounced = true; // a later loss says "went away" instead
    Q_EMIT message(UiText::fill(UiText::ui_(connectedKey), { m_address.display }));
    setState(State::Connected);
    // Bytes may have come with the connection itself.
    if (m_socket->bytesAvailable() > 0)
        m_readTimer.start();
}

void BaresipSource::onLost()
{
    if (m_phase == Phase::Idle)
        return;
    // What baresip sent before it went (a quit ends its calls, then closes)
    // is still its word: read to the end first. The socket holds at most its
    // buffer's worth by now.
    if (m_phase == Phase::Connected && !m_failed && m_socket->bytesAvailable() > 0) {
        const std::uint64_t generation = m_generation;
        while (m_socket->bytesAvailable() > 0 && consume())
            ;
        if (generation != m_generation)
            return; // dropped meanwhile (a bad message, a stop)
    }
    m_failed = false;
    const bool wasConnected = m_phase == Phase::Connected;
    const bool stable = wasConnected && Clock::monotonicMs() - m_connectedAt >= m_stableMs;
    closeConnection();
    if (!m_started)
        return;
    if (stable)
        m_nextDelayMs = m_firstDelayMs;
    // Scheduled first, so that whoever hears of the loss sees the next try
    // (and may stop the source).
    scheduleRetry();
    if (wasConnected) {
        dropOpenCalls();
        Q_EMIT message(UiText::fill(UiText::ui_(wentAwayKey), { m_address.display }));
        if (m_started)
            setState(State::Waiting);
    } else if (!m_waitingAnnounced) {
        m_waitingAnnounced = true;
        Q_EMIT message(UiText::fill(UiText::ui_(waitingKey), { m_address.display }));
    }
}

void BaresipSource::closeConnection()
{
    if (m_phase == Phase::Idle)
        return;
    m_phase = Phase::Idle;
    ++m_generation;
    m_connectTimer.stop();
    m_readTimer.stop();
    m_socket->abort();
    m_reader.reset();
}

void BaresipSource::scheduleRetry()
{
    if (!m_started || m_retryTimer.isActive())
        return;
    m_retryTimer.start(m_nextDelayMs);
    m_nextDelayMs = std::min(m_nextDelayMs * 2, m_maxDelayMs);
}

void BaresipSource::readSome()
{
    if (m_phase == Phase::Connected && consume() && m_socket->bytesAvailable() > 0)
        m_readTimer.start();
}

bool BaresipSource::consume()
{
    const std::uint64_t generation = m_generation;
    m_reader.append(m_socket->read(readChunk));
    while (std::optional<QByteArray> payload = m_reader.next()) {
        if (!handleMessage(*payload) || generation != m_generation)
            return false;
    }
    switch (m_reader.error()) {
    case NetstringReader::Error::None:
        return true;
    case NetstringReader::Error::TooLong:
        protocolError(u"a message over 1 MiB"_s);
        break;
    case NetstringReader::Error::BadLength:
        protocolError(u"a message without a valid length"_s);
        break;
    case NetstringReader::Error::BadEnd:
        protocolError(u"a message not ended by a comma"_s);
        break;
    }
    return false;
}

bool BaresipSource::handleMessage(const QByteArray &payload)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        protocolError(error.error != QJsonParseError::NoError
                ? u"a message that is not JSON ("_s + error.errorString() + u')'
                : u"a message that is not a JSON object"_s);
        return false;
    }
    handleEvent(document.object());
    return true;
}

CallModel::Outcome BaresipSource::outcomeOf(CallModel::Direction direction, bool answered, const QString &reason)
{
    for (const ClosedRow &row : closedMap) {
        if ((!row.direction || *row.direction == direction) && row.answered == answered
            && reason.startsWith(row.reason))
            return row.outcome;
    }
    return CallModel::Outcome::Unknown;
}

void BaresipSource::handleEvent(const QJsonObject &event)
{
    // Replies to commands (someone else's) and events of the application or
    // of registrations are none of ours.
    if (event.value(u"event"_s) != QJsonValue(true))
        return;
    const QJsonValue directionValue = event.value(u"direction"_s);
    Direction direction = Direction::Incoming;
    if (directionValue == QJsonValue(u"outgoing"_s))
        direction = Direction::Outgoing;
    else if (directionValue != QJsonValue(u"incoming"_s))
        return;
    const QString id = event.value(u"id"_s).toString();
    if (id.isEmpty())
        return;
    const QString type = event.value(u"type"_s).toString();
    const bool closed = type == u"CALL_CLOSED"_s;

    if (m_forgotten.contains(id))
        return;
    OpenCall *call = m_calls.find(id);
    if (!call) {
        if (const auto evicted = m_calls.insert(id, OpenCall { direction })) {
            SystemLog::write(
                u"SIP: more than %1 calls open at once; forgetting call %2"_s.arg(maxOpenCalls).arg(evicted->key));
            m_forgotten.insert(evicted->key);
        }
        const std::uint64_t generation = m_generation;
        const QString number = numberFromPeerUri(event.value(u"peeruri"_s).toString());
        const QString name = event.value(u"peerdisplayname"_s).toString();
        if (direction == Direction::Outgoing)
            Q_EMIT outgoing(id, number, name, device);
        else
            Q_EMIT incoming(id, number, name, device);
        if (generation != m_generation)
            return;
        call = m_calls.find(id);
        if (!call)
            return;
        if (!closed && !meansAnswered(type))
            return;
    }
    if (closed) {
        const OpenCall ending = *call;
        m_calls.remove(id);
        Q_EMIT ended(id, outcomeOf(ending.direction, ending.answered, event.value(u"param"_s).toString()));
    } else if (meansAnswered(type) && !call->answered) {
        call->answered = true;
        Q_EMIT answered(id);
    }
}

void BaresipSource::protocolError(const QString &reason)
{
    SystemLog::write(
        u"SIP: the softphone at "_s + m_address.display + u" sent "_s + reason + u"; closing the connection"_s);
    // Tried again, but never as a first attempt: a peer that keeps sending
    // such messages is backed off like one that keeps going away. Nothing
    // after the bad message is read.
    m_connectedAt = Clock::monotonicMs();
    m_failed = true;
    onLost();
}

void BaresipSource::dropOpenCalls()
{
    for (const auto &call : m_calls)
        m_forgotten.insert(call.key);
    m_calls.clear();
}

BaresipSource::Address BaresipSource::parseAddress(const QString &text, bool allowRemote)
{
    Address address;
    const QString trimmed = text.trimmed();
    const auto malformed = [&] {
        address.error = UiText::fill(UiText::ui_(malformedKey), { trimmed });
        return address;
    };

    QString host;
    QStringView portText;
    if (trimmed.startsWith(u'[')) {
        const qsizetype close = trimmed.indexOf(u']');
        if (close < 0 || trimmed.mid(close + 1, 1) != u":"_s)
            return malformed();
        host = trimmed.mid(1, close - 1);
        portText = QStringView(trimmed).mid(close + 2);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return malformed();
    } else {
        const qsizetype colon = trimmed.lastIndexOf(u':');
        if (colon < 0)
            return malformed();
        host = trimmed.left(colon);
        portText = QStringView(trimmed).mid(colon + 1);
        if (host.contains(u':'))
            return malformed(); // an IPv6 address goes in brackets
    }
    if (host.isEmpty() || portText.isEmpty() || portText.size() > 5
        || !std::all_of(portText.begin(), portText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return malformed();
    const int port = portText.toInt();
    if (port < 1 || port > 65535)
        return malformed();

    const QHostAddress literal(host);
    bool local = false;
    if (!literal.isNull()) {
        local = literal.isLoopback();
        address.host = literal.toString();
    } else if (host.compare(u"localhost"_s, Qt::CaseInsensitive) == 0) {
        local = true;
        address.host = u"127.0.0.1"_s;
    } else {
        if (host.startsWith(u'-') || host.startsWith(u'.') || !std::all_of(host.begin(), host.end(), isHostNameChar))
            return malformed();
        address.host = host;
    }
    address.port = quint16(port);
    address.display = (literal.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + address.host + u']' : host) + u':'
        + QString::number(port);
    if (!local && !allowRemote) {
        address.error = UiText::fill(UiText::ui_(notLocalKey), { address.display });
        return address;
    }
    return address;
}

QString BaresipSource::numberFromPeerUri(const QString &uri)
{
    QString rest = uri.trimmed();
    QString scheme;
    const qsizetype colon = rest.indexOf(u':');
    if (colon > 0 && std::all_of(rest.begin(), rest.begin() + colon, [](QChar c) { return c.isLetter(); })) {
        scheme = rest.left(colon).toLower();
        rest = rest.mid(colon + 1);
    }
    // Headers never belong to the address.
    rest = rest.section(u'?', 0, 0);
    const qsizetype at = rest.indexOf(u'@');
    // A tel: URI is all number; a SIP URI without "@" names only a host.
    if (at < 0 && scheme != u"tel"_s)
        return rest.section(u';', 0, 0);
    const QString user = (at >= 0 ? rest.left(at) : rest).section(u';', 0, 0);

    const QString digits = withoutSeparators(QString::fromUtf8(QByteArray::fromPercentEncoding(user.toUtf8())));
    if (isDialable(digits))
        return digits;
    return at >= 0 ? rest.left(at) + u'@' + rest.mid(at + 1).section(u';', 0, 0) : user;
}
