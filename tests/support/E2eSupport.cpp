// SPDX-License-Identifier: MIT
#include "E2eSupport.h"

#include "PrivateBus.h"
#include "TestSupport.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace E2eSupport {

bool startStandIn(QProcess &process, const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, bool keepOutput)
{
    PrivateBus::endWithTest(process);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(keepOutput ? QString() : QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForStarted(deadline);
}

void killAndWait(QProcess &process)
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(deadline);
    }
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
    killAndWait(m_process);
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

QVariantMap onlySource(const QString &enabledKey)
{
    QVariantMap settings;
    for (const QString &key : { u"skypeEnabled"_s, u"sipEnabled"_s, u"modemEnabled"_s, u"kdeConnectEnabled"_s })
        settings.insert(key, key == enabledKey);
    return settings;
}

QVariantMap skypeAlone()
{
    return onlySource(u"skypeEnabled"_s);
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
