// SPDX-License-Identifier: MIT
#include "ModemSimulator.h"

#include "ModemScenario.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Plays ModemManager on a bus: scenario steps change lists of modems and calls, and each change
// goes out as D-Bus signals, while client messages are answered from the same lists. Steps enter
// through runStep(), timed numbers through timeReached(), and client calls through the virtual
// object into handleMessage(). Accept and Hangup end in the same setState() as a scenario's state
// step, so clients see one behaviour. Client reads set flags on the modems and calls, and
// isAttached() combines them. appear() must come first, since it opens the connection that bus()
// finds by name and gives the modems their paths.
const QString service = u"org.freedesktop.ModemManager1"_s;
const QString rootPath = u"/org/freedesktop/ModemManager1"_s;
const QString modemPrefix = u"/org/freedesktop/ModemManager1/Modem/"_s;
const QString callPrefix = u"/org/freedesktop/ModemManager1/Call/"_s;
const QString managerInterface = u"org.freedesktop.ModemManager1"_s;
const QString objectManagerInterface = u"org.freedesktop.DBus.ObjectManager"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString modemInterface = u"org.freedesktop.ModemManager1.Modem"_s;
const QString voiceInterface = u"org.freedesktop.ModemManager1.Modem.Voice"_s;
const QString callInterface = u"org.freedesktop.ModemManager1.Call"_s;

// MMCallStateReason
constexpr uint reasonIncomingNew = 2;
constexpr uint reasonAccepted = 3;
constexpr uint reasonTerminated = 4;
constexpr int callStateActive = 4;
constexpr int callStateTerminated = 7;
// MMModemState: registered.
constexpr int modemStateRegistered = 8;
// After a plain RING, ModemManager learns the number from its first AT+CLCC
// poll: a 2 s GLib timer in whole seconds, 1.75 to 2.75 s after the call
// appears; 2.3 s was typical.
constexpr qint64 firstPollMs = 2300;

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// The <interface> element of one of ModemManager's interface files.
QString interfaceXml(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString xml = QString::fromUtf8(file.readAll());
    const qsizetype from = xml.indexOf(u"<interface"_s);
    const qsizetype to = xml.indexOf(u"</interface>"_s);
    // The 12 is the length of "</interface>", so the closing tag is kept. The first opening and
    // first closing tag are taken, so a file contributes one interface. A file that cannot be
    // opened or has no such element gives an empty string.
    return from >= 0 && to > from ? xml.mid(from, to - from + 12) : QString();
}

} // namespace

// The object tree under /org/freedesktop/ModemManager1, answered by the
// simulator so that every message goes through one place.
class ModemManagerObjects : public QDBusVirtualObject
{
public:
    explicit ModemManagerObjects(ModemSimulator *simulator)
        : m_simulator(simulator)
    { }
    QString introspect(const QString &path) const override { return m_simulator->introspect(path); }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        return m_simulator->handleMessage(message);
    }

private:
    // Not owned: the simulator holds this object in m_objects, so the pointer stays valid for as
    // long as the object lives.
    ModemSimulator *m_simulator;
};

// Static because the constructor passes the result to the base class before the members of this
// class exist.
StandInPlayer::Names ModemSimulator::names()
{
    return { u"modem-simulator"_s, u"ModemManager"_s, u"no client read the modems and their calls in time"_s };
}

ModemSimulator::ModemSimulator(const QList<StandInScenario> &scenarios, const Options &options, QObject *parent)
    : StandInPlayer(names(), scenarios, options, parent)
    , m_objects(std::make_unique<ModemManagerObjects>(this))
{
    // Both map types must be known to QtDBus before they can travel inside a QVariant.
    // InterfacesAdded carries the first and the answer to GetManagedObjects the second, and
    // without the registration neither could be marshalled.
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
}

ModemSimulator::~ModemSimulator()
{
    // Done here and not left to the base class, because in the base destructor a virtual call no
    // longer reaches this class's disappear().
    if (isPresent())
        disappear();
}

