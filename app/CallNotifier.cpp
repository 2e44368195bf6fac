// SPDX-License-Identifier: MIT
#include "CallNotifier.h"

#include "AppController.h"
#include "CallJournal.h"
#include "CallSource.h"
#include "Clock.h"
#include "DesktopNotifications.h"
#include "DesktopSettings.h"
#include "KVE_MinuteSecondFormatter.h"
#include "KVE_UserDefaults.h"
#include "UiText.h"
#include "UnknownCaller.h"

using namespace Qt::StringLiterals;

namespace {

// Follows each call from its ringing signal to its end, with one entry per call in m_calls and one
// per caller with missed calls in m_missed. callDetected() adds the entry and shows a notification
// under the call's identifier. callEnded(), callMissed() and journalEnded() all go through
// takeCall(), so the first of them to take the entry leaves nothing for the others. callMissed()
// then hands the notification over to m_missed, which holds it until it is closed or pushed out by
// newer callers. Each hash has a list beside it that keeps the order of age, and the two must
// change together.
const QString incomingSummaryKey = u"Incoming call"_s;
const QString endedSummaryKey = u"Call ended"_s;
const QString endedBodyKey = u"Call with %@ ended after %@"_s;
const QString missedSummaryKey = u"Missed call"_s;
const QString missedBodyKey = u"Missed call from %@ at %@"_s;
const QString missedAgainSummaryKey = u"Missed calls"_s;
const QString missedAgainBodyKey = u"%@ missed calls from %@, last at %@"_s;
const QString showLabelKey = u"Show"_s;
const QString callBackLabelKey = u"Call Back"_s;

// Read anew at each event, so a switch turned off while a call rings already applies to its end or
// miss.
bool notifyCalls()
{
    return KVE_UserDefaults::readBoolDefault(QString::fromUtf16(DesktopSettings::notifyCallsKey));
}

DesktopNotifications::Action showCall()
{
    return { QString::fromUtf16(CallNotifier::showAction), UiText::ui_(showLabelKey) };
}

} // namespace

