// SPDX-License-Identifier: MIT
#include "ModemManagerSource.h"

#include "ModemManagerCallProxy.h"
#include "ModemManagerNames.h"
#include "ModemManagerVoiceProxy.h"
#include "SystemLog.h"
#include "UiText.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using namespace ModemManagerNames;

namespace {

const QString detectedKey = u"Phone detected incoming call from \"%@\" (\"%@\")."_s;
const QString foundKey = u"Phone modem found: %@."_s;
const QString goneKey = u"Phone modem gone: %@."_s;
const QString noBusKey = u"No system bus: phone modems are not followed; switch modem calls off in Preferences."_s;
const QString waitingKey
    = u"ModemManager is not running: install it for modem calls, or switch modem calls off in Preferences."_s;
const QString wentAwayKey = u"ModemManager went away; waiting for it."_s;

const QString sourceNameText = u"Modem"_s;
const QString device = u"Phone"_s;
constexpr int relistDelayMs = 5000;

using Interfaces = QHash<QString, QVariantMap>;

// How a terminated call ended, by its last StateReason: the first row that
// fits.
struct TerminatedRow
{
    int direction; // directionUnknown: either
    bool answered;
    int reason; // -1: any
    CallModel::Outcome outcome;
};

using CallModel::Outcome;
constexpr int anyReason = -1;
constexpr TerminatedRow terminatedMap[] = {
    { directionUnknown, true, anyReason, Outcome::Answered },
    { directionIncoming, false, reasonRefusedOrBusy, Outcome::Refused },
    { directionIncoming, false, reasonDeflected, Outcome::Cancelled },
    { directionIncoming, false, reasonTransferred, Outcome::Cancelled },
    { directionIncoming, false, reasonError, Outcome::Failed },
    { directionIncoming, false, reasonAudioSetupFailed, Outcome::Failed },
    { directionIncoming, false, anyReason, Outcome::Missed },
    { directionOutgoing, false, reasonRefusedOrBusy, Outcome::Busy },
    { directionOutgoing, false, reasonError, Outcome::Failed },
    { directionOutgoing, false, reasonAudioSetupFailed, Outcome::Failed },
    { directionOutgoing, false, anyReason, Outcome::Cancelled },
};

// a{sa{sv}}: interface name -> its properties.
Interfaces readInterfaces(const QDBusArgument &argument)
{
    Interfaces interfaces;
    argument.beginMap();
    while (!argument.atEnd()) {
        QString name;
        QVariantMap properties;
        argument.beginMapEntry();
        argument >> name >> properties;
        argument.endMapEntry();
        interfaces.insert(name, properties);
    }
    argument.endMap();
    return interfaces;
}

QString errorText(const QDBusMessage &reply)
{
    if (reply.type() == QDBusMessage::ErrorMessage)
        return reply.errorName() + u": "_s + reply.errorMessage();
    return u"an answer of type "_s + reply.signature();
}

} // namespace

ModemManagerSource::ModemManagerSource(QObject *parent)
    : ModemManagerSource(QDBusConnection::systemBus(), parent)
{
}

ModemManagerSource::ModemManagerSource(const QDBusConnection &systemBus, QObject *parent)
    : DBusCallSource(systemBus, service, {noBusKey, waitingKey, wentAwayKey}, parent)
{
}

QString ModemManagerSource::sourceName() const
{
    return sourceNameText;
}

QString ModemManagerSource::detectedFormat() const
{
    return UiText::ui_(detectedKey);
}

CallModel::Outcome ModemManagerSource::outcomeOf(int direction, bool answered, int reason)
{
    for (const TerminatedRow &row : terminatedMap) {
        if ((row.direction == directionUnknown || row.direction == direction) && row.answered == answered
            && (row.reason == anyReason || row.reason == reason))
            return row.outcome;
    }
    return Outcome::Unknown;
}

QStringList ModemManagerSource::modemNames() const
{
    return m_modems.values();
}

