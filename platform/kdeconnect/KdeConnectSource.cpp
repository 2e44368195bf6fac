// SPDX-License-Identifier: MIT
#include "KdeConnectSource.h"

#include "KdeConnectNames.h"
#include "SystemLog.h"
#include "UiText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QElapsedTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;
using namespace KdeConnectNames;

namespace {

// Turns the daemon's call signals into incoming() and its device signals into fresh lists of
// phones. refresh() asks for the list, onDevices() compares the answer with m_devices and
// m_naming, and fetchName() moves a new phone from the second to the first. A call of a phone
// without a name yet waits in m_pending until that name is read; handleCall() then treats it like
// any other. Replies come asynchronously, so their handlers keep the generation they were asked in
// and stop once it is no longer current.
const QString detectedKey = u"Phone detected incoming call from \"%@\" (\"%@\")."_s;
const QString reachableKey = u"KDE Connect: %@ is reachable."_s;
const QString unreachableKey = u"KDE Connect: %@ is no longer reachable."_s;
const QString noBusKey = u"No session bus: KDE Connect is not followed."_s;
const QString waitingKey = u"Waiting for KDE Connect."_s;
const QString wentAwayKey = u"KDE Connect went away; waiting for it."_s;

const QString sourceNameText = u"KDE Connect"_s;

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return clock.elapsed();
}

// The id in /modules/kdeconnect/devices/<id>/telephony, or empty.
QString deviceOfTelephonyPath(const QString &path)
{
    if (!path.startsWith(devicesPath) || !path.endsWith(telephonySuffix))
        return {};
    const QString id = path.mid(devicesPath.size(), path.size() - devicesPath.size() - telephonySuffix.size());
    // A slash means that the path lies deeper than a phone's own telephony object:
    // ".../devices/a/b/telephony" leaves "a/b". The empty result makes onCallReceived() ignore the
    // signal.
    return id.isEmpty() || id.contains(u'/') ? QString() : id;
}

QString comparable(const QString &text)
{
    QString out = text;
    out.removeIf([](QChar c) { return c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')'; });
    return out;
}

} // namespace

KdeConnectSource::KdeConnectSource(QObject *parent)
    : KdeConnectSource(QDBusConnection::sessionBus(), parent)
{
}

KdeConnectSource::KdeConnectSource(const QDBusConnection &sessionBus, QObject *parent)
    : CallSource(parent)
    , m_bus(sessionBus)
    , m_owner(sessionBus, service)
    , m_nowMs(monotonicMs)
{
    connect(&m_owner, &DBusServiceOwner::ownerChanged, this, &KdeConnectSource::onOwnerChanged);
    m_expiryTimer.setSingleShot(true);
    connect(&m_expiryTimer, &QTimer::timeout, this, &KdeConnectSource::expireRings);
}

KdeConnectSource::~KdeConnectSource()
{
    subscribe(false);
}

QString KdeConnectSource::sourceName() const
{
    return sourceNameText;
}

QString KdeConnectSource::detectedFormat() const
{
    return UiText::ui_(detectedKey);
}

QStringList KdeConnectSource::deviceNames() const
{
    return m_devices.values();
}

void KdeConnectSource::setClock(std::function<qint64()> nowMs)
{
    // Rings already noted keep the times of the clock before, so a clock of another origin has to
    // be set before the first call.
    m_nowMs = std::move(nowMs);
}

void KdeConnectSource::setRingLifetime(qint64 ms)
{
    // Holds for rings already noted too, but a running timer keeps the delay it was started with.
    m_rings.setLifetime(ms);
}

void KdeConnectSource::start()
{
    if (m_started)
        return;
    if (!m_bus.isConnected() || !subscribe(true)) {
        subscribe(false);
        const QString reason = UiText::ui_(noBusKey);
        Q_EMIT message(reason);
        setState(State::Disconnected, reason);
        return;
    }
    m_started = true;
    m_waitingAnnounced = false;
    m_ownerAnswered = false;
    setState(State::Waiting);
    m_owner.start();
}

void KdeConnectSource::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_owner.stop();
    subscribe(false);
    clear();
    m_following.clear();
    ++m_generation;
    setState(State::Disconnected);
}