CallNotifier::CallNotifier(AppController *controller, DesktopNotifications *notifications, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_notifications(notifications)
{
    connect(controller, &AppController::callDetected, this,
        [this](const QString &identifier, const QString &number, const QString &name, const QString &) {
            callDetected(identifier, number, name);
        });
    connect(controller, &AppController::callEnded, this, &CallNotifier::callEnded);
    connect(controller, &AppController::callMissed, this, &CallNotifier::callMissed);
    connect(&controller->callJournal(), &CallJournal::callEnded, this, &CallNotifier::journalEnded);
    connect(notifications, &DesktopNotifications::actionInvoked, this, &CallNotifier::actionInvoked);
    connect(notifications, &DesktopNotifications::closed, this, &CallNotifier::notificationClosed);
    m_handlers.refresh();
}

// A name equal to the number is treated like no name, so "555-0100" given twice yields "555-0100"
// and not "555-0100 (555-0100)". With neither part known, the result is the placeholder text.
QString CallNotifier::callerText(const QString &number, const QString &name)
{
    if (UnknownCaller::isUnknown(name) || name == number)
        return UnknownCaller::isUnknown(number) ? UnknownCaller::text() : number;
    if (UnknownCaller::isUnknown(number))
        return name;
    return name + u" ("_s + number + u')';
}

// Needs no test for a name equal to the number, as callerText() does: either one would give the
// same text.
QString CallNotifier::callerName(const QString &number, const QString &name)
{
    if (!UnknownCaller::isUnknown(name))
        return name;
    return UnknownCaller::isUnknown(number) ? UnknownCaller::text() : number;
}

// Numbers that differ only in their separators count as one caller. The "name:" prefix keeps names
// apart from digits. Calls with no dialable number and no known name all share the placeholder's
// key, and so are counted together.
QString CallNotifier::callerKey(const Call &call)
{
    const QString digits = CallSource::withoutSeparators(call.number);
    return CallSource::isDialable(digits) ? digits : u"name:"_s + call.caller;
}

void CallNotifier::callDetected(const QString &identifier, const QString &number, const QString &name)
{
    if (!notifyCalls())
        return;
    // A call detected again keeps its place in m_order and pushes nothing out; only its entry is
    // overwritten below, ring time included.
    if (!m_calls.contains(identifier)) {
        // With 32 calls tracked, a 33rd drops the oldest. When that call later ends or is missed,
        // takeCall() finds no entry and nothing is shown for it.
        if (m_order.size() == maxTrackedCalls) {
            const QString oldest = m_order.takeFirst();
            m_calls.remove(oldest);
            m_notifications->release(oldest);
        }
        m_order.append(identifier);
    }
    // Calling back takes the number as the service gave it, not as Corvane
    // got it (prefixes, formats).
    const CallEntry *entry = m_controller->callJournal().openCall(identifier);
    // The journal may have no open entry for the call, or one without a number; the number from
    // the signal then stands in.
    const QString serviceNumber = entry && !entry->number.isEmpty() ? entry->number : number;
    m_calls.insert(identifier, { callerName(number, name), serviceNumber, Clock::currentDateTime() });
    m_notifications->show(identifier,
        { UiText::ui_(incomingSummaryKey), callerText(number, name), u"call.incoming"_s, -1, { showCall() } });
}

std::optional<CallNotifier::Call> CallNotifier::takeCall(const QString &identifier)
{
    const auto it = m_calls.constFind(identifier);
    if (it == m_calls.cend())
        return std::nullopt;
    // Copied before the erase, which invalidates the iterator.
    const Call call = *it;
    m_calls.erase(it);
    m_order.removeOne(identifier);
    return call;
}

void CallNotifier::callEnded(const QString &identifier, qint64 duration)
{
    const std::optional<Call> call = takeCall(identifier);
    if (!call)
        return;
    // The entry is taken before the setting is read, so a call that rang while notifications were
    // on does not stay tracked after they are turned off.
    if (notifyCalls()) {
        const QString body = UiText::fill(
            UiText::ui_(endedBodyKey), { call->caller, KVE_MinuteSecondFormatter::stringForSeconds(duration) });
        m_notifications->show(identifier, { UiText::ui_(endedSummaryKey), body, u"call.ended"_s, -1, { showCall() } });
    }
    m_notifications->release(identifier);
}

void CallNotifier::callMissed(const QString &identifier)
{
    const std::optional<Call> call = takeCall(identifier);
    if (!call)
        return;
    // With notifications off the miss is not counted either: m_missed stays as it was.
    if (!notifyCalls()) {
        m_notifications->release(identifier);
        return;
    }
    const QString key = callerKey(*call);
    auto missed = m_missed.find(key);
    if (missed == m_missed.end()) {
        // Evicts before inserting, and missed is assigned only afterwards, because removing from
        // the hash may invalidate iterators into it.
        if (m_missedOrder.size() == maxTrackedCalls) {
            const Missed oldest = m_missed.take(m_missedOrder.takeFirst());
            m_notifications->release(oldest.notificationKey);
        }
        // The call's own notification turns into the missed call's.
        missed = m_missed.insert(key, { identifier, identifier, QUrl(), 0 });
        m_missedOrder.append(key);
    } else {
        // One notification per caller: this call's goes.
        m_notifications->close(identifier);
        // Moves the caller to the newest end, so that eviction takes the caller whose last miss is
        // furthest back.
        m_missedOrder.removeOne(key);
        m_missedOrder.append(key);
    }
    // Only latest moves on; notificationKey stays that of the first miss, so that show() below
    // reuses the notification on screen.
    missed->latest = identifier;
    missed->callBack = m_handlers.callBackUri(call->number);
    // A new entry starts at 0, so the first miss makes it 1 and gets the single-call text; the
    // second makes it 2 and gets "2 missed calls from ...".
    ++missed->count;

    const QString at = call->rang.toString(u"HH:mm"_s);
    const bool again = missed->count > 1;
    const QString body = again
        ? UiText::fill(UiText::ui_(missedAgainBodyKey), { QString::number(missed->count), call->caller, at })
        : UiText::fill(UiText::ui_(missedBodyKey), { call->caller, at });
    QList<DesktopNotifications::Action> actions { showCall() };
    if (missed->callBack.isValid())
        actions.append({ QString::fromUtf16(callBackAction), UiText::ui_(callBackLabelKey) });
    // Stays until dismissed: the user was not there to see it ring.
    m_notifications->show(missed->notificationKey,
        { UiText::ui_(again ? missedAgainSummaryKey : missedSummaryKey), body, u"call.unanswered"_s, 0, actions });
    // A handler installed meanwhile counts for the next one.
    m_handlers.refresh();
}

// The early return keeps the order of signals from mattering: if this took the entry of an
// answered or missed call first, callEnded() or callMissed() would find none and show nothing.
void CallNotifier::journalEnded(const CallEntry &call)
{
    // Answered and missed calls have their own word (the end script, the
    // miss); any other end takes the ringing notification away.
    if (call.outcome == CallModel::Outcome::Answered || call.outcome == CallModel::Outcome::Missed)
        return;
    if (takeCall(call.identifier))
        m_notifications->close(call.identifier);
}

// m_missed is keyed by caller while an action brings the notification's key, hence the search,
// over 32 entries at the most. When nothing matches, the notification belongs to a single call and
// its key is that call's identifier.
void CallNotifier::actionInvoked(const QString &key, const QString &action)
{
    const Missed *missed = nullptr;
    for (const Missed &candidate : std::as_const(m_missed)) {
        if (candidate.notificationKey == key)
            missed = &candidate;
    }
    if (action == QString::fromUtf16(callBackAction)) {
        if (missed)
            CallBackHandlers::open(missed->callBack);
        return;
    }
    if (action == QString::fromUtf16(showAction))
        Q_EMIT callActivated(missed ? missed->latest : key);
}

// A key not found here is that of a call not counted as missed. Its entry in m_calls is left
// alone, so its end or miss is still notified.
void CallNotifier::notificationClosed(const QString &key)
{
    // Seen or dismissed: the next missed call from that caller counts anew.
    for (auto it = m_missed.begin(); it != m_missed.end(); ++it) {
        if (it->notificationKey == key) {
            // The hash key must be read before the erase below, which invalidates the iterator;
            // the loop returns right after it for the same reason.
            m_missedOrder.removeOne(it.key());
            m_notifications->release(key);
            m_missed.erase(it);
            return;
        }
    }
}
