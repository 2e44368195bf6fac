// SPDX-License-Identifier: MIT
#include "E2eSupport.h"

#include "PrivateBus.h"
#include "PropertyList.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace E2eSupport {

QProcessEnvironment environment(
    const QString &home, const QString &bin, const QString &sessionBus, const QString &systemBus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"CORVANE_STUB_DB"_s, home + u"/calls.sqlite"_s);
    env.insert(u"PATH"_s, bin + u':' + env.value(u"PATH"_s));
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, sessionBus);
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, systemBus);
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    return env;
}

Monitor::Monitor()
{
    PrivateBus::endWithTest(m_process);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
}

Monitor::~Monitor()
{
    kill();
}

bool Monitor::start(const QProcessEnvironment &environment, const QStringList &arguments)
{
    m_log.clear();
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(qEnvironmentVariable("CORVANE_SKYPE_MONITOR"), arguments);
    return m_process.waitForStarted(deadline);
}

QString Monitor::log()
{
    m_log += m_process.readAllStandardError();
    return QString::fromUtf8(m_log);
}

bool Monitor::waitForLog(const QString &text, int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return log().count(text) >= count; }, timeoutMs);
}

int Monitor::quit(int signalNumber, int timeoutMs)
{
    if (m_process.state() != QProcess::Running)
        return -1;
    ::kill(pid_t(m_process.processId()), signalNumber);
    if (!m_process.waitForFinished(timeoutMs))
        return -1;
    log();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void Monitor::kill()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(deadline);
    }
}

QString firstMissingInOrder(const QString &log, const QStringList &lines)
{
    qsizetype from = 0;
    for (const QString &line : lines) {
        const qsizetype at = log.indexOf(line, from);
        if (at < 0)
            return line;
        from = at + line.size();
    }
    return QString();
}

QVariantMap skypeAlone()
{
    return { { u"sipEnabled"_s, false }, { u"modemEnabled"_s, false }, { u"kdeConnectEnabled"_s, false } };
}

bool writeMonitorSettings(const QString &home, const QVariantMap &values)
{
    const QString folder = home + u"/.config/Library/Preferences"_s;
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray xml = PropertyList::writeXml(values);
    QFile file(folder + u"/com.corvane.skypemonitor.plist"_s);
    return !xml.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml) == xml.size();
}

QList<StubEntry> stubEntries(const QProcessEnvironment &environment)
{
    QProcess list;
    list.setProcessEnvironment(environment);
    list.start(qEnvironmentVariable("CORVANE_STUB"), { u"list"_s });
    if (!list.waitForFinished(deadline) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        return {};
    QList<StubEntry> entries;
    const QList<QByteArray> lines = list.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        QStringList fields = TestSupport::stubListFields(line);
        while (fields.size() < 7)
            fields << QString();
        entries.append({ fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6] });
    }
    return entries;
}

} // namespace E2eSupport
