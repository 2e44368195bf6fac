// SPDX-License-Identifier: MIT
#pragma once

#include "CallBack.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

class AppController;
struct CallEntry;
class DesktopNotifications;

// Turns the controller's call signals into desktop notifications: "Incoming
// call" with the caller, replaced by the end of the call with its duration,
// or by the miss, which says when it rang and stays until dismissed; a
// second missed call from the same caller replaces the first ("2 missed calls
// from Carol Jones, last at 10:47"). A call that ends otherwise (refused,
// busy, cancelled, failed, its source gone) takes its notification away.
// A click on a notification asks for its call to be shown (callActivated);
// a missed call's offers Call Back when the desktop has a handler for the
// caller's number (CallBackHandlers).
//
// Shown while the setting notifyCalls is on. Keeps only the caller of each
// call it notified, until the call ends or is missed, and never more than
// maxTrackedCalls of them; the same for the callers with a missed-call
// notification on screen.
class CallNotifier : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype maxTrackedCalls = 32;
    // The action keys of the notifications.
    static constexpr char16_t showAction[] = u"default";
    static constexpr char16_t callBackAction[] = u"call-back";

    // Neither is owned; both must outlive the notifier.
    CallNotifier(AppController *controller, DesktopNotifications *notifications, QObject *parent = nullptr);

    // "Ann Lee (+1 555-555-0100)"; only one of the two when the other is the
    // "Unknown" placeholder, empty or the same text.
    static QString callerText(const QString &number, const QString &name);
    // The name, or the number when the name says nothing more.
    static QString callerName(const QString &number, const QString &name);

    qsizetype trackedCalls() const { return m_calls.size(); }
    // Callers whose missed-call notification is on screen.
    qsizetype missedCallers() const { return m_missed.size(); }
    // Whether the desktop can call a number back, asked at the start and
    // after each missed call.
    CallBackHandlers &callBackHandlers() { return m_handlers; }

Q_SIGNALS:
    // The user clicked the notification of the call identifier (of the last
    // missed one, for missed calls): show it.
    void callActivated(const QString &identifier);

private:
    struct Call
    {
        QString caller; // as the notifications name it
        QString number; // the service's, to call back
        QDateTime rang; // local time
    };
    struct Missed
    {
        QString notificationKey; // the first missed call's identifier
        QString latest; // identifier of the last missed call
        QUrl callBack;
        int count = 0;
    };

    void callDetected(const QString &identifier, const QString &number, const QString &name);
    void callEnded(const QString &identifier, qint64 duration);
    void callMissed(const QString &identifier);
    void journalEnded(const CallEntry &call);
    void actionInvoked(const QString &key, const QString &action);
    void notificationClosed(const QString &key);
    // The caller of a tracked call, which is no longer tracked.
    std::optional<Call> takeCall(const QString &identifier);
    // Who a missed call is from, for counting: the number's digits, else the name.
    static QString callerKey(const Call &call);

    AppController *m_controller;
    DesktopNotifications *m_notifications;
    CallBackHandlers m_handlers;
    QHash<QString, Call> m_calls;
    QList<QString> m_order; // oldest first
    QHash<QString, Missed> m_missed; // by callerKey()
    QList<QString> m_missedOrder;
};