// Looks the connection up by name at each call, so it follows the connection made by the latest
// appear(). No connection object is kept as a member.
QDBusConnection ModemSimulator::bus() const
{
    return QDBusConnection(m_connectionName);
}

// Connects, gives known modems fresh paths, serves the object tree and takes the service name
// last. That order matters: a client that wakes when the name gets its owner finds the objects
// already answering. A failure at any step is printed and returned as false.
bool ModemSimulator::appear()
{
    // connectToBus() hands back an existing connection when the name is already in use, so each
    // appearance counts up to a name of its own: "modem-simulator-1", then "modem-simulator-2".
    m_connectionName = u"modem-simulator-"_s + QString::number(++m_connectionCount);
    QDBusConnection connection = QDBusConnection::connectToBus(options().busAddress, m_connectionName);
    if (!connection.isConnected()) {
        std::fprintf(stderr, "modem-simulator: cannot connect to %s: %s\n", qPrintable(options().busAddress),
                     qPrintable(connection.lastError().message()));
        return false;
    }
    // The modems come back with new paths, as after ModemManager's restart.
    for (Modem &modem : m_modems)
        exportModem(modem, false);
    // A client's earlier read was of the former paths, so it has to call GetManagedObjects again
    // before isAttached() can be true.
    m_managedObjectsRead = false;
    // SubPath sends messages for every path below the root to the one virtual object, so modems
    // and calls that come later need no registration of their own.
    if (!connection.registerVirtualObject(rootPath, m_objects.get(), QDBusConnection::SubPath)) {
        std::fprintf(stderr, "modem-simulator: cannot serve %s\n", qPrintable(rootPath));
        return false;
    }
    // With DontQueueService a name that is already owned is refused at once instead of being
    // waited for. DontAllowReplacement keeps another program from taking the name while the
    // scenario plays.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = connection.interface()->registerService(
        service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "modem-simulator: cannot own %s\n", qPrintable(service));
        return false;
    }
    note(u"owns "_s + service + u" as "_s + connection.baseService());
    return true;
}

void ModemSimulator::disappear()
{
    QDBusConnection connection = bus();
    // A round trip to the bus: everything sent before has gone out.
    connection.interface()->isServiceRegistered(service);
    connection.unregisterObject(rootPath, QDBusConnection::UnregisterTree);
    QDBusConnection::disconnectFromBus(m_connectionName);
    // Calls do not outlast the service, but modems keep their label and model so the next appear()
    // can export them again. With its path cleared a modem cannot be matched by modemAt() in
    // between.
    m_calls.clear();
    for (Modem &modem : m_modems) {
        modem.path.clear();
        modem.listed = false;
    }
    note(u"left the bus"_s);
}

// True once a client has read everything there is: the managed objects, the call list of each
// modem and the properties of each call. A modem or call that is added later makes it false again
// until it is read too. With no modems and no calls, GetManagedObjects alone is enough.
bool ModemSimulator::isAttached() const
{
    if (!isPresent() || !m_managedObjectsRead)
        return false;
    return std::all_of(m_modems.begin(), m_modems.end(), [](const Modem &modem) { return modem.listed; })
        && std::all_of(m_calls.begin(), m_calls.end(), [](const Call &call) { return call.read; });
}

