// SPDX-License-Identifier: MIT
#include "KdeConnectSource.h"

#include "Clock.h"
#include "KdeConnectNames.h"
#include "SystemLog.h"
#include "UiText.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using namespace KdeConnectNames;

namespace {

// Turns KDE Connect's telephony signals on the session bus into incoming() and ended() calls.
// Device signals lead to refresh(), whose answer goes to onDevices(), which has fetchName() ask
// for the names of new phones; a phone moves from m_naming to m_devices once its name is read.
// onCallReceived() passes calls of phones in m_devices to handleCall() and holds others in
// m_pending until then. m_rings pairs a ring with a later missed call, and one timer ends the
// rings left without one. Replies are checked against the generation they were asked in, so late
// ones are ignored.
const QString detectedKey = u"Phone detected incoming call from \"%@\" (\"%@\")."_s;
const QString reachableKey = u"KDE Connect: %@ is reachable."_s;
const QString unreachableKey = u"KDE Connect: %@ is no longer reachable."_s;
const QString noBusKey = u"No session bus: KDE Connect is not followed; switch Android phones off in Preferences."_s;
const QString waitingKey
    = u"KDE Connect is not running: install it for calls of a paired Android phone, or switch Android phones off in Preferences."_s;
const QString wentAwayKey = u"KDE Connect went away; waiting for it."_s;

const QString sourceNameText = u"KDE Connect"_s;

// The id in /modules/kdeconnect/devices/<id>/telephony, or empty.
QString deviceOfTelephonyPath(const QString &path)
{
    if (!path.startsWith(devicesPath) || !path.endsWith(telephonySuffix))
        return {};
    // For "/modules/kdeconnect/devices/abc/telephony" the sizes are 41 - 28 - 10 = 3, which leaves
    // "abc". A slash in the rest means a deeper object, not a phone.
    const QString id = path.mid(devicesPath.size(), path.size() - devicesPath.size() - telephonySuffix.size());
    return id.isEmpty() || id.contains(u'/') ? QString() : id;
}

QString comparable(const QString &text)
{
    QString out = text;
    out.removeIf(CallSource::isNumberSeparator);
    return out;
}

} // namespace

KdeConnectSource::KdeConnectSource(QObject *parent)
    : KdeConnectSource(QDBusConnection::sessionBus(), parent)
{
}

