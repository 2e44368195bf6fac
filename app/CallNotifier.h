// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class AppController;
class DesktopNotifications;

// Turns the controller's call signals into desktop notifications: "Incoming
// call" with the caller, replaced by the end of the call with its duration,
// or by the miss (which stays until dismissed). Shown while the setting
// notifyCalls is on. Keeps only the caller of each call it notified, until the
// call ends or is missed, and never more than maxTrackedCalls of them (a call
// that is refused or busy never ends for the controller).
class CallNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxTrackedCalls = 32;

    // Neither is owned; both must outlive the notifier.
    CallNotifier(AppController *controller, DesktopNotifications *notifications, QObject *parent = nullptr);

    // "Ann Lee (+1 555-555-0100)"; only one of the two when the other is the
    // "Unknown" placeholder, empty or the same text.
    static QString callerText(const QString &number, const QString &name);
    // The name, or the number when the name says nothing more.
    static QString callerName(const QString &number, const QString &name);

    qsizetype trackedCalls() const { return m_callers.size(); }

private:
    void callDetected(const QString &identifier, const QString &number, const QString &name);
    void callEnded(const QString &identifier, qint64 duration);
    void callMissed(const QString &identifier);
    // The caller's name of a tracked call, which is no longer tracked.
    std::optional<QString> takeCaller(const QString &identifier);

    DesktopNotifications *m_notifications;
    QHash<QString, QString> m_callers;
    QList<QString> m_order; // oldest first
};
