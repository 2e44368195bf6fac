// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QVariantMap>

// One monitor per session: the running one owns the application id on the
// session bus and serves org.freedesktop.Application on the application
// path; a second start finds the name taken, asks the owner to activate
// (raise its window) and ends, so that no call is reported twice.
class SingleInstance : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    enum class Outcome {
        // This process owns the name and serves activation requests.
        Primary,
        // Another process owns the name (and, when asked, was activated).
        OtherRunning,
        // Another process owns the name but did not answer.
        OtherUnreachable,
        // No session bus, or it refused the name: this process runs alone,
        // unguarded.
        NoBus,
    };
    struct Result
    {
        Outcome outcome;
        // Why, for OtherUnreachable and NoBus.
        QString error;
    };

    explicit SingleInstance(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Serves the interface, then asks for the name. When it is taken and
    // activateOther is set, calls the owner's Activate, waiting at most
    // timeoutMs; an owner that leaves meanwhile lets this process try again.
    Result claim(bool activateOther, int timeoutMs = 10000);
    // Gives the name up, for a process that no longer monitors but has yet to
    // end (quit waits for the last scripts): a start from then on is the next
    // monitor rather than a request for this one's window.
    void release();

public Q_SLOTS:
    // org.freedesktop.Application, called through the generated adaptor.
    void Activate(const QVariantMap &platformData);
    // The monitor opens no documents: opening raises the window as well.
    void Open(const QStringList &uris, const QVariantMap &platformData);
    // No actions: refused with NotSupported.
    void ActivateAction(const QString &actionName, const QVariantList &parameter, const QVariantMap &platformData);

Q_SIGNALS:
    // Another start (or any peer) asked for the window.
    void activationRequested();

private:
    QDBusConnection m_bus;
    bool m_registeredObject = false;
    bool m_ownsName = false;
};
