// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QSocketNotifier;

// A stand-in for logind on a private bus: owns org.freedesktop.login1, serves
// org.freedesktop.login1.Manager.Inhibit at /org/freedesktop/login1 as logind
// does (the caller gets the write end of a pipe and holds the inhibitor until
// every copy of it is closed), records each inhibitor and when it is let go,
// and sends PrepareForSleep.
class LogindStandIn : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    ~LogindStandIn() override;

    // Takes the name and exports the object on connection; false when it cannot.
    bool start(const QDBusConnection &connection);
    void stop();
    bool prepareForSleep(bool start);

    // "what who why mode", one per Inhibit call, in order.
    QStringList inhibits;
    // Inhibitors handed out and not yet let go.
    int held() const;
    // How many were let go, in all.
    int released = 0;
    // When a call should fail: its D-Bus error name (empty: none).
    QString failWith;
    // Inhibit calls get no answer at all, as from a logind that hangs.
    bool hang = false;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why,
                                    const QString &mode);

Q_SIGNALS:
    void inhibitorReleased();

private:
    struct Inhibitor
    {
        int readEnd = -1;
        QSocketNotifier *notifier = nullptr;
    };
    QDBusConnection m_connection{QString()};
    std::vector<std::unique_ptr<Inhibitor>> m_inhibitors;
};
