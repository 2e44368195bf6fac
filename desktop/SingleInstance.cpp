// SPDX-License-Identifier: MIT
#include "SingleInstance.h"

#include "ApplicationAdaptor.h"
#include "DesktopNames.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString name(const char16_t *text)
{
    return QString::fromUtf16(text);
}

// A name asked for at most this often: an owner that keeps leaving just as
// we ask would otherwise keep us in the loop.
constexpr int claimAttempts = 3;

} // namespace

SingleInstance::SingleInstance(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    new ApplicationAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    release();
    if (m_registeredObject)
        m_bus.unregisterObject(name(DesktopNames::applicationPath));
}

SingleInstance::Result SingleInstance::claim(bool activateOther, int timeoutMs)
{
    if (!m_bus.isConnected())
        return { Outcome::NoBus, m_bus.lastError().isValid() ? m_bus.lastError().message() : u"no session bus"_s };
    const QString service = name(DesktopNames::applicationId);
    const QString path = name(DesktopNames::applicationPath);
    // The object is there before the name, so that whoever finds the name
    // finds the interface too.
    if (!m_registeredObject)
        m_registeredObject = m_bus.registerObject(path, this, QDBusConnection::ExportAdaptors);

    QString error;
    for (int attempt = 0; attempt < claimAttempts; ++attempt) {
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
            service, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (!reply.isValid())
            return { Outcome::NoBus, reply.error().message() };
        if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_ownsName = true;
            return { Outcome::Primary, QString() };
        }
        if (!activateOther)
            return { Outcome::OtherRunning, QString() };

        const QString owner = m_bus.interface()->serviceOwner(service).value();
        QDBusMessage activate
            = QDBusMessage::createMethodCall(service, path, name(DesktopNames::applicationInterface), u"Activate"_s);
        activate << QVariantMap();
        const QDBusMessage answer = m_bus.call(activate, QDBus::Block, timeoutMs);
        if (answer.type() == QDBusMessage::ReplyMessage)
            return { Outcome::OtherRunning, QString() };
        error = answer.errorMessage();
        // An owner that was just quitting (its name not yet released, or it
        // left without answering) makes room: ask for the name again. One
        // that is still there did not answer.
        if (!owner.isEmpty() && m_bus.interface()->serviceOwner(service).value() == owner)
            break;
    }
    return { Outcome::OtherUnreachable, error };
}

void SingleInstance::release()
{
    if (std::exchange(m_ownsName, false))
        m_bus.interface()->unregisterService(name(DesktopNames::applicationId));
}

void SingleInstance::Activate(const QVariantMap &)
{
    Q_EMIT activationRequested();
}

void SingleInstance::Open(const QStringList &, const QVariantMap &)
{
    Q_EMIT activationRequested();
}

void SingleInstance::ActivateAction(const QString &actionName, const QVariantList &, const QVariantMap &)
{
    sendErrorReply(QDBusError::NotSupported, u"no action %1"_s.arg(actionName));
}
