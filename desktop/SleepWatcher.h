// SPDX-License-Identifier: MIT
#pragma once

#include "DBusServiceOwner.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QDBusPendingCallWatcher;

// The system's sleep and wake: logind's PrepareForSleep(b) of
// org.freedesktop.login1.Manager on the system bus, taken only from the owner
// of org.freedesktop.login1 (followed by DBusServiceOwner; signals that come
// before it is known wait for it). Without a system bus nothing is followed
// and one line goes to the system log.
//
// While a delay is wanted (the app wants it while monitoring), the watcher
// holds a logind "delay" inhibitor for sleep: logind then waits (up to its
// InhibitDelayMaxSec) until the inhibitor is released, so the monitor
// detaches, and logs it, before the system sleeps. On PrepareForSleep(true)
// systemWillSleep() is emitted first; the inhibitor is released afterwards,
// from the event loop, so that what its handling queued (the log entry) comes
// first. After the wake it is taken again while still wanted. Nothing here
// waits for the system bus.
class SleepWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SleepWatcher(QObject *parent = nullptr);
    // For tests: a bus standing in for the system bus.
    explicit SleepWatcher(const QDBusConnection &systemBus, QObject *parent = nullptr);
    ~SleepWatcher() override;

    // True when the signal is being followed.
    bool isWatching() const { return m_watching; }
    // Whether sleep should wait for the monitor; the inhibitor follows.
    void setDelayWanted(bool wanted);
    // An inhibitor is held now.
    bool holdsInhibitor() const { return m_inhibitor >= 0; }

Q_SIGNALS:
    void systemWillSleep();
    void systemDidWake();
    // The inhibitor was taken, or let go (for tests and diagnostics).
    void inhibitorChanged(bool held);

private Q_SLOTS:
    void onPrepareForSleep(bool start, const QDBusMessage &message);

private:
    void watch();
    void judgeEarly();
    void handlePrepareForSleep(bool start);
    void takeInhibitor();
    void releaseInhibitor();
    void scheduleRelease();
    void logOnce(const QString &text);

    QDBusConnection m_bus;
    DBusServiceOwner m_login1;
    bool m_watching = false;
    // Signals that came before the owner was known, judged once it is.
    struct Early
    {
        bool start;
        QDBusMessage message;
    };
    std::vector<Early> m_early;

    bool m_delayWanted = false;
    // Between PrepareForSleep(true) and (false): no inhibitor is taken.
    bool m_preparingForSleep = false;
    int m_inhibitor = -1;
    QPointer<QDBusPendingCallWatcher> m_inhibitCall;
    bool m_releaseScheduled = false;
    QString m_lastLogged;
};
