// SPDX-License-Identifier: MIT
#include "SkypeClientObject.h"

#include "SkypeClientAdaptor.h"
#include "SkypeDBusNames.h"
#include "SkypeDBusTransport.h"

#include <QDBusMessage>

SkypeClientObject::SkypeClientObject(SkypeDBusTransport *transport)
    : QObject(transport)
    , m_transport(transport)
{
    new SkypeClientAdaptor(this);
}

void SkypeClientObject::Notify(const QString &line)
{
    // Any peer on the bus can call us; only Skype may speak for Skype.
    if (calledFromDBus() && !m_transport->isSkypeSender(message().service())) {
        sendErrorReply(QString::fromUtf16(SkypeDBus::accessDenied),
                       QStringLiteral("Notify is accepted only from the owner of com.Skype.API"));
        return;
    }
    m_transport->receiveNotification(line);
}
