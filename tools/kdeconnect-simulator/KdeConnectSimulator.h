// SPDX-License-Identifier: MIT
#pragma once

#include "KdeConnectScenario.h"

#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>

class KdeConnectDaemonObject;
class KdeConnectDeviceObject;
class KdeConnectTelephonyObject;

// A stand-in for KDE Connect's daemon: owns org.kde.kdeconnect on a session
// bus of the caller's and plays scenarios of phones and their calls, with
// the objects, interfaces and signals kdeconnectd 22.12 shows there.
class KdeConnectSimulator : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString busAddress;
        double scale = -1; // < 0: as the scenarios say
        int attachTimeoutMs = 20000;
        bool hold = false;
        bool quiet = false;
        QString stampFile; // empty: no stamps
    };

    KdeConnectSimulator(const QList<KdeConnectScenario> &scenarios, const Options &options, QObject *parent = nullptr);
    ~KdeConnectSimulator() override;
    bool start();

    // For the daemon object.
    QStringList deviceIds(bool onlyReachable, bool onlyPaired);

Q_SIGNALS:
    void finished(int exitCode);

private:
    struct Phone
    {
        QString id;
        KdeConnectDeviceObject *device = nullptr;
        KdeConnectTelephonyObject *telephony = nullptr;
    };

    bool appear();
    void disappear();
    void runSteps();
    bool runStep(const KdeConnectStep &step);
    void fail(const KdeConnectStep &step, const QString &why);
    void note(const QString &text);
    void exportPhone(Phone &phone);
    void updateTelephony(Phone &phone);
    Phone *phone(const QString &id);
    QString connectionName() const;

    QList<KdeConnectScenario> m_scenarios;
    Options m_options;
    double m_scale = 1;
    qsizetype m_scenarioIndex = 0;
    qsizetype m_stepIndex = 0;
    bool m_present = false;
    bool m_listed = false;
    bool m_waitingForAttach = false;
    int m_connectionCount = 0;
    void stamp(const QString &number);

    std::FILE *m_stamps = nullptr;
    QTimer m_stepTimer;
    QTimer m_attachTimer;
    std::unique_ptr<KdeConnectDaemonObject> m_daemon;
    QList<Phone> m_phones;
};