QList<DBusCallSource::Match> ModemManagerSource::matches()
{
    // Paths are left open where they name a modem or a call, so that one
    // match serves them all.
    const QString anyPath;
    const QString callSignals = QString::fromLatin1(ModemManagerCallProxy::staticInterfaceName());
    return {
        {path, objectManagerInterface, u"InterfacesAdded"_s, {},
         std::bind_front(&ModemManagerSource::onInterfacesAdded, this)},
        {path, objectManagerInterface, u"InterfacesRemoved"_s, {},
         std::bind_front(&ModemManagerSource::onInterfacesRemoved, this)},
        {anyPath, voiceInterface, u"CallAdded"_s, {}, std::bind_front(&ModemManagerSource::onCallAdded, this)},
        {anyPath, voiceInterface, u"CallDeleted"_s, {}, std::bind_front(&ModemManagerSource::onCallDeleted, this)},
        {anyPath, callSignals, u"StateChanged"_s, {}, std::bind_front(&ModemManagerSource::onCallStateChanged, this)},
        {anyPath, propertiesInterface, u"PropertiesChanged"_s, {callInterface},
         std::bind_front(&ModemManagerSource::onCallPropertiesChanged, this)},
    };
}

void ModemManagerSource::serviceFound()
{
    listModems();
}

void ModemManagerSource::forgetService(bool wentAway)
{
    if (wentAway) {
        QStringList names = m_modems.values();
        names.sort();
        for (const QString &name : std::as_const(names))
            Q_EMIT message(UiText::fill(UiText::ui_(goneKey), {name}));
    }
    m_modems.clear();
    m_modemModels.clear();
    m_calls.clear();
}

void ModemManagerSource::listModems()
{
    const std::uint64_t generation = this->generation();
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceOwner(), path, objectManagerInterface,
                                                             u"GetManagedObjects"_s);
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (!isCurrent(generation))
            return;
        if (!isFromService(reply) || reply.type() != QDBusMessage::ReplyMessage
            || reply.signature() != u"a{oa{sa{sv}}}"_s) {
            // ModemManager may still be starting: try again while it stays.
            SystemLog::write(u"Modem: cannot list ModemManager's modems ("_s + errorText(reply)
                             + u"); trying again"_s);
            QTimer::singleShot(relistDelayMs, this, [this, generation] {
                if (isCurrent(generation))
                    listModems();
            });
            return;
        }
        const QDBusArgument objects = reply.arguments().at(0).value<QDBusArgument>();
        objects.beginMap();
        while (!objects.atEnd()) {
            QDBusObjectPath object;
            objects.beginMapEntry();
            objects >> object;
            const Interfaces interfaces = readInterfaces(objects);
            objects.endMapEntry();
            noteModem(object.path(), interfaces);
        }
        objects.endMap();
        setState(State::Connected);
    });
}

void ModemManagerSource::noteModem(const QString &modem, const Interfaces &interfaces)
{
    const auto found = interfaces.constFind(modemInterface);
    if (found != interfaces.constEnd()) {
        const QVariantMap &properties = found.value();
        QString name = properties.value(u"Model"_s).toString().trimmed();
        if (name.isEmpty())
            name = properties.value(u"Manufacturer"_s).toString().trimmed();
        if (!name.isEmpty() || !m_modemModels.contains(modem)) {
            if (m_modemModels.size() < maxModems * 4 || m_modemModels.contains(modem))
                m_modemModels.insert(modem, name);
        }
    }
    if (interfaces.contains(voiceInterface))
        addModem(modem);
}

void ModemManagerSource::addModem(const QString &modem)
{
    if (m_modems.contains(modem))
        return;
    if (m_modems.size() >= maxModems) {
        SystemLog::write(u"Modem: more than %1 modems with voice; not following %2"_s.arg(maxModems).arg(modem));
        return;
    }
    QString name = m_modemModels.value(modem);
    if (name.isEmpty())
        name = modem;
    m_modems.insert(modem, name);
    Q_EMIT message(UiText::fill(UiText::ui_(foundKey), {name}));
    listCalls(modem);
}

void ModemManagerSource::removeModem(const QString &modem)
{
    const auto followed = m_modems.constFind(modem);
    if (followed == m_modems.constEnd())
        return;
    const QString name = followed.value();
    m_modems.erase(followed);
    QStringList open;
    m_calls.removeIf([&](const QString &path, const Call &call) {
        if (call.modem != modem)
            return false;
        if (call.reported)
            open << path;
        return true;
    });
    Q_EMIT message(UiText::fill(UiText::ui_(goneKey), {name}));
    if (!open.isEmpty())
        Q_EMIT dropped(open);
}

