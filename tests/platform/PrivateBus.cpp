// SPDX-License-Identifier: MIT
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

// Runs a private dbus-daemon as a child process and gives tests connections to it. start() has to
// succeed first, because connect() and waitForName() use the address it reads from the daemon's
// output. The destructor asks the daemon to end and kills it after five seconds without an answer.
PrivateBus::~PrivateBus()
{
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

void PrivateBus::endWithTest(QProcess &process)
{
    // Runs in the child before the program starts, so the daemon gets SIGTERM even when a crashed
    // test skips the destructor.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool PrivateBus::start()
{
    endWithTest(m_daemon);
    m_daemon.setProgram(u"dbus-daemon"_s);
    m_daemon.setArguments({u"--session"_s, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(30000))
        return false;
    QByteArray output;
    QDeadlineTimer deadline(30000);
    // The address may arrive in pieces, so output is gathered until its line is complete.
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (!m_daemon.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_daemon.readAllStandardOutput();
    }
    m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString &connectionName) const
{
    return QDBusConnection::connectToBus(m_address, connectionName);
}

bool PrivateBus::waitForName(const QString &name, bool owned, int timeoutMs) const
{
    // One probe per bus: a connection name stands for one bus.
    QDBusConnection probe = connect(u"private-bus-probe-"_s + m_address);
    if (!probe.isConnected())
        return false;
    // With owned false this waits for the name to disappear.
    return QTest::qWaitFor([&] { return probe.interface()->isServiceRegistered(name).value() == owned; }, timeoutMs);
}