bool KdeConnectSource::subscribe(bool on)
{
    if (on == m_subscribed)
        return true;
    m_subscribed = on;
    // No sender in the matches (naming the service would make Qt look its
    // owner up with a blocking call); each slot checks the sender.
    struct Match
    {
        QString path;
        QString interface;
        QString member;
        const char *slot;
    };
    const Match matches[] = {
        {daemonPath, daemonInterface, u"deviceAdded"_s, SLOT(onDeviceSignal(QDBusMessage))},
        {daemonPath, daemonInterface, u"deviceRemoved"_s, SLOT(onDeviceSignal(QDBusMessage))},
        {daemonPath, daemonInterface, u"deviceVisibilityChanged"_s, SLOT(onDeviceSignal(QDBusMessage))},
        {daemonPath, daemonInterface, u"deviceListChanged"_s, SLOT(onDeviceSignal(QDBusMessage))},
        {QString(), telephonyInterface, u"callReceived"_s, SLOT(onCallReceived(QDBusMessage))},
    };
    bool ok = true;
    for (const Match &match : matches) {
        if (on)
            ok = m_bus.connect(QString(), match.path, match.interface, match.member, this, match.slot) && ok;
        else
            m_bus.disconnect(QString(), match.path, match.interface, match.member, this, match.slot);
    }
    return ok;
}

void KdeConnectSource::onOwnerChanged(const QString &owner)
{
    if (!m_started || (m_ownerAnswered && owner == m_following))
        return;
    m_ownerAnswered = true;
    if (!m_following.isEmpty())
        loseService();
    m_following = owner;
    ++m_generation;
    if (owner.isEmpty()) {
        if (!m_waitingAnnounced) {
            m_waitingAnnounced = true;
            Q_EMIT message(UiText::ui_(waitingKey));
        }
        setState(State::Waiting);
        return;
    }
    refresh();
}

void KdeConnectSource::loseService()
{
    // Calls that came from the daemon while their phone's name was still
    // being read are not lost with it: the phone's id names it.
    const QList<PendingCall> pending = std::exchange(m_pending, {});
    for (const PendingCall &call : pending) {
        m_devices.insert(call.device, m_devices.value(call.device, call.device));
        handleCall(call.device, call.event, call.number, call.contactName);
    }
    QStringList names = m_devices.values();
    names.sort();
    for (const QString &name : std::as_const(names))
        Q_EMIT message(UiText::fill(UiText::ui_(unreachableKey), {name}));
    clear();
    m_waitingAnnounced = true;
    Q_EMIT message(UiText::ui_(wentAwayKey));
    setState(State::Waiting);
}

void KdeConnectSource::clear()
{
    m_devices.clear();
    m_naming.clear();
    m_pending.clear();
    m_rings.clear();
    m_expiryTimer.stop();
    m_refreshing = false;
    m_refreshAgain = false;
}

void KdeConnectSource::onDeviceSignal(const QDBusMessage &message)
{
    if (m_started && m_owner.isFromOwner(message))
        refresh();
}

void KdeConnectSource::refresh()
{
    // One question at a time: signals come in bursts (a pairing sends four).
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    m_refreshAgain = false;
    const std::uint64_t generation = m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(m_following, daemonPath, daemonInterface, u"devices"_s);
    call << true << true; // onlyReachable, onlyPaired
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (generation != m_generation || !m_started)
            return;
        m_refreshing = false;
        const QDBusPendingReply<QStringList> reply = *w;
        if (!m_owner.isFromOwner(reply.reply()))
            return;
        if (!reply.isValid()) {
            SystemLog::write(u"KDE Connect: cannot list the phones: "_s + reply.error().message());
            return;
        }
        onDevices(reply.value());
        setState(State::Connected);
        if (m_refreshAgain)
            refresh();
    });
}

void KdeConnectSource::onDevices(const QStringList &ids)
{
    const QSet<QString> now(ids.begin(), ids.end());
    QStringList gone;
    for (auto it = m_devices.constBegin(); it != m_devices.constEnd(); ++it) {
        if (!now.contains(it.key()))
            gone << it.key();
    }
    // The ids were collected first because taking entries out of m_devices would disturb the loop
    // over it.
    for (const QString &id : std::as_const(gone)) {
        const QString name = m_devices.take(id);
        Q_EMIT message(UiText::fill(UiText::ui_(unreachableKey), {name}));
    }
    // A phone struck from here while its name is read is not followed: fetchName() finds its id
    // missing and drops the answer.
    m_naming.intersect(now);
    // Calls of phones that turned out not to be followed are dropped.
    m_pending.removeIf([&](const PendingCall &call) { return !now.contains(call.device); });
    for (const QString &id : ids) {
        if (!m_devices.contains(id) && !m_naming.contains(id)) {
            // Phones whose names are still being read count as well, or a long list would pass the
            // limit before the first name arrives.
            if (m_devices.size() + m_naming.size() >= maxDevices) {
                SystemLog::write(u"KDE Connect: more than %1 phones; not following %2"_s.arg(maxDevices).arg(id));
                continue;
            }
            // Marked before the read starts, so that a repeated id or the next list does not ask
            // for the same name again.
            m_naming.insert(id);
            fetchName(id);
        }
    }
}

