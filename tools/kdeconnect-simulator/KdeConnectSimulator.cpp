// SPDX-License-Identifier: MIT
#include "KdeConnectSimulator.h"

#include "KdeConnectObjects.h"
#include "KdeConnectScenario.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// Plays scenario steps as a daemon with phones on a D-Bus bus. appear() opens a connection,
// exports the objects and takes the service names; runStep() then changes the phones and sends the
// signals a client would see; disappear() leaves the bus again. The phones live in m_phones and
// outlast a connection, so each new appearance exports them afresh. The current connection is not
// stored but looked up by name, and that name changes with every appearance.
const QString service = u"org.kde.kdeconnect"_s;
const QString daemonService = u"org.kde.kdeconnect.daemon"_s;
const QString daemonPath = u"/modules/kdeconnect"_s;
// Ends in a slash, so that a phone's id can be appended directly.
const QString devicesPath = u"/modules/kdeconnect/devices/"_s;
constexpr auto exported = QDBusConnection::ExportScriptableContents | QDBusConnection::ExportAllProperties;
} // namespace

KdeConnectDaemonObject::KdeConnectDaemonObject(KdeConnectSimulator *simulator)
    : m_simulator(simulator)
{
}

QStringList KdeConnectDaemonObject::devices(bool onlyReachable, bool onlyPaired) const
{
    return m_simulator->deviceIds(onlyReachable, onlyPaired);
}

QString KdeConnectDaemonObject::announcedName() const
{
    return u"corvane-test-desktop"_s;
}

QString KdeConnectDaemonObject::selfId() const
{
    return u"c0ffee00c0ffee00c0ffee00c0ffee00"_s;
}

StandInPlayer::Names KdeConnectSimulator::names()
{
    return { u"kdeconnect-simulator"_s, u"the daemon"_s, u"no client read the list of phones in time"_s };
}

KdeConnectSimulator::KdeConnectSimulator(const QList<StandInScenario> &scenarios, const Options &options,
                                         QObject *parent)
    : StandInPlayer(names(), scenarios, options, parent)
    , m_daemon(std::make_unique<KdeConnectDaemonObject>(this))
{
}

KdeConnectSimulator::~KdeConnectSimulator()
{
    // The objects must be off the bus before they are deleted. m_daemon is freed only after this
    // body has run.
    if (isPresent())
        disappear();
    for (Phone &phone : m_phones) {
        delete phone.telephony;
        delete phone.device;
    }
}

// With a count of 3 the name is "kdeconnect-simulator-3". A fresh name for each appearance gives a
// new connection rather than one Qt still knows under the old name.
QString KdeConnectSimulator::connectionName() const
{
    return u"kdeconnect-simulator-"_s + QString::number(m_connectionCount);
}

QStringList KdeConnectSimulator::deviceIds(bool onlyReachable, bool onlyPaired)
{
    m_listed = true;
    clientActed();
    QStringList ids;
    for (const Phone &phone : std::as_const(m_phones)) {
        if ((!onlyReachable || phone.device->reachable) && (!onlyPaired || phone.device->trusted))
            ids << phone.id;
    }
    return ids;
}

bool KdeConnectSimulator::appear()
{
    // Counted before connecting, because connectionName() is built from the count.
    ++m_connectionCount;
    QDBusConnection bus = QDBusConnection::connectToBus(options().busAddress, connectionName());
    if (!bus.isConnected()) {
        std::fprintf(stderr, "kdeconnect-simulator: cannot connect to %s\n", qPrintable(options().busAddress));
        return false;
    }
    if (!bus.registerObject(daemonPath, m_daemon.get(), exported)) {
        std::fprintf(stderr, "kdeconnect-simulator: cannot serve %s\n", qPrintable(daemonPath));
        return false;
    }
    // Phones from an earlier appearance are exported before the names are taken, so a client that
    // sees the service arrive finds all objects in place.
    for (Phone &phone : m_phones)
        exportPhone(phone);
    for (const QString &name : {service, daemonService}) {
        // If another process owns the name, this fails at once instead of waiting in line, and no
        // later process can take the name over.
        const auto reply = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                                            QDBusConnectionInterface::DontAllowReplacement);
        // A valid reply can still say that the name was not granted, so both are checked.
        if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
            std::fprintf(stderr, "kdeconnect-simulator: cannot own %s\n", qPrintable(name));
            return false;
        }
    }
    // A list read before this appearance does not count for the new one.
    m_listed = false;
    note(u"owns "_s + service + u" as "_s + bus.baseService());
    return true;
}

