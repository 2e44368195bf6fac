// SPDX-License-Identifier: MIT
#include "DBusCallSource.h"

#include "SystemLog.h"
#include "UiText.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace {
// Follows one D-Bus service by its name. start() subscribes to the subclass's matches and starts
// m_owner, whose changes reach onOwnerChanged(); that moves the source to waiting or calls
// serviceFound(). Signals come in through onSignal(), which hands those of the current owner to
// the first fitting match. m_generation grows with each accepted owner change and each stop, so
// that a subclass can tell late replies.
const char *const signalSlot = SLOT(onSignal(QDBusMessage));
} // namespace

DBusCallSource::DBusCallSource(const QDBusConnection &bus, const QString &service, const Texts &texts,
                               QObject *parent)
    : CallSource(parent)
    , m_bus(bus)
    , m_owner(bus, service)
    , m_texts(texts)
{
    connect(&m_owner, &DBusServiceOwner::ownerChanged, this, &DBusCallSource::onOwnerChanged);
}

DBusCallSource::~DBusCallSource()
{
    // Not stop(): that calls forgetService(), which is pure virtual again once the subclass part
    // is destroyed.
    unsubscribe();
}

void DBusCallSource::start()
{
    if (m_started)
        return;
    if (!m_bus.isConnected() || !subscribe()) {
        if (m_bus.isConnected()) {
            SystemLog::write(sourceName() + u": cannot follow the signals of "_s + m_owner.service() + u": "_s
                             + m_bus.lastError().message());
        }
        // Some matches may have been connected before or after the one that failed; this takes
        // them back.
        unsubscribe();
        const QString reason = UiText::ui_(m_texts.noBus);
        Q_EMIT message(reason);
        setState(State::Disconnected, reason);
        return;
    }
    m_started = true;
    m_waitingAnnounced = false;
    m_ownerAnswered = false;
    setState(State::Waiting);
    // Comes last because onOwnerChanged() ignores any answer while m_started is false.
    m_owner.start();
}

void DBusCallSource::stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_owner.stop();
    unsubscribe();
    forgetService(false);
    m_following.clear();
    ++m_generation;
    setState(State::Disconnected);
}

bool DBusCallSource::subscribe()
{
    m_matches = matches();
    bool ok = true;
    for (const Match &match : std::as_const(m_matches)) {
        // The connect stands before "&& ok", so an earlier failure does not skip the remaining
        // matches.
        ok = m_bus.connect(QString(), match.path, match.interface, match.member, match.arguments, QString(), this,
                           signalSlot)
            && ok;
    }
    return ok;
}

void DBusCallSource::unsubscribe()
{
    // Walks the stored list, since disconnect needs the same arguments as connect and matches()
    // may answer differently by now.
    for (const Match &match : std::as_const(m_matches)) {
        m_bus.disconnect(QString(), match.path, match.interface, match.member, match.arguments, QString(), this,
                         signalSlot);
    }
    m_matches.clear();
}

void DBusCallSource::onSignal(const QDBusMessage &message)
{
    if (!isFromService(message))
        return;
    for (const Match &match : std::as_const(m_matches)) {
        if (match.member != message.member() || match.interface != message.interface()
            || (!match.path.isEmpty() && match.path != message.path()))
            continue;
        // A copy: the handler may stop the source, and the matches go with it.
        const auto handler = match.handler;
        handler(message);
        return;
    }
}

void DBusCallSource::onOwnerChanged(const QString &owner)
{
    // The first answer passes even when it is empty and so equals m_following; otherwise the
    // waiting message would never be sent.
    if (!m_started || (m_ownerAnswered && owner == m_following))
        return;
    m_ownerAnswered = true;
    // When one owner directly replaces another, the old one is forgotten here before
    // serviceFound() runs for the new one.
    if (!m_following.isEmpty()) {
        forgetService(true);
        m_waitingAnnounced = true;
        Q_EMIT message(UiText::ui_(m_texts.wentAway));
        // Waiting drops the source's open calls (CallSourceReporter).
        setState(State::Waiting);
    }
    m_following = owner;
    ++m_generation;
    if (owner.isEmpty()) {
        if (!m_waitingAnnounced) {
            m_waitingAnnounced = true;
            Q_EMIT message(UiText::ui_(m_texts.waiting));
        }
        setState(State::Waiting);
        return;
    }
    serviceFound();
}
