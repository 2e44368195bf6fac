// SPDX-License-Identifier: MIT
#include "PrivateBus.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

// The standard session bus without its service folders (and so without
// activation), and without the machine's local additions.
static const char config[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <!-- users -->
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <limit name="max_incoming_bytes">1000000000</limit>
  <limit name="max_incoming_unix_fds">250000000</limit>
  <limit name="max_outgoing_bytes">1000000000</limit>
  <limit name="max_outgoing_unix_fds">250000000</limit>
  <limit name="max_message_size">1000000000</limit>
  <limit name="auth_timeout">240000</limit>
  <limit name="pending_fd_timeout">150000</limit>
  <limit name="max_completed_connections">100000</limit>
  <limit name="max_incomplete_connections">10000</limit>
  <limit name="max_connections_per_user">100000</limit>
  <limit name="max_names_per_connection">50000</limit>
  <limit name="max_match_rules_per_connection">50000</limit>
  <limit name="max_replies_per_connection">50000</limit>
</busconfig>
)";

// SIGTERM gets five seconds before SIGKILL. The last wait collects the killed process, and returns
// at once when the daemon has already ended.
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
    // The modifier runs in the child between fork and exec, so it has to be set before the process
    // is started. Linux ties the signal to the thread that forked, not to the whole process: start
    // the process from a thread that lasts as long as the test.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool PrivateBus::start()
{
    const QString configFile = m_configDir.filePath(u"bus.conf"_s);
    QFile file(configFile);
    QByteArray text(config);
    QByteArray users;
    for (const QString &user : std::as_const(m_allowedUsers))
        users += "<allow user=\"" + user.toUtf8() + "\"/>";
    // Done with no allowed users too; the placeholder is then replaced by nothing and the default
    // policy stands alone.
    text.replace("<!-- users -->", users);
    if (!m_configDir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return false;
    // Closing flushes QFile's buffer, so the daemon finds the whole configuration when it starts.
    file.close();
    endWithTest(m_daemon);
    m_daemon.setProgram(u"dbus-daemon"_s);
    m_daemon.setArguments(
        {u"--config-file="_s + configFile, u"--nofork"_s, u"--nopidfile"_s, u"--print-address=1"_s});
    // What the daemon says goes straight to the test's standard error: a pipe
    // nobody reads would fill, and a daemon blocked writing to it delivers
    // nothing more.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start();
    if (!m_daemon.waitForStarted(30000))
        return false;
    QByteArray output;
    // One deadline covers all the reads, so output that trickles in cannot stretch the wait past
    // 30 seconds.
    QDeadlineTimer deadline(30000);
    // The address may arrive in pieces; only the newline shows that it is complete.
    while (!output.contains('\n') && !deadline.hasExpired()) {
        if (!m_daemon.waitForReadyRead(int(deadline.remainingTime())))
            break;
        output += m_daemon.readAllStandardOutput();
    }
    // Without a newline indexOf() gives -1, for which QByteArray::left() returns nothing, so half
    // an address is never kept and start() fails.
    m_address = QString::fromUtf8(output.left(output.indexOf('\n')).trimmed());
    return !m_address.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString &connectionName) const
{
    // Qt returns the existing connection when the name is already in use, so callers that repeat a
    // name share one connection.
    return QDBusConnection::connectToBus(m_address, connectionName);
}

bool PrivateBus::waitForName(const QString &name, bool owned, int timeoutMs) const
{
    // One probe per bus: a connection name stands for one bus.
    QDBusConnection probe = connect(u"private-bus-probe-"_s + m_address);
    if (!probe.isConnected())
        return false;
    // qWaitFor checks before it waits, so a state already reached returns at once, and it handles
    // events between checks.
    return QTest::qWaitFor([&] { return probe.interface()->isServiceRegistered(name).value() == owned; }, timeoutMs);
}
