// SPDX-License-Identifier: MIT
#include "SleepWatcher.h"

#include "SystemLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QMetaObject>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString login1Service = u"org.freedesktop.login1"_s;
const QString login1Path = u"/org/freedesktop/login1"_s;
const QString managerInterface = u"org.freedesktop.login1.Manager"_s;
const QString prepareForSleep = u"PrepareForSleep"_s;
const QString inhibitWho = u"Corvane Skype Monitor"_s;
const QString inhibitWhy = u"Detaching from Skype before the computer sleeps"_s;
// More than logind ever sends before we know who it is.
constexpr size_t maxEarlySignals = 8;
} // namespace

SleepWatcher::SleepWatcher(QObject *parent)
    : SleepWatcher(QDBusConnection::systemBus(), parent)
{
}

SleepWatcher::SleepWatcher(const QDBusConnection &systemBus, QObject *parent)
    : QObject(parent)
    , m_bus(systemBus)
    , m_login1(systemBus, login1Service)
{
    connect(&m_login1, &DBusServiceOwner::ownerChanged, this, &SleepWatcher::judgeEarly);
    watch();
}

SleepWatcher::~SleepWatcher()
{
    if (m_inhibitor >= 0)
        ::close(m_inhibitor);
}

void SleepWatcher::watch()
{
    if (!m_bus.isConnected()) {
        SystemLog::write(u"No system bus: sleep and wake are not followed."_s);
        return;
    }
    // No sender in the match: the check against the owner below is ours, so
    // it holds whatever the bus routes to us.
    m_watching = m_bus.connect(QString(), login1Path, managerInterface, prepareForSleep, this,
                               SLOT(onPrepareForSleep(bool, QDBusMessage)));
    if (!m_watching)
        SystemLog::write(u"Cannot follow sleep and wake: "_s + m_bus.lastError().message());
    m_login1.start();
}

void SleepWatcher::judgeEarly()
{
    for (const Early &early : std::exchange(m_early, {})) {
        if (m_login1.isFromOwner(early.message))
            handlePrepareForSleep(early.start);
    }
}

void SleepWatcher::onPrepareForSleep(bool start, const QDBusMessage &message)
{
    if (!m_login1.isOwnerKnown()) {
        if (m_early.size() < maxEarlySignals)
            m_early.push_back({ start, message });
        return;
    }
    if (!m_login1.isFromOwner(message))
        return;
    handlePrepareForSleep(start);
}

void SleepWatcher::handlePrepareForSleep(bool start)
{
    if (start) {
        m_preparingForSleep = true;
        // The monitor stops and logs it; only then may the system sleep.
        Q_EMIT systemWillSleep();
        scheduleRelease();
        return;
    }
    m_preparingForSleep = false;
    Q_EMIT systemDidWake();
    if (m_delayWanted)
        takeInhibitor();
}

void SleepWatcher::setDelayWanted(bool wanted)
{
    m_delayWanted = wanted;
    if (wanted)
        takeInhibitor();
    else
        scheduleRelease();
}

void SleepWatcher::takeInhibitor()
{
    if (!m_bus.isConnected() || m_preparingForSleep || m_inhibitor >= 0 || m_inhibitCall)
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(login1Service, login1Path, managerInterface, u"Inhibit"_s);
    inhibit << u"sleep"_s << inhibitWho << inhibitWhy << u"delay"_s;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(inhibit), this);
    m_inhibitCall = watcher;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        // The reply holds a copy of the descriptor: it goes with the watcher.
        w->deleteLater();
        m_inhibitCall.clear();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (!reply.isValid() || !reply.value().isValid()) {
            logOnce(u"Sleep will not wait for the monitor: no logind inhibitor ("_s + reply.error().message() + u")"_s);
            return;
        }
        m_lastLogged.clear();
        if (!m_delayWanted || m_preparingForSleep)
            return;
        // Our own copy, closed on exec: a script runner must not hold it.
        m_inhibitor = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        if (m_inhibitor >= 0)
            Q_EMIT inhibitorChanged(true);
    });
}

void SleepWatcher::scheduleRelease()
{
    // From the event loop: what the caller queued before (log entries) goes first.
    if (m_releaseScheduled)
        return;
    m_releaseScheduled = true;
    QMetaObject::invokeMethod(this, &SleepWatcher::releaseInhibitor, Qt::QueuedConnection);
}

void SleepWatcher::releaseInhibitor()
{
    m_releaseScheduled = false;
    if (m_delayWanted && !m_preparingForSleep)
        return;
    if (m_inhibitor < 0)
        return;
    ::close(m_inhibitor);
    m_inhibitor = -1;
    Q_EMIT inhibitorChanged(false);
}

void SleepWatcher::logOnce(const QString &text)
{
    if (text == m_lastLogged)
        return;
    m_lastLogged = text;
    SystemLog::write(text);
}