void ModemManagerSource::listCalls(const QString &modem)
{
    // The Voice interface's own way to learn the calls already there; later
    // ones come with CallAdded. The proxy names its service by the owner's
    // unique name, so Qt has no owner to look up.
    ModemManagerVoiceProxy voice(serviceOwner(), modem, bus());
    const std::uint64_t generation = this->generation();
    auto *watcher = new QDBusPendingCallWatcher(voice.ListCalls(), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, modem](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>> reply = *w;
        if (!isCurrent(generation) || !isFromService(reply.reply()) || !m_modems.contains(modem))
            return;
        if (!reply.isValid()) {
            SystemLog::write(u"Modem: cannot list the calls of "_s + modem + u" ("_s + errorText(reply.reply())
                             + u')');
            return;
        }
        for (const QDBusObjectPath &call : reply.value())
            addCall(call.path(), modem);
    });
}

void ModemManagerSource::addCall(const QString &call, const QString &modem)
{
    if (m_calls.contains(call))
        return;
    if (m_calls.isFull()) {
        SystemLog::write(u"Modem: more than %1 calls at once; not following %2"_s.arg(maxCalls).arg(call));
        return;
    }
    Call entry;
    entry.modem = modem;
    m_calls.insert(call, std::move(entry));
    const std::uint64_t generation = this->generation();
    QDBusMessage get = QDBusMessage::createMethodCall(serviceOwner(), call, propertiesInterface, u"GetAll"_s);
    get << callInterface;
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation, call](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        if (!isCurrent(generation) || !isFromService(reply))
            return;
        // Most often a read fails because the call is already gone again.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != u"a{sv}"_s) {
            settle(call, nullptr);
            return;
        }
        const QVariantMap properties = qdbus_cast<QVariantMap>(reply.arguments().at(0));
        settle(call, &properties);
    });
}

void ModemManagerSource::settle(const QString &path, const QVariantMap *properties)
{
    Call *found = m_calls.find(path);
    if (!found || found->known)
        return;
    Call &call = *found;
    call.known = true;
    int state = stateTerminated;
    if (properties) {
        call.direction = properties->value(u"Direction"_s).toInt();
        if (!call.reasonFromSignal)
            call.reason = properties->value(u"StateReason"_s).toInt();
        // A number that came with PropertiesChanged stays when the read has none.
        if (const QString number = properties->value(u"Number"_s).toString(); !number.isEmpty())
            call.number = number;
        state = properties->value(u"State"_s).toInt();
    } else {
        // Gone: only an incoming call rings, and what its signals told is all
        // there is (a call that rang and ended at once is still reported).
        call.direction = call.sawRinging ? directionIncoming : directionUnknown;
    }
    // Neither is known to be the newer: an answer that comes before Qt has
    // made its watcher is handed on behind the signals that follow it. A
    // call only goes forward (ringing, answered, over) and advance() never
    // goes back, so the phases the signals told are played, then the read.
    const bool rang = call.sawRinging, answered = call.sawAnswered, terminated = call.sawTerminated;
    if (rang)
        advance(path, stateRingingIn);
    if (answered)
        advance(path, stateActive);
    if (terminated)
        advance(path, stateTerminated);
    advance(path, state);
}

void ModemManagerSource::advance(const QString &path, int state)
{
    Call *found = m_calls.find(path);
    if (!found)
        return;
    Call &call = *found;
    if (call.direction != directionIncoming && call.direction != directionOutgoing) {
        // Kept only to tell its later signals from a new call's.
        if (state == stateTerminated)
            m_calls.remove(path);
        return;
    }
    switch (state) {
    case stateDialing:
    case stateRingingOut:
        if (call.direction == directionOutgoing)
            report(path);
        return;
    case stateRingingIn:
    case stateWaiting:
        if (call.direction != directionIncoming)
            return;
        if (call.reported || call.waitingForNumber)
            return;
        if (call.number.isEmpty() && m_numberWaitMs > 0) {
            call.waitingForNumber = true;
            const std::uint64_t generation = this->generation();
            QTimer::singleShot(m_numberWaitMs, this, [this, generation, path] {
                if (!isCurrent(generation))
                    return;
                const Call *waiting = m_calls.find(path);
                if (waiting && waiting->waitingForNumber)
                    report(path);
            });
            return;
        }
        report(path);
        return;
    case stateActive:
    case stateHeld: {
        if (!call.reported)
            report(path);
        Call *reported = m_calls.find(path);
        if (!reported || reported->answered)
            return;
        reported->answered = true;
        Q_EMIT answered(path);
        return;
    }
    case stateTerminated:
        // A ring too short for its number to come still counts, as does an
        // outgoing call that ended before it was seen dialling.
        if (call.waitingForNumber || call.direction == directionOutgoing)
            report(path);
        end(path);
        return;
    default:
        return;
    }
}

