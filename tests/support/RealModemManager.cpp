// SPDX-License-Identifier: MIT
#include "RealModemManager.h"

#include "FakeAtModem.h"
#include "ModemManagerNames.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

using namespace ModemManagerNames;

// A real ModemManager process is run on a private bus and driven with blocking D-Bus calls.
// start() brings up the polkit mock and then the daemon; addModem() gives the daemon a socket and
// returns the object path that calls() takes, and calls() in turn yields the paths for accept()
// and hangUp(). All four go through callMethod(), which turns a D-Bus error into false and a text
// in m_error.
const QString testInterface = u"org.freedesktop.ModemManager1.Test"_s;

// Each of these steps takes well under a second on an idle machine.
constexpr int deadlineMs = 30000;

QString errorText(const QDBusMessage &reply)
{
    return reply.errorName() + u": "_s + reply.errorMessage();
}

} // namespace

QString RealModemManager::program()
{
    const QString configured = qEnvironmentVariable("MODEMMANAGER");
    // A variable that is set but empty counts as unset.
    return configured.isEmpty() ? u"/usr/sbin/ModemManager"_s : configured;
}

// The bus is held by reference, so it has to outlive this object. The process options set here
// hold for every later start(), so a stopped ModemManager can be started again.
RealModemManager::RealModemManager(const PrivateBus &bus)
    : m_bus(bus)
    , m_polkit(bus)
{
    PrivateBus::endWithTest(m_process);
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
}

RealModemManager::~RealModemManager()
{
    stop();
}

bool RealModemManager::start()
{
    m_error.clear();
    // The machine's own system bus must never get a second ModemManager.
    const QString address = m_bus.address();
    // An empty address means the bus was not started. One such as
    // unix:path=/run/dbus/system_bus_socket is refused, while PrivateBus listens under /tmp.
    if (address.isEmpty() || address.contains(u"system_bus_socket"_s)) {
        m_error = u"not a private bus: "_s + address;
        return false;
    }
    if (!QFileInfo(program()).isExecutable()) {
        m_error = program() + u" is missing (Debian: modemmanager; scripts/install-deps.sh installs it)"_s;
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = u"no folder for its log"_s;
        return false;
    }
    // stop() ends only ModemManager, so the mock from an earlier start() is still running and is
    // used again.
    if (!m_polkit.isRunning()) {
        if (!m_polkit.startTemplate(
                u"polkitd"_s, u"org.freedesktop.PolicyKit1"_s, u"/org/freedesktop/PolicyKit1/Authority"_s)
            || !m_polkit.callMock(u"AllowUnknown"_s, { true })) {
            m_error = u"python3-dbusmock's polkitd did not start"_s;
            return false;
        }
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns a list of its own, so removing entries inside the loop does not disturb it.
    // Every inherited DBUS_ variable goes, so that none can lead the daemon to another bus.
    for (const QString &name : environment.keys()) {
        if (name.startsWith(u"DBUS_"_s))
            environment.remove(name);
    }
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, address);
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
    m_process.setProcessEnvironment(environment);
    m_process.start(program(),
        { u"--test-enable"_s, u"--test-no-udev"_s, u"--test-no-qrtr"_s, u"--test-no-suspend-resume"_s,
            u"--no-auto-scan"_s, u"--log-level=DEBUG"_s, u"--log-timestamps"_s,
            u"--log-file="_s + m_dir.filePath(u"ModemManager.log"_s) });
    if (!m_process.waitForStarted(deadlineMs)) {
        m_error = program() + u" did not start: "_s + m_process.errorString();
        return false;
    }
    QDBusConnection probe = m_bus.connect(u"modemmanager-probe"_s);
    const bool owned = QTest::qWaitFor(
        [&] {
            // A process that has died also ends the wait, instead of using up the deadline. A true
            // result therefore does not prove that the name is owned, which is why the state is
            // tested again below.
            return m_process.state() != QProcess::Running || probe.interface()->isServiceRegistered(service).value();
        },
        deadlineMs);
    if (!owned || m_process.state() != QProcess::Running) {
        m_error = u"ModemManager did not take its name on the bus"_s;
        return false;
    }
    return true;
}

bool RealModemManager::callMethod(const QString &path, const QString &interface, const QString &method,
    const QVariantList &arguments, QVariantList *results, int timeoutMs) const
{
    QDBusConnection connection = m_bus.connect(u"modemmanager-client"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    // Block waits without running this thread's event loop, so nothing that depends on that loop
    // moves on until the reply or the timeout.
    const QDBusMessage reply = connection.call(call, QDBus::Block, timeoutMs);
    // A timeout or a lost connection also comes back as an error message, so this one test covers
    // those failures.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_error = method + u" on "_s + path + u": "_s + errorText(reply);
        return false;
    }
    if (results)
        *results = reply.arguments();
    return true;
}