KdeConnectSource::KdeConnectSource(const QDBusConnection &sessionBus, QObject *parent)
    : DBusCallSource(sessionBus, service, {noBusKey, waitingKey, wentAwayKey}, parent)
{
    // One single-shot timer serves all rings: armExpiry() sets it for the oldest record and sets
    // it again after each change.
    m_expiryTimer.setSingleShot(true);
    connect(&m_expiryTimer, &QTimer::timeout, this, &KdeConnectSource::expireRings);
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

void KdeConnectSource::setRingLifetime(qint64 ms)
{
    // A timer already running is not set again here; the new lifetime counts from the next call
    // handled or the next timeout.
    m_rings.setLifetime(ms);
}

QList<DBusCallSource::Match> KdeConnectSource::matches()
{
    // Each of the daemon's device signals: ask which phones there are.
    const auto onDevice = [this](const QDBusMessage &) { refresh(); };
    // callReceived is given no path, since the path differs by phone; onCallReceived() reads the
    // phone's id from it.
    return {
        {daemonPath, daemonInterface, u"deviceAdded"_s, {}, onDevice},
        {daemonPath, daemonInterface, u"deviceRemoved"_s, {}, onDevice},
        {daemonPath, daemonInterface, u"deviceVisibilityChanged"_s, {}, onDevice},
        {daemonPath, daemonInterface, u"deviceListChanged"_s, {}, onDevice},
        {QString(), telephonyInterface, u"callReceived"_s, {},
         std::bind_front(&KdeConnectSource::onCallReceived, this)},
    };
}

void KdeConnectSource::serviceFound()
{
    refresh();
}

// Clears what was learned from the daemon. Only with wentAway set are the waiting calls delivered
// and the phones announced as gone; otherwise everything is dropped silently.
void KdeConnectSource::forgetService(bool wentAway)
{
    if (wentAway) {
        // Calls that came from the daemon while their phone's name was still
        // being read are not lost with it: the phone's id names it.
        const QList<PendingCall> pending = std::exchange(m_pending, {});
        // The loop runs on a list already taken out of m_pending, so a slot reached through
        // handleCall() cannot change it meanwhile. The insert keeps a name already known and else
        // stores the id, which handleCall() then looks up.
        for (const PendingCall &call : pending) {
            m_devices.insert(call.device, m_devices.value(call.device, call.device));
            handleCall(call.device, call.event, call.number, call.contactName);
        }
        QStringList names = m_devices.values();
        names.sort();
        for (const QString &name : std::as_const(names))
            Q_EMIT message(UiText::fill(UiText::ui_(unreachableKey), {name}));
    }
    m_devices.clear();
    m_naming.clear();
    m_pending.clear();
    m_rings.clear();
    m_expiryTimer.stop();
    // A reply of an earlier generation returns before it clears this flag. Left set, it would make
    // every later refresh() only note its wish and never ask.
    m_refreshing = false;
    m_refreshAgain = false;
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
    const std::uint64_t generation = this->generation();
    QDBusMessage call = QDBusMessage::createMethodCall(serviceOwner(), daemonPath, daemonInterface, u"devices"_s);
    call << true << true; // onlyReachable, onlyPaired
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (!isCurrent(generation))
            return;
        // Cleared before the reply is judged, so that a failed one does not block later questions.
        // A failure leaves the known phones as they were.
        m_refreshing = false;
        const QDBusPendingReply<QStringList> reply = *w;
        if (!isFromService(reply.reply()))
            return;
        if (!reply.isValid()) {
            SystemLog::write(u"KDE Connect: cannot list the phones: "_s + reply.error().message());
            return;
        }
        onDevices(reply.value());
        setState(State::Connected);
        // However many signals came during the question, one more question covers them: four
        // signals before the first reply make two questions, not four.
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
    // The ids were gathered first because take() changes the table that the loop above walks
    // through.
    for (const QString &id : std::as_const(gone)) {
        const QString name = m_devices.take(id);
        Q_EMIT message(UiText::fill(UiText::ui_(unreachableKey), {name}));
    }
    // A phone no longer listed loses its place here, which makes fetchName() ignore the name when
    // it arrives.
    m_naming.intersect(now);
    // Calls of phones that turned out not to be followed are dropped.
    m_pending.removeIf([&](const PendingCall &call) { return !now.contains(call.device); });
    for (const QString &id : ids) {
        // An id listed twice is followed once, as the first pass has put it in m_naming. Phones
        // still being named count towards the limit too.
        if (!m_devices.contains(id) && !m_naming.contains(id)) {
            if (m_devices.size() + m_naming.size() >= maxDevices) {
                SystemLog::write(u"KDE Connect: more than %1 phones; not following %2"_s.arg(maxDevices).arg(id));
                continue;
            }
            m_naming.insert(id);
            fetchName(id);
        }
    }
}

void KdeConnectSource::fetchName(const QString &id)
{
    const std::uint64_t generation = this->generation();
    QDBusMessage call = QDBusMessage::createMethodCall(serviceOwner(), devicesPath + id, propertiesInterface, u"Get"_s);
    call << deviceInterface << u"name"_s;
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, id](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *w;
        // remove() comes last, so only a reply that counts uses up the entry. If a phone left the
        // list and came back, two requests may be under way; the first reply names it and the
        // second finds nothing to remove.
        if (!isCurrent(generation) || !isFromService(reply.reply()) || !m_naming.remove(id))
            return;
        QString name = reply.isValid() ? reply.value().variant().toString().trimmed() : QString();
        if (name.isEmpty())
            name = id;
        m_devices.insert(id, name);
        Q_EMIT message(UiText::fill(UiText::ui_(reachableKey), {name}));
        // Calls that came while the name was read, in their order.
        QList<PendingCall> waiting;
        // The calls are taken out before any is handled, as handleCall() emits signals whose slots
        // may change m_pending or the generation; hence also the check before each call.
        m_pending.removeIf([&](const PendingCall &call) {
            if (call.device != id)
                return false;
            waiting << call;
            return true;
        });
        for (const PendingCall &call : std::as_const(waiting)) {
            if (!isCurrent(generation))
                return;
            handleCall(call.device, call.event, call.number, call.contactName);
        }
    });
}