// Applies one step to the lists and sends its signals. It returns false after fail() when a label
// is unknown or already taken, and in those cases nothing has been changed. Word counts and state
// names are expected to have passed modemStepForms() and checkModemStep(), so the words are read
// by index without a check.
bool ModemSimulator::runStep(const StandInStep &step)
{
    using Kind = ModemStep;
    const auto callNamed = [this](const QString &label) -> Call * {
        for (Call &call : m_calls) {
            if (call.label == label)
                return &call;
        }
        return nullptr;
    };
    const auto modemNamed = [this](const QString &label) -> Modem * {
        for (Modem &modem : m_modems) {
            if (modem.label == label)
                return &modem;
        }
        return nullptr;
    };
    const QStringList &w = step.words;
    const auto kind = Kind(step.kind);
    switch (kind) {
    case Kind::Modem: {
        if (modemNamed(w.at(0))) {
            fail(u"modem "_s + w.at(0) + u" exists"_s);
            return false;
        }
        // The modem has to be in m_modems before it is exported: the announcement gets its
        // properties by looking the new path up in that list, and would otherwise carry empty
        // maps. The words after the label are joined again, so a model name may contain spaces.
        m_modems.append(Modem{w.at(0), w.mid(1).join(u' '), QString(), false});
        exportModem(m_modems.last(), true);
        return true;
    }
    case Kind::RemoveModem: {
        Modem *modem = modemNamed(w.at(0));
        if (!modem) {
            fail(u"no modem "_s + w.at(0));
            return false;
        }
        // Its calls go with it, without a word about them (as when the
        // modem is unplugged).
        m_calls.removeIf([&](const Call &call) { return call.modem == modem->label; });
        sendSignal(rootPath, objectManagerInterface, u"InterfacesRemoved"_s,
                   {QVariant::fromValue(QDBusObjectPath(modem->path)), QStringList{modemInterface, voiceInterface}});
        note(u"modem "_s + modem->label + u" removed"_s);
        // The modem leaves the list last because the signal and the note above still read it
        // through the pointer.
        m_modems.removeIf([&](const Modem &other) { return &other == modem; });
        return true;
    }
    case Kind::Ring:
    case Kind::RingPlain:
    case Kind::Waiting:
    case Kind::Outgoing: {
        if (callNamed(w.at(0)) || !modemNamed(w.at(1))) {
            fail(u"call "_s + w.at(0) + u" exists, or no modem "_s + w.at(1));
            return false;
        }
        // Both "-" and ring-plain start the call with an empty number. For ring-plain the real
        // number is kept aside in polledNumber until the poll is due.
        const QString number = w.at(2) == u"-"_s || kind == Kind::RingPlain ? QString() : w.at(2);
        // The numbers are the call states of the scenario: 3 ringing-in, 6 waiting, 1 dialing. The
        // direction passed below is 2 for an outgoing call and 1 for an incoming one.
        const int state = kind == Kind::Ring || kind == Kind::RingPlain ? 3 : kind == Kind::Waiting ? 6 : 1;
        addCall(w.at(0), w.at(1), kind == Kind::Outgoing ? 2 : 1, state, number);
        if (kind == Kind::RingPlain) {
            m_calls.last().polledNumber = w.at(2);
            // A ring-plain at 1000 ms makes the number due at 3300 ms. nextMoment() reports that
            // time and timeReached() delivers the number.
            m_calls.last().pollAt = now() + firstPollMs;
        }
        return true;
    }
    case Kind::Number:
    case Kind::State:
    case Kind::Delete:
    case Kind::Spoof: {
        Call *call = callNamed(w.at(0));
        if (!call) {
            fail(u"no call "_s + w.at(0));
            return false;
        }
        if (kind == Kind::Number) {
            setNumber(*call, w.at(1));
        } else if (kind == Kind::State) {
            // A reason given in the step wins. Otherwise "state c1 terminated" gives state 7 and
            // reason 4, and "state c1 active" gives state 4 and reason 3.
            const uint reason = w.size() == 3             ? uint(modemStateReason(w.at(2)))
                : int(step.number) == callStateTerminated ? reasonTerminated
                                                          : reasonAccepted;
            setState(*call, int(step.number), reason);
        } else if (kind == Kind::Delete) {
            deleteCall(call->label);
        } else {
            // Anyone on the bus can send a signal under the call's path.
            QDBusConnection spoofer = QDBusConnection::connectToBus(options().busAddress, u"modem-simulator-spoof"_s);
            // The signal goes out over a second connection, so its sender is a different unique
            // name from the service's owner. It has the call's real path and present state as the
            // old one, but m_calls stays as it was: a client that believes it disagrees with what
            // the next read returns.
            QDBusMessage signal = QDBusMessage::createSignal(call->path, callInterface, u"StateChanged"_s);
            signal << call->state << int(step.number) << reasonAccepted;
            spoofer.send(signal);
            // This call waits for the bus to answer, so the signal has been sent before the
            // connection is closed.
            spoofer.interface()->isServiceRegistered(service);
            note(u"spoofed StateChanged of "_s + call->label + u" from "_s + spoofer.baseService());
            QDBusConnection::disconnectFromBus(spoofer.name());
        }
        return true;
    }
    case Kind::Overtake:
        // Nothing is sent yet. The state waits here until the next property read of a call, which
        // handleMessage() answers in the overtaken order. A second overtake before that read
        // replaces the first.
        m_overtakeState = int(step.number);
        return true;
    }
    return true;
}

