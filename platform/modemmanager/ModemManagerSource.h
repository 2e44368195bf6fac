// SPDX-License-Identifier: MIT
#pragma once

#include "CallSource.h"
#include "DBusServiceOwner.h"

#include <QDBusConnection>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>

class QDBusMessage;

// Phone modems through ModemManager on the system bus (docs/call-sources.md
// has the interfaces as relied on here). The modems come from ModemManager's
// object manager; each modem with the Voice interface is followed, and each
// of its incoming calls is reported: rung when first seen ringing in or
// waiting, answered when active or held, ended when terminated or deleted.
// Calls already under way when the source starts are taken over (a call
// already active counts as rung and answered at once).
//
// Every signal and reply is taken only from the current owner of
// org.freedesktop.ModemManager1, checked on the message against the owner
// that DBusServiceOwner follows (no bus call per message). A modem that goes
// drops its open calls (dropped()); ModemManager leaving the bus drops them
// all (the state goes back to Waiting) and its return is followed. Without a
// system bus the source stays Disconnected and says so once.
class ModemManagerSource : public CallSource
{
    Q_OBJECT

public:
    // Beyond these, more modems or calls are not followed (one system-log
    // line each time).
    static constexpr int maxModems = 64;
    static constexpr int maxCalls = 1000;
    // ModemManager often learns the caller's number (CLIP) just after the
    // call appears: a ringing call without one waits this long for it.
    static constexpr int defaultNumberWaitMs = 2000;

    // On the system bus.
    explicit ModemManagerSource(QObject *parent = nullptr);
    // For tests: a bus standing in for the system bus.
    explicit ModemManagerSource(const QDBusConnection &systemBus, QObject *parent = nullptr);
    ~ModemManagerSource() override;

    QString sourceName() const override;
    QString detectedFormat() const override;
    void start() override;
    void stop() override;

    void setNumberWait(int ms) { m_numberWaitMs = ms; }
    // The followed modems' names, in no order.
    QStringList modemNames() const;
    // Calls known, reported or not.
    qsizetype callCount() const { return qsizetype(m_calls.size()); }

private Q_SLOTS:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onCallAdded(const QDBusMessage &message);
    void onCallDeleted(const QDBusMessage &message);
    void onCallStateChanged(const QDBusMessage &message);
    void onCallPropertiesChanged(const QDBusMessage &message);

private:
    struct Call
    {
        QString modem;
        bool known = false; // its properties have been read
        // Before they are, what its StateChanged signals told: the answer to
        // the read may reach us behind a later signal, so both are played.
        bool sawRinging = false;
        bool sawAnswered = false;
        bool sawTerminated = false;
        bool incoming = false;
        QString number;
        bool waitingForNumber = false;
        bool reported = false;
        bool answered = false;
    };

    bool subscribe(bool on);
    void onOwnerChanged(const QString &owner);
    void loseService();
    void listModems();
    void noteModem(const QString &path, const QHash<QString, QVariantMap> &interfaces);
    void addModem(const QString &path);
    void removeModem(const QString &path);
    void listCalls(const QString &modem);
    void addCall(const QString &path, const QString &modem);
    // The call's properties are read (or cannot be: nullptr, the call is gone).
    void settle(const QString &path, const QVariantMap *properties);
    void advance(const QString &path, int state);
    void report(const QString &path);
    void clear();
    bool isCurrent(const QDBusMessage &message, std::uint64_t generation) const;

    QDBusConnection m_bus;
    DBusServiceOwner m_owner;
    bool m_started = false;
    bool m_subscribed = false;
    bool m_waitingAnnounced = false;
    bool m_ownerAnswered = false;
    // The owner whose modems are followed, and a count that changes with it
    // (and with each stop), so that answers to an older owner are dropped.
    QString m_following;
    std::uint64_t m_generation = 0;
    int m_numberWaitMs = defaultNumberWaitMs;

    QHash<QString, QString> m_modems;      // followed modem path -> name
    QHash<QString, QString> m_modemModels; // any modem seen -> its Model
    std::map<QString, Call> m_calls;       // call path -> call
};
