// SPDX-License-Identifier: MIT
#include "DBusMock.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

using namespace Qt::StringLiterals;

namespace {
// python-dbusmock offers this interface on its mock objects for controlling them, beside the
// interfaces they imitate.
const QString mockInterface = u"org.freedesktop.DBus.Mock"_s;
}

DBusMock::DBusMock(const PrivateBus &bus)
    : m_bus(bus)
{
    PrivateBus::endWithTest(m_process);
}

DBusMock::~DBusMock()
{
    stop();
}

// Success takes two steps: the interpreter launches within 10 s, then the service name shows up on
// the bus within 30 s. The first alone says nothing about the mock being reachable.
bool DBusMock::start(const QStringList &arguments, const QString &service)
{
    // stop() waits on the name in m_service, so it has to run before the new name is stored.
    stop();
    m_service = service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_bus.address());
    env.remove(u"DBUS_SYSTEM_BUS_ADDRESS"_s);
    m_process.setProcessEnvironment(env);
    // Python's errors reach the test's own standard error, while the mock's log on standard output
    // is discarded.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // Debian's python3-dbusmock is a module of the system's interpreter, which
    // need not be the first python3 on PATH. --session: the private bus, even
    // for a template of the system bus (polkitd).
    m_process.start(u"/usr/bin/python3"_s, QStringList { u"-m"_s, u"dbusmock"_s, u"--session"_s } + arguments);
    // Python starts slowly on a loaded machine.
    return m_process.waitForStarted(10000) && m_bus.waitForName(service, true, 30000);
}

bool DBusMock::startTemplate(
    const QString &templateName, const QString &service, const QString &objectPath, const QString &parametersJson)
{
    // Kept for calls(), callMock(), clearCalls() and emitSignal(), which all address this object.
    m_objectPath = objectPath;
    QStringList arguments { u"--template"_s, templateName };
    if (!parametersJson.isEmpty())
        arguments << u"--parameters"_s << parametersJson;
    return start(arguments, service);
}

bool DBusMock::startBare(const QString &service, const QString &objectPath, const QString &interface)
{
    m_objectPath = objectPath;
    // dbusmock takes name, path and interface as positional arguments. The object starts without
    // methods of its own; tests can add them through callMock(), for example with AddMethod.
    return start({ service, objectPath, interface }, service);
}

void DBusMock::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills only after 10 s; the second wait then collects the killed
    // process.
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    m_process.waitForFinished(5000);
    // The bus may drop the name a little after the exit. Waiting for that keeps a following
    // start() from taking the old owner for the new one.
    m_bus.waitForName(m_service, false);
}

QList<QVariantList> DBusMock::calls(const QString &method) const
{
    QDBusConnection connection = m_bus.connect(u"dbusmock-reader"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_objectPath, mockInterface, u"GetMethodCalls"_s);
    call << method;
    const QDBusMessage reply = connection.call(call, QDBus::Block, 10000);
    QList<QVariantList> result;
    // An error or a timeout gives the same empty list as a method that was never called.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return result;
    // a(tav): the time of each call and its arguments.
    const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
    // QDBusArgument is read strictly in sequence, so the time must be extracted even though it is
    // dropped. A log of (1700, ["a", 1]) becomes the single entry ["a", 1].
    calls.beginArray();
    while (!calls.atEnd()) {
        quint64 time = 0;
        QVariantList arguments;
        calls.beginStructure();
        calls >> time >> arguments;
        calls.endStructure();
        result.append(arguments);
    }
    calls.endArray();
    return result;
}

bool DBusMock::callMock(const QString &method, const QVariantList &arguments) const
{
    QDBusConnection connection = m_bus.connect(u"dbusmock-reader"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_objectPath, mockInterface, method);
    // Each element becomes an argument of its own, so the list must match the mock method's
    // parameters in number and type. The method's return value is dropped; true means only that it
    // replied without an error.
    call.setArguments(arguments);
    return connection.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

bool DBusMock::clearCalls() const
{
    QDBusConnection connection = m_bus.connect(u"dbusmock-reader"_s);
    // Empties the mock's log, so that calls() afterwards reports only what came later.
    const QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_objectPath, mockInterface, u"ClearCalls"_s);
    return connection.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}

bool DBusMock::emitSignal(
    const QString &interface, const QString &name, const QString &signature, const QVariantList &arguments) const
{
    // EmitSignal takes four arguments, the last being the whole list, hence the QVariant around
    // it. The signature describes that list's contents: "si" goes with a string and an int. True
    // means the mock accepted the request, not that a receiver has handled the signal yet.
    QDBusConnection connection = m_bus.connect(u"dbusmock-reader"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, m_objectPath, mockInterface, u"EmitSignal"_s);
    // av: each argument in a variant of its own.
    call << interface << name << signature << QVariant(arguments);
    return connection.call(call, QDBus::Block, 10000).type() == QDBusMessage::ReplyMessage;
}