// The earliest poll still due, or nothing when no call waits for one. A negative pollAt means none
// is due: with calls at -1, 5300 and 3300 the result is 3300.
std::optional<qint64> ModemSimulator::nextMoment() const
{
    std::optional<qint64> next;
    for (const Call &call : m_calls) {
        if (call.pollAt >= 0 && (!next || call.pollAt < *next))
            next = call.pollAt;
    }
    return next;
}

void ModemSimulator::timeReached()
{
    for (Call &call : m_calls) {
        if (call.pollAt >= 0 && call.pollAt <= now()) {
            // Cleared before the number goes out, so each poll is delivered once and nextMoment()
            // stops reporting it. A call that has ended by then loses its poll without getting the
            // number.
            call.pollAt = -1;
            if (call.state != callStateTerminated)
                setNumber(call, call.polledNumber);
        }
    }
}

// Gives the modem a new path from a counter that is not reset, so a path is not used twice in one
// run. The listed flag starts over because the client has to call ListCalls at the new path.
// Without announce no signal is sent: appear() uses this before the service name is owned, and
// clients learn those modems from GetManagedObjects.
void ModemSimulator::exportModem(Modem &modem, bool announce)
{
    modem.path = modemPrefix + QString::number(m_nextModem++);
    modem.listed = false;
    if (announce) {
        sendSignal(rootPath, objectManagerInterface, u"InterfacesAdded"_s,
                   {QVariant::fromValue(QDBusObjectPath(modem.path)), QVariant::fromValue(interfacesOf(modem))});
    }
    note(u"modem "_s + modem.label + u" at "_s + modem.path);
}

// The modem label must exist, since the search result is used without a check; runStep() makes
// sure of it. The call joins m_calls before anything is sent, so the Calls property in the second
// signal already includes it and a client that reacts to CallAdded can read it.
void ModemSimulator::addCall(const QString &label, const QString &modemLabel, int direction, int state,
                             const QString &number)
{
    const auto modem = std::find_if(m_modems.cbegin(), m_modems.cend(),
                                    [&](const Modem &m) { return m.label == modemLabel; });
    Call call{label, modemLabel, callPrefix + QString::number(m_nextCall++), state, direction, number};
    m_calls.append(call);
    // Only incoming calls are stamped, and one that shows no number yet is stamped with an empty
    // string.
    if (direction == 1)
        stamp(number);
    sendSignal(modem->path, voiceInterface, u"CallAdded"_s, {QVariant::fromValue(QDBusObjectPath(call.path))});
    bool known = false;
    emitPropertiesChanged(modem->path, voiceInterface,
                          {{u"Calls"_s, properties(modem->path, voiceInterface, &known).value(u"Calls"_s)}});
    note(u"call "_s + label + u" ("_s + call.path + u") on "_s + modemLabel + u", state "_s + QString::number(state)
         + u", number "_s + (number.isEmpty() ? u"-"_s : number));
}

// Stores the new state first, then tells it twice, as StateChanged and as PropertiesChanged, so
// clients that follow either one are served. The argument types shape the D-Bus signature:
// StateChanged takes the reason as unsigned, while the StateReason property is a signed int.
void ModemSimulator::setState(Call &call, int state, uint reason)
{
    const int old = call.state;
    call.state = state;
    sendSignal(call.path, callInterface, u"StateChanged"_s, {old, state, reason});
    emitPropertiesChanged(call.path, callInterface, {{u"State"_s, state}, {u"StateReason"_s, int(reason)}});
    note(u"call "_s + call.label + u": state "_s + QString::number(old) + u" -> "_s + QString::number(state));
}