void KdeConnectSimulator::disappear()
{
    QDBusConnection bus(connectionName());
    bus.interface()->isServiceRegistered(service); // everything sent has gone out
    // Unregistering the tree takes the phones and their telephony objects off the bus too; the
    // objects themselves stay alive.
    bus.unregisterObject(daemonPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(connectionName());
    note(u"left the bus"_s);
}

void KdeConnectSimulator::exportPhone(Phone &phone)
{
    QDBusConnection bus(connectionName());
    bus.registerObject(devicesPath + phone.id, phone.device, exported);
    updateTelephony(phone);
}

void KdeConnectSimulator::updateTelephony(Phone &phone)
{
    // The plugin's object is there while the phone is reachable and paired.
    QDBusConnection bus(connectionName());
    const QString path = devicesPath + phone.id + u"/telephony"_s;
    const bool wanted = phone.device->reachable && phone.device->trusted;
    if (wanted && !phone.telephony) {
        phone.telephony = new KdeConnectTelephonyObject;
    } else if (!wanted && phone.telephony) {
        // The object leaves the bus before it is deleted.
        bus.unregisterObject(path);
        delete phone.telephony;
        phone.telephony = nullptr;
    }
    // Covers both a newly made object and one kept from an earlier appearance, which the new
    // connection does not know yet.
    if (phone.telephony && bus.objectRegisteredAt(path) != phone.telephony)
        bus.registerObject(path, phone.telephony, exported);
}

// The pointer leads into m_phones and is valid only until a phone is added or removed.
KdeConnectSimulator::Phone *KdeConnectSimulator::phone(const QString &id)
{
    for (Phone &phone : m_phones) {
        if (phone.id == id)
            return &phone;
    }
    return nullptr;
}

bool KdeConnectSimulator::runStep(const StandInStep &step)
{
    using Kind = KdeConnectStep;
    const QStringList &w = step.words;
    const auto kind = Kind(step.kind);
    if (kind == Kind::Phone || kind == Kind::Stranger) {
        static const QRegularExpression idPattern(u"^[A-Za-z0-9_]+$"_s);
        if (phone(w.at(0)) || !idPattern.match(w.at(0)).hasMatch()) {
            fail(u"phone "_s + w.at(0) + u" exists, or is not an id of letters, digits and _"_s);
            return false;
        }
        m_phones.append(Phone{w.at(0), new KdeConnectDeviceObject(w.mid(1).join(u' ')), nullptr});
        Phone &added = m_phones.last();
        added.device->trusted = kind == Kind::Phone;
        exportPhone(added);
        Q_EMIT m_daemon->deviceAdded(added.id);
        if (added.device->trusted)
            Q_EMIT m_daemon->deviceVisibilityChanged(added.id, true);
        Q_EMIT m_daemon->deviceListChanged();
        note(u"phone "_s + added.id + (added.device->trusted ? u" (paired)"_s : u" (not paired)"_s));
        return true;
    }
    Phone *target = phone(w.at(0));
    if (!target) {
        fail(u"no phone "_s + w.at(0));
        return false;
    }
    KdeConnectDeviceObject *device = target->device;
    switch (kind) {
    case Kind::Pair:
    case Kind::Unpair:
        device->trusted = kind == Kind::Pair;
        updateTelephony(*target);
        Q_EMIT device->trustedChanged(device->trusted);
        Q_EMIT m_daemon->deviceVisibilityChanged(target->id, device->reachable);
        Q_EMIT m_daemon->deviceListChanged();
        note(u"phone "_s + target->id + (device->trusted ? u" paired"_s : u" unpaired"_s));
        return true;
    case Kind::Reachable:
    case Kind::Unreachable:
        device->reachable = kind == Kind::Reachable;
        updateTelephony(*target);
        Q_EMIT device->reachableChanged(device->reachable);
        Q_EMIT m_daemon->deviceVisibilityChanged(target->id, device->reachable);
        Q_EMIT m_daemon->deviceListChanged();
        note(u"phone "_s + target->id + (device->reachable ? u" reachable"_s : u" unreachable"_s));
        return true;
    case Kind::Forget: {
        QDBusConnection(connectionName()).unregisterObject(devicesPath + target->id, QDBusConnection::UnregisterTree);
        const QString id = target->id;
        delete target->telephony;
        delete target->device;
        m_phones.removeIf([&](const Phone &p) { return p.id == id; });
        Q_EMIT m_daemon->deviceRemoved(id);
        Q_EMIT m_daemon->deviceListChanged();
        note(u"phone "_s + id + u" forgotten"_s);
        return true;
    }
    case Kind::Ring:
    case Kind::Missed:
    case Kind::Spoof: {
        const QString number = w.at(1) == u"-"_s ? QString() : w.at(1);
        // The daemon passes the number as the name of a caller not in the
        // phone's contacts.
        const QString name = w.size() > 2 ? w.mid(2).join(u' ') : number;
        const QString event = kind == Kind::Missed ? u"missedCall"_s : u"callReceived"_s;
        // Sent as a message of its own, so that the stamp is taken right
        // before it goes out (the exported object declares the signal).
        QDBusMessage signal = QDBusMessage::createSignal(devicesPath + target->id + u"/telephony"_s,
                                                         u"org.kde.kdeconnect.device.telephony"_s, u"callReceived"_s);
        signal << event << number << name;
        if (kind == Kind::Spoof) {
            QDBusConnection spoofer =
                QDBusConnection::connectToBus(options().busAddress, u"kdeconnect-simulator-spoof"_s);
            spoofer.send(signal);
            spoofer.interface()->isServiceRegistered(service);
            note(u"spoofed callReceived of "_s + target->id + u" from "_s + spoofer.baseService());
            QDBusConnection::disconnectFromBus(spoofer.name());
            return true;
        }
        if (!target->telephony) {
            fail(u"phone "_s + target->id + u" is not reachable and paired"_s);
            return false;
        }
        stamp(number);
        QDBusConnection(connectionName()).send(signal);
        note(u"phone "_s + target->id + u": "_s + event + u' ' + (number.isEmpty() ? u"-"_s : number));
        return true;
    }
    default:
        return true;
    }
}
