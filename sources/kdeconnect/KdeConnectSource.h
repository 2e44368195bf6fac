// SPDX-License-Identifier: MIT
#pragma once

#include "DBusCallSource.h"
#include "KdeConnectRings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstdint>

class QDBusMessage;

// Android phones through KDE Connect's daemon on the session bus
// (docs/call-sources.md has its interfaces as introspected). The phones
// followed are those the daemon lists as reachable and paired, refreshed at
// each of its device signals; each phone's telephony plugin says
// callReceived(event, number, contactName). A "callReceived" event is a ring,
// reported with the phone's name as the device; a "missedCall" after the
// ring of the same phone and number (within 120 s) ends that call as missed,
// one seen alone is a call rung and missed at once. KDE Connect tells of no
// answer: a call it does not call missed within 120 s ends as unknown.
// Examples, as the daemon sends them:
//   callReceived("callReceived", "+15555550100", "Ann Lee")
//   callReceived("missedCall", "+15555550100", "+15555550100")
//
// Signals and replies are taken only from the current owner of
// org.kde.kdeconnect (DBusCallSource).
class KdeConnectSource : public DBusCallSource
{
    Q_OBJECT

public:
    // Calls of a phone not yet known to be paired wait at most this many.
    static constexpr int maxPending = 100;
    static constexpr int maxDevices = 256;

    // On the session bus.
    explicit KdeConnectSource(QObject *parent = nullptr);
    // For tests: another bus.
    explicit KdeConnectSource(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    QString sourceName() const override;
    QString detectedFormat() const override;

    // The followed phones' names, in no order.
    QStringList deviceNames() const;
    // For tests: the time a ring is remembered.
    void setRingLifetime(qint64 ms);
    qsizetype ringRecordCount() const { return m_rings.size(); }

private:
    struct PendingCall
    {
        QString device, event, number, contactName;
    };

    QList<Match> matches() override;
    void serviceFound() override;
    void forgetService(bool wentAway) override;

    void onCallReceived(const QDBusMessage &message);
    void refresh();
    void onDevices(const QStringList &ids);
    void fetchName(const QString &id);
    void handleCall(const QString &device, const QString &event, const QString &number, const QString &contactName);
    void expireRings();
    void endExpiredRings(qint64 now);
    void armExpiry(qint64 now);

    bool m_refreshing = false;
    bool m_refreshAgain = false;

    QHash<QString, QString> m_devices; // followed phone id -> name
    QSet<QString> m_naming;             // paired and reachable, name being read
    QList<PendingCall> m_pending;       // calls of phones not yet followed
    KdeConnectRings m_rings;
    QTimer m_expiryTimer;
    std::uint64_t m_nextCall = 0;
};