void ModemSimulator::setNumber(Call &call, const QString &number)
{
    call.number = number;
    emitPropertiesChanged(call.path, callInterface, {{u"Number"_s, number}});
    note(u"call "_s + call.label + u": number "_s + number);
}

void ModemSimulator::deleteCall(const QString &label)
{
    // label may belong to the call that goes.
    const QString name = label;
    for (qsizetype i = 0; i < m_calls.size(); ++i) {
        if (m_calls.at(i).label != name)
            continue;
        // Taken out of the list before the signals, so the Calls property sent below no longer
        // names it. The copy keeps the path and modem label usable after the removal.
        const Call call = m_calls.takeAt(i);
        for (const Modem &modem : std::as_const(m_modems)) {
            if (modem.label != call.modem)
                continue;
            sendSignal(modem.path, voiceInterface, u"CallDeleted"_s, {QVariant::fromValue(QDBusObjectPath(call.path))});
            bool known = false;
            emitPropertiesChanged(modem.path, voiceInterface,
                                  {{u"Calls"_s, properties(modem.path, voiceInterface, &known).value(u"Calls"_s)}});
        }
        note(u"call "_s + name + u" deleted"_s);
        return;
    }
}

void ModemSimulator::emitPropertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed)
{
    // The last argument, the list of properties changed without a value, is empty because each
    // change here carries its new value.
    sendSignal(path, propertiesInterface, u"PropertiesChanged"_s, {interface, changed, QStringList()});
}

void ModemSimulator::sendSignal(const QString &path, const QString &interface, const QString &member,
                                const QVariantList &arguments)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, member);
    signal.setArguments(arguments);
    bus().send(signal);
}

ModemSimulator::Modem *ModemSimulator::modemAt(const QString &path)
{
    for (Modem &modem : m_modems) {
        // A modem off the bus has an empty path, and the check keeps an empty argument from
        // matching it.
        if (!path.isEmpty() && modem.path == path)
            return &modem;
    }
    return nullptr;
}

ModemSimulator::Call *ModemSimulator::callAt(const QString &path)
{
    for (Call &call : m_calls) {
        if (call.path == path)
            return &call;
    }
    return nullptr;
}

// The known flag is ignored because both interfaces exist for a modem in m_modems. The properties
// are looked up by path, so the modem must be in that list with its path set.
QMap<QString, QVariantMap> ModemSimulator::interfacesOf(const Modem &modem) const
{
    bool known = false;
    return {{modemInterface, properties(modem.path, modemInterface, &known)},
            {voiceInterface, properties(modem.path, voiceInterface, &known)}};
}

// The single source of property values, for Get, GetAll, GetManagedObjects and the signals about
// modems and their calls. It sets known to false and returns an empty map when no object at the
// path has the interface, which lets callers tell that from an interface with nothing in it.
QVariantMap ModemSimulator::properties(const QString &path, const QString &interface, bool *known) const
{
    *known = true;
    if (path == rootPath && interface == managerInterface)
        return {{u"Version"_s, u"1.20.4"_s}};
    for (const Modem &modem : m_modems) {
        if (modem.path != path)
            continue;
        if (interface == modemInterface) {
            return {{u"Model"_s, modem.model},
                    {u"Manufacturer"_s, u"Corvane Test"_s},
                    {u"State"_s, modemStateRegistered},
                    {u"Device"_s, QString(u"/sys/devices/simulated/"_s + modem.label)},
                    {u"PrimaryPort"_s, u"ttyUSB2"_s}};
        }
        if (interface == voiceInterface) {
            QList<QDBusObjectPath> calls;
            for (const Call &call : m_calls) {
                if (call.modem == modem.label)
                    calls << QDBusObjectPath(call.path);
            }
            return {{u"Calls"_s, QVariant::fromValue(calls)}, {u"EmergencyOnly"_s, false}};
        }
    }
    for (const Call &call : m_calls) {
        if (call.path == path && interface == callInterface) {
            return {{u"State"_s, call.state},
                    {u"StateReason"_s, int(reasonIncomingNew)},
                    {u"Direction"_s, call.direction},
                    {u"Number"_s, call.number},
                    {u"Multiparty"_s, false},
                    {u"AudioPort"_s, QString()},
                    {u"AudioFormat"_s, QVariantMap()}};
        }
    }
    *known = false;
    return {};
}

