// SPDX-License-Identifier: MIT
#pragma once

#include "StandInPlayer.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QMap>

#include <memory>

// A stand-in for ModemManager: owns org.freedesktop.ModemManager1 on the bus
// it is given (a private one; see main.cpp) and serves what the monitor
// reads, as ModemManager 1.20 does: the object manager on
// /org/freedesktop/ModemManager1 (GetManagedObjects, InterfacesAdded,
// InterfacesRemoved), modems with the Modem and Modem.Voice interfaces
// (ListCalls, CallAdded, CallDeleted, Calls), calls with the Call interface
// (State, Direction, Number, StateChanged), org.freedesktop.DBus.Properties
// with PropertiesChanged, and Introspect from ModemManager's own interface
// files. Calls can be answered and hung up with Accept and Hangup.
class ModemSimulator : public StandInPlayer
{
    Q_OBJECT

public:
    static Names names();

    ModemSimulator(const QList<StandInScenario> &scenarios, const Options &options, QObject *parent = nullptr);
    ~ModemSimulator() override;

private:
    friend class ModemManagerObjects;

    struct Modem
    {
        QString label;
        QString model;
        QString path; // empty while ModemManager is away
        bool listed = false;
    };
    struct Call
    {
        QString label;
        QString modem; // its modem's label
        QString path;
        int state = 0;
        int direction = 1;
        QString number;
        bool read = false; // a client has read its properties
        // After a plain RING: the number and the scenario time of the
        // first poll, which brings it; -1: none to come.
        QString polledNumber {};
        qint64 pollAt = -1;
    };

    bool appear() override;
    void disappear() override;
    bool isAttached() const override;
    bool runStep(const StandInStep &step) override;
    std::optional<qint64> nextMoment() const override;
    void timeReached() override;

    void exportModem(Modem &modem, bool announce);
    void addCall(const QString &label, const QString &modemLabel, int direction, int state, const QString &number);
    void setState(Call &call, int state, uint reason);
    void setNumber(Call &call, const QString &number);
    void deleteCall(const QString &label);
    void emitPropertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed);
    void sendSignal(const QString &path, const QString &interface, const QString &member, const QVariantList &arguments);
    QDBusConnection bus() const;

    // What the object tree answers (ModemManagerObjects forwards here).
    bool handleMessage(const QDBusMessage &message);
    QString introspect(const QString &path) const;
    QVariantMap properties(const QString &path, const QString &interface, bool *known) const;
    QMap<QString, QVariantMap> interfacesOf(const Modem &modem) const;
    Modem *modemAt(const QString &path);
    Call *callAt(const QString &path);

    bool m_managedObjectsRead = false;
    int m_connectionCount = 0;
    QString m_connectionName;
    int m_nextModem = 0;
    int m_nextCall = 1;
    QList<Modem> m_modems;
    QList<Call> m_calls;
    // The state the next read of a call's properties is overtaken by; -1: none.
    int m_overtakeState = -1;
    std::unique_ptr<QDBusVirtualObject> m_objects;
};