QString RealModemManager::addModem(const FakeAtModem &modem)
{
    m_error.clear();
    // The profile's name also names the device (/virtual/<name>).
    const QString profile = QFileInfo(modem.path()).fileName();
    // The reply only says that the profile was accepted; the modem object appears later, hence the
    // polling below.
    if (!callMethod(ModemManagerNames::path, testInterface, u"SetProfile"_s,
            { profile, u"generic"_s, QStringList { modem.path() } }))
        return {};
    // Exported once probed: the modem whose primary port is the socket.
    QString exported;
    const auto isExported = [&] {
        QVariantList results;
        // A failed query counts as "not yet" and is tried again, but its text stays in m_error for
        // the message given at the deadline.
        if (!callMethod(ModemManagerNames::path, objectManagerInterface, u"GetManagedObjects"_s, {}, &results))
            return false;
        // The reply maps each object path to its interfaces, and each interface to its properties.
        const QDBusArgument objects = results.value(0).value<QDBusArgument>();
        QMap<QDBusObjectPath, QMap<QString, QVariantMap>> map;
        objects >> map;
        for (auto object = map.cbegin(); object != map.cend(); ++object) {
            const QVariantMap properties = object->value(modemInterface);
            // Matching the port picks this modem out when several are exported. Asking for the
            // voice interface too means that the path returned can be used with calls().
            if (properties.value(u"PrimaryPort"_s).toString() == modem.path() && object->contains(voiceInterface)) {
                exported = object.key().path();
                return true;
            }
        }
        return false;
    };
    if (!QTest::qWaitFor(isExported, deadlineMs)) {
        m_error = u"ModemManager did not export a modem with voice on "_s + modem.path()
            + (m_error.isEmpty() ? QString() : u" ("_s + m_error + u')');
        return {};
    }
    // Enable opens the port for good: from then on the modem's rings reach
    // ModemManager.
    if (!callMethod(exported, modemInterface, u"Enable"_s, { true }))
        return {};
    return exported;
}

QList<RealModemManager::Call> RealModemManager::calls(const QString &modem) const
{
    QList<Call> calls;
    QVariantList results;
    // An empty list stands for no calls as well as for a failed ListCalls; only the failure writes
    // m_error.
    if (!callMethod(modem, voiceInterface, u"ListCalls"_s, {}, &results))
        return calls;
    QList<QDBusObjectPath> paths;
    results.value(0).value<QDBusArgument>() >> paths;
    for (const QDBusObjectPath &path : std::as_const(paths)) {
        QVariantList properties;
        // A call can vanish between ListCalls and this query; it is left out and the others are
        // still returned.
        if (!callMethod(path.path(), propertiesInterface, u"GetAll"_s, { callInterface }, &properties))
            continue;
        QVariantMap values;
        properties.value(0).value<QDBusArgument>() >> values;
        // A property missing from the reply becomes state 0 or an empty number.
        calls.append({ path.path(), values.value(u"State"_s).toInt(), values.value(u"Number"_s).toString() });
    }
    return calls;
}

bool RealModemManager::accept(const QString &call)
{
    return callMethod(call, callInterface, u"Accept"_s, {});
}

bool RealModemManager::hangUp(const QString &call)
{
    return callMethod(call, callInterface, u"Hangup"_s, {});
}

bool RealModemManager::stop()
{
    // Never started and already ended both count as success, with no look at the exit code. This
    // also lets the destructor follow an explicit stop().
    if (m_process.state() == QProcess::NotRunning)
        return true;
    ::kill(pid_t(m_process.processId()), SIGTERM);
    // SIGKILL only clears the process away so that it does not linger; the result is false even
    // when the kill works.
    if (!m_process.waitForFinished(deadlineMs)) {
        m_error = u"ModemManager did not end on SIGTERM"_s;
        m_process.kill();
        m_process.waitForFinished(deadlineMs);
        return false;
    }
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
        m_error = u"ModemManager ended with "_s + QString::number(m_process.exitCode());
        return false;
    }
    // The bus drops the name when it notices the closed connection, which can be shortly after the
    // process has ended. Waiting for that keeps a following start() from taking the old owner for
    // the new one.
    if (!m_bus.waitForName(service, false, deadlineMs)) {
        m_error = u"ModemManager's name stayed on the bus"_s;
        return false;
    }
    return true;
}

QString RealModemManager::log() const
{
    QFile file(m_dir.filePath(u"ModemManager.log"_s));
    // Empty as well when the file cannot be opened, as before the first start().
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
