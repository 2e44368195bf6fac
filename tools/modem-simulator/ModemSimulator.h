// SPDX-License-Identifier: MIT
#pragma once

#include "ModemScenario.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QTimer>

#include <cstdio>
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
class ModemSimulator : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString busAddress;
        double scale = -1;       // < 0: as the scenarios say
        int attachTimeoutMs = 20000;
        bool hold = false;
        bool quiet = false;
        QString stampFile; // empty: no stamps
    };

    ModemSimulator(const QList<ModemScenario> &scenarios, const Options &options, QObject *parent = nullptr);
    ~ModemSimulator() override;

    // Takes the name; false (with a message) when it cannot.
    bool start();

Q_SIGNALS:
    void finished(int exitCode);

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
    };

    bool appear();
    void disappear();
    void runSteps();
    bool runStep(const ModemStep &step);
    void fail(const ModemStep &step, const QString &why);
    void note(const QString &text);
    int scaled(double ms) const;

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
    bool attached() const;

    QList<ModemScenario> m_scenarios;
    Options m_options;
    double m_scale = 1;
    qsizetype m_scenarioIndex = 0;
    qsizetype m_stepIndex = 0;
    bool m_present = false;
    bool m_managedObjectsRead = false;
    int m_connectionCount = 0;
    QString m_connectionName;
    int m_nextModem = 0;
    int m_nextCall = 1;
    QList<Modem> m_modems;
    QList<Call> m_calls;
    void stamp(const QString &number);

    std::FILE *m_stamps = nullptr;
    QTimer m_stepTimer;
    QTimer m_attachTimer;
    bool m_waitingForAttach = false;
    // The state the next read of a call's properties is overtaken by; -1: none.
    int m_overtakeState = -1;
    std::unique_ptr<QDBusVirtualObject> m_objects;
};
