// SPDX-License-Identifier: MIT
#include "SleepWatcher.h"

#include "SystemLog.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusServiceWatcher>

using namespace Qt::StringLiterals;

namespace {
const QString login1Service = u"org.freedesktop.login1"_s;
const QString login1Path = u"/org/freedesktop/login1"_s;
const QString managerInterface = u"org.freedesktop.login1.Manager"_s;
const QString prepareForSleep = u"PrepareForSleep"_s;
} // namespace

SleepWatcher::SleepWatcher(QObject *parent)
    : SleepWatcher(QDBusConnection::systemBus(), parent)
{
}

SleepWatcher::SleepWatcher(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , m_bus(systemBus)
{
    watch();
}

void SleepWatcher::watch()
{
    if (!m_bus.isConnected()) {
        SystemLog::write(u"No system bus: sleep and wake are not followed."_s);
        return;
    }
    auto *watcher = new QDBusServiceWatcher(login1Service, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { m_owner = newOwner; });
    // No sender in the match: the check against the owner below is ours, so
    // it holds whatever the bus routes to us.
    m_watching = m_bus.connect(QString(), login1Path, managerInterface, prepareForSleep, this,
                               SLOT(onPrepareForSleep(bool, QDBusMessage)));
    if (!m_watching)
        SystemLog::write(u"Cannot follow sleep and wake: "_s + m_bus.lastError().message());
    owner();
}

QString SleepWatcher::owner()
{
    const QDBusReply<QString> reply = m_bus.interface()->serviceOwner(login1Service);
    m_owner = reply.isValid() ? reply.value() : QString();
    return m_owner;
}

void SleepWatcher::onPrepareForSleep(bool start, const QDBusMessage &message)
{
    const QString sender = message.service();
    if (sender.isEmpty() || sender != (m_owner.isEmpty() ? owner() : m_owner))
        return;
    if (start)
        Q_EMIT systemWillSleep();
    else
        Q_EMIT systemDidWake();
}
