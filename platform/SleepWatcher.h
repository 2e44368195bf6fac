// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

class QDBusMessage;

// The system's sleep and wake: logind's PrepareForSleep(b) of
// org.freedesktop.login1.Manager on the system bus, taken only from the owner
// of org.freedesktop.login1. Without a system bus nothing is followed and one
// line goes to the system log.
class SleepWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SleepWatcher(QObject *parent = nullptr);
    // For tests: a bus standing in for the system bus.
    explicit SleepWatcher(const QDBusConnection &systemBus, QObject *parent = nullptr);

    // True when the signal is being followed.
    bool isWatching() const { return m_watching; }

Q_SIGNALS:
    void systemWillSleep();
    void systemDidWake();

private Q_SLOTS:
    void onPrepareForSleep(bool start, const QDBusMessage &message);

private:
    void watch();
    QString owner();

    QDBusConnection m_bus;
    QString m_owner;
    bool m_watching = false;
};
