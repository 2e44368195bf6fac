// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>

class KdeConnectSimulator;

// The objects of the stand-in daemon, exported by Qt with the names, types
// and signatures kdeconnectd 22.12 introspects (docs/call-sources.md); only
// what a client of the telephony plugin reads is served with content.

// /modules/kdeconnect
class KdeConnectDaemonObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.daemon")
    Q_PROPERTY(bool isDiscoveringDevices READ isDiscoveringDevices)
    Q_PROPERTY(QStringList pairingRequests READ pairingRequests)

public:
    // The simulator owns this object and passes itself in, so the plain pointer stays valid for as
    // long as the object lives.
    explicit KdeConnectDaemonObject(KdeConnectSimulator *simulator);
    bool isDiscoveringDevices() const { return false; }
    QStringList pairingRequests() const { return {}; }

public Q_SLOTS:
    Q_SCRIPTABLE QStringList devices(bool onlyReachable, bool onlyPaired) const;
    // The shorter forms ask for no filtering by what they leave out: devices(true) lists reachable
    // phones, paired or not.
    Q_SCRIPTABLE QStringList devices(bool onlyReachable) const { return devices(onlyReachable, false); }
    Q_SCRIPTABLE QStringList devices() const { return devices(false, false); }
    Q_SCRIPTABLE QString announcedName() const;
    Q_SCRIPTABLE QString selfId() const;

Q_SIGNALS:
    Q_SCRIPTABLE void deviceAdded(const QString &id);
    Q_SCRIPTABLE void deviceRemoved(const QString &id);
    // isVisible carries the reachability of the phone, also when it is the pairing that changed.
    Q_SCRIPTABLE void deviceVisibilityChanged(const QString &id, bool isVisible);
    Q_SCRIPTABLE void deviceListChanged();
    Q_SCRIPTABLE void pairingRequestsChanged();

private:
    KdeConnectSimulator *m_simulator;
};

// /modules/kdeconnect/devices/<id>
class KdeConnectDeviceObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.device")
    Q_PROPERTY(QString type READ type)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString iconName READ iconName)
    Q_PROPERTY(QString statusIconName READ iconName)
    Q_PROPERTY(bool isReachable READ isReachable)
    Q_PROPERTY(bool isTrusted READ isTrusted)
    Q_PROPERTY(QStringList supportedPlugins READ supportedPlugins)
    Q_PROPERTY(bool hasPairingRequests READ hasPairingRequests)

public:
    // A phone starts reachable and paired. The simulator clears trusted for a stranger before it
    // exports the object.
    KdeConnectDeviceObject(const QString &name, QObject *parent = nullptr)
        : QObject(parent)
        , m_name(name)
    { }
    QString type() const { return QStringLiteral("phone"); }
    QString name() const { return m_name; }
    QString iconName() const { return QStringLiteral("smartphone"); }
    bool isReachable() const { return reachable; }
    bool isTrusted() const { return trusted; }
    QStringList supportedPlugins() const { return {QStringLiteral("kdeconnect_telephony")}; }
    bool hasPairingRequests() const { return false; }

    // Setting these flags emits nothing. Whoever changes one must also bring the telephony object
    // up to date and emit the matching signals, as the simulator's runStep does.
    bool reachable = true;
    bool trusted = true;

Q_SIGNALS:
    Q_SCRIPTABLE void reachableChanged(bool reachable);
    Q_SCRIPTABLE void trustedChanged(bool trusted);
    Q_SCRIPTABLE void pluginsChanged();
    Q_SCRIPTABLE void nameChanged(const QString &name);

private:
    QString m_name;
};

// /modules/kdeconnect/devices/<id>/telephony
class KdeConnectTelephonyObject : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kdeconnect.device.telephony")

public:
    using QObject::QObject;

Q_SIGNALS:
    // Declared so that introspection shows it; the simulator sends the signal as a message built
    // by hand. event is "callReceived" or "missedCall".
    Q_SCRIPTABLE void callReceived(const QString &event, const QString &number, const QString &contactName);
};