void KdeConnectSource::onCallReceived(const QDBusMessage &message)
{
    // Three strings are certain after this check, so the at() calls below stay within the list.
    if (message.signature() != u"sss"_s)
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
    // If the name is already being read, its reply delivers the call; otherwise the list must be
    // asked for first.
    if (!m_naming.contains(device))
        refresh();
}

void KdeConnectSource::handleCall(const QString &device, const QString &event, const QString &number,
                                  const QString &contactName)
{
    const qint64 now = Clock::monotonicMs();
    // Old rings end before the event is looked at. With the default lifetime, a ring at 10000 ms
    // and a missed call at 50000 ms are one call; at 130000 ms the ring has lasted its 120000 ms
    // and ends as unknown, and the missed call is reported separately.
    endExpiredRings(now);
    QString id;
    QStringList replaced;
    if (event == ringingEvent) {
        id = u"kdeconnect-"_s + QString::number(++m_nextCall);
        // The record is kept under the number as the daemon wrote it, separators included, so a
        // missedCall must carry the same text to match.
        replaced = m_rings.ring(device, number, now, id);
    } else if (const std::optional<QString> rung = m_rings.missed(device, number, now)) {
        Q_EMIT ended(*rung, CallModel::Outcome::Missed);
        armExpiry(now);
        return;
    }
    armExpiry(now);
    for (const QString &before : std::as_const(replaced))
        Q_EMIT ended(before, CallModel::Outcome::Unknown);

    // The daemon gives the number again as the name of a caller not among
    // the phone's contacts.
    const QString name = comparable(contactName) == comparable(number) ? QString() : contactName;
    // The id is still empty only for a missed call that found no ring.
    const bool alone = id.isEmpty();
    if (alone)
        id = u"kdeconnect-"_s + QString::number(++m_nextCall);
    Q_EMIT incoming(id, withoutSeparators(number), name, m_devices.value(device));
    // A missed call seen without its ring (the phone was out of reach): rung
    // and missed at once.
    if (alone)
        Q_EMIT ended(id, CallModel::Outcome::Missed);
}

void KdeConnectSource::endExpiredRings(qint64 now)
{
    // expire() has removed the records before the first signal goes out, so no ring is ended
    // twice.
    for (const QString &id : m_rings.expire(now))
        Q_EMIT ended(id, CallModel::Outcome::Unknown);
}

void KdeConnectSource::armExpiry(qint64 now)
{
    // An expiry already past gives 0, and the upper bound keeps the value within int. Firing early
    // does no harm, since expireRings() arms the timer again: a lifetime of 600000 ms is waited
    // out as 240000, 240000 and 120000.
    if (const std::optional<qint64> expiry = m_rings.nextExpiry())
        m_expiryTimer.start(int(std::clamp<qint64>(*expiry - now, 0, KdeConnectRings::defaultLifetimeMs * 2)));
    else
        m_expiryTimer.stop();
}

void KdeConnectSource::expireRings()
{
    // Both steps share one reading of the clock, so a record the first step leaves is not yet due
    // in the second.
    const qint64 now = Clock::monotonicMs();
    endExpiredRings(now);
    armExpiry(now);
}