void ModemManagerSource::report(const QString &path)
{
    Call *found = m_calls.find(path);
    if (!found || found->reported)
        return;
    found->reported = true;
    found->waitingForNumber = false;
    // ModemManager knows no names: the reporter shows "Unknown".
    if (found->direction == directionOutgoing)
        Q_EMIT outgoing(path, withoutSeparators(found->number), QString(), device);
    else
        Q_EMIT incoming(path, withoutSeparators(found->number), QString(), device);
}

void ModemManagerSource::end(const QString &path)
{
    const std::optional<Call> ending = m_calls.take(path);
    if (ending && ending->reported)
        Q_EMIT ended(path, outcomeOf(ending->direction, ending->answered, ending->reason));
}

void ModemManagerSource::onInterfacesAdded(const QDBusMessage &message)
{
    if (message.signature() != u"oa{sa{sv}}"_s)
        return;
    const QString modem = message.arguments().at(0).value<QDBusObjectPath>().path();
    noteModem(modem, readInterfaces(message.arguments().at(1).value<QDBusArgument>()));
}

void ModemManagerSource::onInterfacesRemoved(const QDBusMessage &message)
{
    if (message.signature() != u"oas"_s)
        return;
    const QString modem = message.arguments().at(0).value<QDBusObjectPath>().path();
    const QStringList interfaces = message.arguments().at(1).toStringList();
    if (interfaces.contains(voiceInterface) || interfaces.contains(modemInterface))
        removeModem(modem);
    if (interfaces.contains(modemInterface))
        m_modemModels.remove(modem);
}

void ModemManagerSource::onCallAdded(const QDBusMessage &message)
{
    if (message.signature() != u"o"_s)
        return;
    if (m_modems.contains(message.path()))
        addCall(message.arguments().at(0).value<QDBusObjectPath>().path(), message.path());
}

void ModemManagerSource::onCallDeleted(const QDBusMessage &message)
{
    if (message.signature() != u"o"_s)
        return;
    const QString path = message.arguments().at(0).value<QDBusObjectPath>().path();
    const Call *found = m_calls.find(path);
    if (!found || found->modem != message.path())
        return;
    if (!found->known) {
        settle(path, nullptr);
        return;
    }
    // Deleted before it was seen to terminate: it is over all the same.
    end(path);
}

void ModemManagerSource::onCallStateChanged(const QDBusMessage &message)
{
    if (message.signature() != u"iiu"_s)
        return;
    Call *found = m_calls.find(message.path());
    if (!found)
        return;
    const int oldState = message.arguments().at(0).toInt();
    const int newState = message.arguments().at(1).toInt();
    found->reason = int(message.arguments().at(2).toUInt());
    found->reasonFromSignal = true;
    if (!found->known) {
        Call &call = *found;
        for (const int state : {oldState, newState}) {
            call.sawRinging = call.sawRinging || state == stateRingingIn || state == stateWaiting;
            call.sawAnswered = call.sawAnswered || state == stateActive || state == stateHeld;
            call.sawTerminated = call.sawTerminated || state == stateTerminated;
        }
        return;
    }
    advance(message.path(), newState);
}

void ModemManagerSource::onCallPropertiesChanged(const QDBusMessage &message)
{
    if (message.signature() != u"sa{sv}as"_s || message.arguments().at(0).toString() != callInterface)
        return;
    Call *found = m_calls.find(message.path());
    if (!found)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(message.arguments().at(1));
    const auto number = changed.constFind(u"Number"_s);
    if (number == changed.constEnd() || found->reported)
        return;
    // Before the properties are read, the number is kept for a call whose
    // read fails (it was deleted at once) or has none yet.
    found->number = number->toString();
    if (found->waitingForNumber && !found->number.isEmpty())
        report(message.path());
}