// Answers a client's method call, or returns false for other kinds of message. The branches run
// from general to specific: introspection, properties, the object manager, a modem's voice
// interface, then a call. What is left at the end gets an error reply, so a client need not wait
// for a timeout.
bool ModemSimulator::handleMessage(const QDBusMessage &message)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    QDBusConnection connection = bus();
    const QString path = message.path();
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList arguments = message.arguments();
    // Returns true so that a branch can send its answer and report the message as handled in one
    // statement.
    const auto reply = [&](const QVariantList &values) {
        connection.send(message.createReply(values));
        return true;
    };
    const auto error = [&](const QString &name, const QString &text) {
        connection.send(message.createErrorReply(name, text));
        return true;
    };

    if (interface == u"org.freedesktop.DBus.Introspectable"_s && member == u"Introspect"_s) {
        return reply({QString(u"<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                              "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>"
                              "<interface name=\"org.freedesktop.DBus.Properties\"><method name=\"Get\">"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                              "<arg type=\"v\" direction=\"out\"/></method><method name=\"GetAll\">"
                              "<arg type=\"s\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"out\"/>"
                              "</method><signal name=\"PropertiesChanged\"><arg type=\"s\"/>"
                              "<arg type=\"a{sv}\"/><arg type=\"as\"/></signal></interface>"_s
                              + introspect(path) + u"</node>"_s)});
    }
    if (interface == propertiesInterface && (member == u"Get"_s || member == u"GetAll"_s)) {
        bool known = false;
        // The values are copied here, before a waiting overtake changes the call, and the answer
        // is built from this copy.
        const QVariantMap values = properties(path, arguments.value(0).toString(), &known);
        if (!known)
            return error(u"org.freedesktop.DBus.Error.UnknownInterface"_s, u"No such interface here"_s);
        // What a client sees when its answer reaches it behind the next
        // change: the change first, then the answer of before.
        if (Call *call = callAt(path); call && m_overtakeState >= 0) {
            // With a call ringing in (3) and "overtake active", StateChanged 3 to 4 is sent first
            // and the answer still says 3. The exchange resets the waiting state to -1, so one
            // read is overtaken. Reads of a modem or of the root leave it waiting.
            setState(*call, std::exchange(m_overtakeState, -1), reasonAccepted);
            note(u"the read of "_s + call->label + u" overtaken"_s);
        }
        if (member == u"GetAll"_s) {
            reply({values});
            // Only GetAll counts as having read a call; a single Get does not. The exchange sets
            // the flag and tells whether it was already set, so clientActed() runs for the first
            // GetAll of a call and not for repeats.
            if (Call *call = callAt(path); call && !std::exchange(call->read, true))
                clientActed();
            return true;
        }
        const auto value = values.constFind(arguments.value(1).toString());
        if (value == values.constEnd())
            return error(u"org.freedesktop.DBus.Error.UnknownProperty"_s, u"No such property"_s);
        // Get must answer with a D-Bus variant. Without the QDBusVariant wrapper the bare value
        // would be sent, with the signature of its own type.
        return reply({QVariant::fromValue(QDBusVariant(*value))});
    }
    if (path == rootPath && interface == objectManagerInterface && member == u"GetManagedObjects"_s) {
        ManagedObjects objects;
        for (const Modem &modem : std::as_const(m_modems))
            objects.insert(QDBusObjectPath(modem.path), interfacesOf(modem));
        // Set before clientActed(), so that isAttached() already counts this read when it is asked
        // from there. ListCalls below keeps the same order with its listed flag.
        m_managedObjectsRead = true;
        reply({QVariant::fromValue(objects)});
        clientActed();
        return true;
    }
    if (Modem *modem = modemAt(path); modem && interface == voiceInterface && member == u"ListCalls"_s) {
        QList<QDBusObjectPath> calls;
        for (const Call &call : std::as_const(m_calls)) {
            if (call.modem == modem->label)
                calls << QDBusObjectPath(call.path);
        }
        modem->listed = true;
        reply({QVariant::fromValue(calls)});
        clientActed();
        return true;
    }
    if (Call *call = callAt(path); call && interface == callInterface) {
        // Accept works on a call that rings in (3) or waits (6), and Hangup on one that has not
        // ended. The empty reply goes out before setState(), so the client gets the answer to its
        // method first and the change of state after it.
        if (member == u"Accept"_s && (call->state == 3 || call->state == 6)) {
            reply({});
            setState(*call, callStateActive, reasonAccepted);
            return true;
        }
        if (member == u"Hangup"_s && call->state != callStateTerminated) {
            reply({});
            setState(*call, callStateTerminated, reasonTerminated);
            return true;
        }
        return error(u"org.freedesktop.ModemManager1.Error.Core.WrongState"_s, u"Not in this state"_s);
    }
    // Separates a path with nothing behind it from an object that lacks the method. A client that
    // still uses the path of a deleted call or removed modem gets UnknownObject here.
    if (path != rootPath && !modemAt(path) && !callAt(path))
        return error(u"org.freedesktop.DBus.Error.UnknownObject"_s, u"No such object path"_s);
    return error(u"org.freedesktop.DBus.Error.UnknownMethod"_s, u"Not served by this stand-in"_s);
}

