// SPDX-License-Identifier: MIT
#include "LogindStandIn.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Each inhibitor here is a pipe whose write end goes to the caller, while a notifier on the read
// end waits for it to close. start() comes first, since it stores the connection that
// prepareForSleep() sends on and stop() takes down. Entries stay in m_inhibitors after their
// release with readEnd at -1, so held() skips them and stop() does not close a descriptor twice.
LogindStandIn::~LogindStandIn()
{
    stop();
}

bool LogindStandIn::start(const QDBusConnection &connection)
{
    m_connection = connection;
    // The object goes up before the name, so whoever sees the name appear can already call
    // Inhibit.
    return m_connection.registerObject(u"/org/freedesktop/login1"_s, this, QDBusConnection::ExportAllSlots)
        && m_connection.interface()->registerService(u"org.freedesktop.login1"_s).isValid();
}

void LogindStandIn::stop()
{
    if (!m_connection.isConnected())
        return;
    m_connection.interface()->unregisterService(u"org.freedesktop.login1"_s);
    m_connection.unregisterObject(u"/org/freedesktop/login1"_s);
    for (const auto &inhibitor : m_inhibitors) {
        if (inhibitor->readEnd >= 0)
            ::close(inhibitor->readEnd);
        delete inhibitor->notifier;
    }
    m_inhibitors.clear();
    // Letting go of the connection makes the destructor's stop() return early after an explicit
    // one.
    m_connection = QDBusConnection(QString());
}

bool LogindStandIn::prepareForSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/login1"_s, u"org.freedesktop.login1.Manager"_s,
                                                     u"PrepareForSleep"_s);
    signal << start;
    return m_connection.send(signal);
}

int LogindStandIn::held() const
{
    int count = 0;
    for (const auto &inhibitor : m_inhibitors)
        count += inhibitor->readEnd >= 0 ? 1 : 0;
    return count;
}

QDBusUnixFileDescriptor LogindStandIn::Inhibit(const QString &what, const QString &who, const QString &why,
                                               const QString &mode)
{
    inhibits << QStringList{what, who, why, mode}.join(u' ');
    if (hang) {
        // A delayed reply makes Qt ignore the returned value; as nothing is sent later, the caller
        // waits until its own timeout.
        setDelayedReply(true);
        return {};
    }
    if (!failWith.isEmpty()) {
        sendErrorReply(failWith, u"inhibiting is not allowed here"_s);
        return {};
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        sendErrorReply(u"org.freedesktop.DBus.Error.Failed"_s, u"no pipe"_s);
        return {};
    }
    // The caller gets the write end; once all its copies are closed, the read
    // end sees the end of the file: the inhibitor is let go.
    auto inhibitor = std::make_unique<Inhibitor>();
    inhibitor->readEnd = ends[0];
    inhibitor->notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    // Growing the vector moves the unique_ptrs but not what they point to, so the lambda's pointer
    // stays good until stop().
    Inhibitor *raw = inhibitor.get();
    connect(inhibitor->notifier, &QSocketNotifier::activated, this, [this, raw] {
        char byte;
        // The notifier also fires for data, which is dropped a byte at a time; 0, the end of the
        // file, counts as the release.
        if (::read(raw->readEnd, &byte, 1) > 0)
            return;
        // A pipe at its end stays readable, so the notifier would keep firing if left enabled.
        raw->notifier->setEnabled(false);
        ::close(raw->readEnd);
        raw->readEnd = -1;
        ++released;
        Q_EMIT inhibitorReleased();
    });
    m_inhibitors.push_back(std::move(inhibitor));
    // QDBusUnixFileDescriptor duplicates the descriptor. The original has to be closed here, or
    // this process would itself hold the pipe open.
    const QDBusUnixFileDescriptor handedOut(ends[1]);
    ::close(ends[1]);
    return handedOut;
}
