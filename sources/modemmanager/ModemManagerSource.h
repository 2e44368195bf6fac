// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"
#include "DBusCallSource.h"

#include <QHash>
#include <QString>
#include <QStringList>

// Phone modems through ModemManager on the system bus (docs/call-sources.md
// has the interfaces as relied on here). The modems come from ModemManager's
// object manager; each modem with the Voice interface is followed, and each
// of its calls is reported: an incoming one rung when first seen ringing in
// or waiting, an outgoing one (Direction 2) when first seen dialling or
// ringing out; answered when active or held, ended when terminated or
// deleted, with the outcome its StateReason gives (outcomeOf()).
// Calls already under way when the source starts are taken over (a call
// already active counts as rung and answered at once).
//
// Signals and replies are taken only from the current owner of
// org.freedesktop.ModemManager1 (DBusCallSource). A modem that goes drops its
// open calls (dropped()); ModemManager leaving the bus drops them all (the
// state goes back to Waiting) and its return is followed. Without a system
// bus the source stays Disconnected and says so once.
class ModemManagerSource : public DBusCallSource
{
    Q_OBJECT

public:
    // Beyond these, more modems or calls are not followed (one system-log
    // line each time).
    static constexpr int maxModems = 64;
    static constexpr int maxCalls = 1000;
    // ModemManager learns the caller's number from +CLIP just after the call
    // appears, or after a plain RING only at its first AT+CLCC poll, some
    // 2.3 s later: a ringing call without one waits this long for it.
    static constexpr int defaultNumberWaitMs = 5000;

    // On the system bus.
    explicit ModemManagerSource(QObject *parent = nullptr);
    // For tests: a bus standing in for the system bus.
    explicit ModemManagerSource(const QDBusConnection &systemBus, QObject *parent = nullptr);

    QString sourceName() const override;
    QString detectedFormat() const override;

    // How a call ended, from its MMCallDirection, whether it was answered and
    // its last MMCallStateReason.
    static CallModel::Outcome outcomeOf(int direction, bool answered, int reason);

    void setNumberWait(int ms) { m_numberWaitMs = ms; }
    // The followed modems' names, in no order.
    QStringList modemNames() const;
    // Calls known, reported or not.
    qsizetype callCount() const { return m_calls.size(); }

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
        int direction = 0; // MMCallDirection
        // The latest MMCallStateReason: from StateChanged, else from the read.
        int reason = 0;
        bool reasonFromSignal = false;
        QString number;
        bool waitingForNumber = false;
        bool reported = false;
        bool answered = false;
    };

    QList<Match> matches() override;
    void serviceFound() override;
    void forgetService(bool wentAway) override;

    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onCallAdded(const QDBusMessage &message);
    void onCallDeleted(const QDBusMessage &message);
    void onCallStateChanged(const QDBusMessage &message);
    void onCallPropertiesChanged(const QDBusMessage &message);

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
    void end(const QString &path);

    int m_numberWaitMs = defaultNumberWaitMs;

    QHash<QString, QString> m_modems;      // followed modem path -> name
    QHash<QString, QString> m_modemModels; // any modem seen -> its Model
    BoundedCallTable<Call> m_calls { maxCalls }; // call path -> call
};
