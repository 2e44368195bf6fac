// SPDX-License-Identifier: MIT
#pragma once

#include "StandInPlayer.h"

#include <memory>

class KdeConnectDaemonObject;
class KdeConnectDeviceObject;
class KdeConnectTelephonyObject;

// A stand-in for KDE Connect's daemon: owns org.kde.kdeconnect on a session
// bus of the caller's and plays scenarios of phones and their calls, with
// the objects, interfaces and signals kdeconnectd 22.12 shows there.
class KdeConnectSimulator : public StandInPlayer
{
    Q_OBJECT

public:
    static Names names();

    KdeConnectSimulator(const QList<StandInScenario> &scenarios, const Options &options, QObject *parent = nullptr);
    ~KdeConnectSimulator() override;

    // For the daemon object.
    QStringList deviceIds(bool onlyReachable, bool onlyPaired);

private:
    struct Phone
    {
        QString id;
        KdeConnectDeviceObject *device = nullptr;
        KdeConnectTelephonyObject *telephony = nullptr;
    };

    bool appear() override;
    void disappear() override;
    bool isAttached() const override { return isPresent() && m_listed; }
    bool runStep(const StandInStep &step) override;
    void exportPhone(Phone &phone);
    void updateTelephony(Phone &phone);
    Phone *phone(const QString &id);
    QString connectionName() const;

    bool m_listed = false;
    int m_connectionCount = 0;
    std::unique_ptr<KdeConnectDaemonObject> m_daemon;
    QList<Phone> m_phones;
};