void KdeConnectSource::fetchName(const QString &id)
{
    const std::uint64_t generation = m_generation;
    QDBusMessage call = QDBusMessage::createMethodCall(m_following, devicesPath + id, propertiesInterface, u"Get"_s);
    call << deviceInterface << u"name"_s;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, id](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (generation != m_generation || !m_started || !m_owner.isFromOwner(reply.reply()) || !m_naming.remove(id))
            return;
        QString name = reply.isValid() ? reply.value().variant().toString().trimmed() : QString();
        if (name.isEmpty())
            name = id;
        m_devices.insert(id, name);
        Q_EMIT message(UiText::fill(UiText::ui_(reachableKey), {name}));
        // Calls that came while the name was read, in their order.
        QList<PendingCall> waiting;
        m_pending.removeIf([&](const PendingCall &call) {
            if (call.device != id)
                return false;
            waiting << call;
            return true;
        });
        for (const PendingCall &call : std::as_const(waiting)) {
            if (!m_started || generation != m_generation)
                return;
            handleCall(call.device, call.event, call.number, call.contactName);
        }
    });
}

void KdeConnectSource::onCallReceived(const QDBusMessage &message)
{
    if (!m_started || !m_owner.isFromOwner(message) || message.signature() != u"sss"_s)
        return;
    const QString device = deviceOfTelephonyPath(message.path());
    if (device.isEmpty())
        return;
    const QVariantList arguments = message.arguments();
    const QString event = arguments.at(0).toString();
    if (event != ringingEvent && event != missedEvent)
        return;
    const QString number = arguments.at(1).toString();
    const QString contactName = arguments.at(2).toString();
    if (m_devices.contains(device)) {
        handleCall(device, event, number, contactName);
        return;
    }
    // A phone paired a moment ago: its call waits for the list and the name.
    if (m_pending.size() >= maxPending) {
        SystemLog::write(u"KDE Connect: too many calls of phones not yet listed; dropping one of "_s + device);
        return;
    }
    m_pending.append({device, event, number, contactName});
    if (!m_naming.contains(device))
        refresh();
}

void KdeConnectSource::handleCall(const QString &device, const QString &event, const QString &number,
                                  const QString &contactName)
{
    // The time of handling, not of the signal: a call that waited for its phone's name is dated
    // when it is played.
    const qint64 now = m_nowMs();
    // With the default lifetime, a missedCall 90 s after its ring ends here unreported; at exactly
    // 120 s the ring has expired and the missed call is reported as a ring.
    if (event == ringingEvent)
        m_rings.ring(device, number, now);
    else if (!m_rings.missed(device, number, now))
        return; // its ring was reported
    // A ring 10 s old leaves 110 s of the default 120 s. The clamp keeps the delay from being
    // negative and within an int; a longer lifetime just makes expireRings() run early and start
    // the timer again.
    if (const std::optional<qint64> expiry = m_rings.nextExpiry())
        m_expiryTimer.start(int(std::clamp<qint64>(*expiry - now, 0, KdeConnectRings::defaultLifetimeMs * 2)));

    // The daemon gives the number again as the name of a caller not among
    // the phone's contacts.
    const QString name = comparable(contactName) == comparable(number) ? QString() : contactName;
    // The counter goes on when the daemon leaves and returns, so ids stay distinct for the life of
    // this object.
    Q_EMIT incoming(u"kdeconnect-"_s + QString::number(++m_nextCall), withoutSeparators(number), name,
                    m_devices.value(device));
}

void KdeConnectSource::expireRings()
{
    const qint64 now = m_nowMs();
    m_rings.expire(now);
    // Uses the same time as the expiry above, so the ring found here still lies ahead. With none
    // left the timer stays off until handleCall() starts it.
    if (const std::optional<qint64> expiry = m_rings.nextExpiry())
        m_expiryTimer.start(int(std::clamp<qint64>(*expiry - now, 0, KdeConnectRings::defaultLifetimeMs * 2)));
}
