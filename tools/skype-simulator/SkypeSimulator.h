// SPDX-License-Identifier: MIT
#pragma once

#include "SkypeCallClock.h"
#include "StandInPlayer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QStringList>
#include <QTimer>

#include <deque>

// A stand-in for Skype's desktop client on the session bus: owns
// com.Skype.API, answers Invoke as Skype does and plays scenarios
// (SkypeScenario.h), with a transcript of every line on standard output.
class SkypeSimulator : public StandInPlayer, protected QDBusContext
{
    Q_OBJECT
public:
    static Names names();

    SkypeSimulator(const QList<StandInScenario> &scenarios, const Options &options, QObject *parent = nullptr);

public Q_SLOTS:
    // Called by the generated adaptor for com.Skype.API.Invoke.
    QString Invoke(const QString &command);

private:
    bool appear() override;
    void disappear() override;
    bool isAttached() const override { return m_clientAttached; }
    bool runStep(const StandInStep &step) override;
    bool needsService(const StandInStep &) const override { return false; }
    std::optional<qint64> nextMoment() const override { return m_calls.nextTick(); }
    void timeReached() override;
    void lastStepPlayed() override;

    // Waits as an expectation does: failing names what it waited for.
    bool expect(
        const std::function<bool()> &condition, const QString &what, const std::function<bool()> &then = nullptr);
    void notifyClient(const QString &line);
    void sendNotify(const QString &line);
    void spoof(const QString &line);
    QString answer(const QString &query) const;
    void trace(const QString &prefix, const QString &text);

    QDBusConnection m_bus{QString()};
    int m_generation = 0;
    QString m_client;
    bool m_clientAccepted = false;
    bool m_clientAttached = false;
    QString m_nameReply = QStringLiteral("OK");
    int m_nameDelayMs = 0;
    int m_replyDelayMs = 0;

    QHash<QString, QString> m_answers;
    // Normalised prefixes of the commands that get no reply.
    QStringList m_ignored;
    SkypeCallClock m_calls;
    QStringList m_unmatchedCommands;

    bool m_finishing = false;
    int m_pendingNotifies = 0;
    // Beyond the Notify calls awaiting their answers, lines wait here in
    // order: a flood must not run into the bus's limit of calls awaiting
    // replies, which refuses the excess.
    std::deque<QString> m_queuedNotifies;
    // At the end, the last answers are waited for while they keep coming.
    QTimer m_finishTimer;
};
