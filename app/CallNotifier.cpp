// SPDX-License-Identifier: MIT
#include "CallNotifier.h"

#include "AppController.h"
#include "DesktopNotifications.h"
#include "DesktopSettings.h"
#include "KVE_MinuteSecondFormatter.h"
#include "KVE_UserDefaults.h"
#include "UiText.h"
#include "UnknownCaller.h"

using namespace Qt::StringLiterals;

namespace {

const QString incomingSummaryKey = u"Incoming call"_s;
const QString endedSummaryKey = u"Call ended"_s;
const QString endedBodyKey = u"Call with %@ ended after %@"_s;
const QString missedSummaryKey = u"Missed call"_s;
const QString missedBodyKey = u"Missed call from %@"_s;

bool notifyCalls()
{
    return KVE_UserDefaults::readBoolDefault(QString::fromUtf16(DesktopSettings::notifyCallsKey));
}

} // namespace

CallNotifier::CallNotifier(AppController *controller, DesktopNotifications *notifications, QObject *parent)
    : QObject(parent)
    , m_notifications(notifications)
{
    connect(controller, &AppController::callDetected, this,
        [this](const QString &identifier, const QString &number, const QString &name, const QString &) {
            callDetected(identifier, number, name);
        });
    connect(controller, &AppController::callEnded, this, &CallNotifier::callEnded);
    connect(controller, &AppController::callMissed, this, &CallNotifier::callMissed);
}

QString CallNotifier::callerText(const QString &number, const QString &name)
{
    if (UnknownCaller::isUnknown(name) || name == number)
        return UnknownCaller::isUnknown(number) ? UnknownCaller::text() : number;
    if (UnknownCaller::isUnknown(number))
        return name;
    return name + u" ("_s + number + u')';
}

QString CallNotifier::callerName(const QString &number, const QString &name)
{
    if (!UnknownCaller::isUnknown(name))
        return name;
    return UnknownCaller::isUnknown(number) ? UnknownCaller::text() : number;
}

void CallNotifier::callDetected(const QString &identifier, const QString &number, const QString &name)
{
    if (!notifyCalls())
        return;
    if (!m_callers.contains(identifier)) {
        if (m_order.size() == maxTrackedCalls) {
            const QString oldest = m_order.takeFirst();
            m_callers.remove(oldest);
            m_notifications->release(oldest);
        }
        m_order.append(identifier);
    }
    m_callers.insert(identifier, callerName(number, name));
    m_notifications->show(
        identifier, { UiText::ui_(incomingSummaryKey), callerText(number, name), u"call.incoming"_s });
}

std::optional<QString> CallNotifier::takeCaller(const QString &identifier)
{
    const auto it = m_callers.constFind(identifier);
    if (it == m_callers.cend())
        return std::nullopt;
    const QString caller = *it;
    m_callers.erase(it);
    m_order.removeOne(identifier);
    return caller;
}

void CallNotifier::callEnded(const QString &identifier, qint64 duration)
{
    const std::optional<QString> caller = takeCaller(identifier);
    if (!caller)
        return;
    if (notifyCalls()) {
        const QString body = UiText::fill(
            UiText::ui_(endedBodyKey), { *caller, KVE_MinuteSecondFormatter::stringForSeconds(duration) });
        m_notifications->show(identifier, { UiText::ui_(endedSummaryKey), body, u"call.ended"_s });
    }
    m_notifications->release(identifier);
}

void CallNotifier::callMissed(const QString &identifier)
{
    const std::optional<QString> caller = takeCaller(identifier);
    if (!caller)
        return;
    if (notifyCalls()) {
        // Stays until dismissed: the user was not there to see it ring.
        m_notifications->show(identifier,
            { UiText::ui_(missedSummaryKey), UiText::fill(UiText::ui_(missedBodyKey), { *caller }),
                u"call.unanswered"_s, 0 });
    }
    m_notifications->release(identifier);
}