// Returns the inside of a node element, and handleMessage() adds the outer element and the
// Properties interface. An unknown path gives an empty string, so its introspection succeeds but
// shows no interface beyond Properties.
QString ModemSimulator::introspect(const QString &path) const
{
    // Static, so the resource files are read on the first introspection and the text is reused
    // after that.
    static const QString callXml = interfaceXml(u":/interfaces/org.freedesktop.ModemManager1.Call.xml"_s);
    static const QString voiceXml = interfaceXml(u":/interfaces/org.freedesktop.ModemManager1.Modem.Voice.xml"_s);
    if (path == rootPath) {
        return u"<interface name=\"org.freedesktop.DBus.ObjectManager\"><method name=\"GetManagedObjects\">"
               "<arg name=\"objects\" type=\"a{oa{sa{sv}}}\" direction=\"out\"/></method>"
               "<signal name=\"InterfacesAdded\"><arg name=\"object\" type=\"o\"/>"
               "<arg name=\"interfaces\" type=\"a{sa{sv}}\"/></signal>"
               "<signal name=\"InterfacesRemoved\"><arg name=\"object\" type=\"o\"/>"
               "<arg name=\"interfaces\" type=\"as\"/></signal></interface>"
               "<interface name=\"org.freedesktop.ModemManager1\">"
               "<property name=\"Version\" type=\"s\" access=\"read\"/></interface>"
               "<node name=\"Modem\"/><node name=\"Call\"/>"_s;
    }
    QString children;
    if (path == rootPath + u"/Modem"_s) {
        // The children are named by the last part of their path, as introspection expects names
        // relative to the node: a modem at ".../Modem/3" is listed as "3".
        for (const Modem &modem : m_modems)
            children += u"<node name=\""_s + modem.path.section(u'/', -1) + u"\"/>"_s;
        return children;
    }
    if (path == rootPath + u"/Call"_s) {
        for (const Call &call : m_calls)
            children += u"<node name=\""_s + call.path.section(u'/', -1) + u"\"/>"_s;
        return children;
    }
    for (const Modem &modem : m_modems) {
        if (modem.path == path) {
            return u"<interface name=\"org.freedesktop.ModemManager1.Modem\">"
                   "<property name=\"Model\" type=\"s\" access=\"read\"/>"
                   "<property name=\"Manufacturer\" type=\"s\" access=\"read\"/>"
                   "<property name=\"State\" type=\"i\" access=\"read\"/></interface>"_s
                + voiceXml;
        }
    }
    for (const Call &call : m_calls) {
        if (call.path == path)
            return callXml;
    }
    return {};
}
