// SPDX-License-Identifier: MIT
#pragma once

#include "Scenario.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>
#include <deque>
#include <functional>
#include <optional>

// A stand-in for Skype's desktop client on the session bus: owns
// com.Skype.API, answers Invoke as Skype does and plays scenarios.
class SkypeSimulator : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    struct Options
    {
        std::optional<double> scale;
        int expectTimeoutMs = 10000;
        bool hold = false;
        bool quiet = false;
        // Each Notify's CLOCK_MONOTONIC stamp (ns) and line, for benchmarks.
        QString stampFile;
    };

    SkypeSimulator(QList<Scenario> scenarios, const Options &options, QObject *parent = nullptr);
    ~SkypeSimulator() override;

    // Takes com.Skype.API; false (with a message on stderr) when it cannot.
    bool start();

public Q_SLOTS:
    // Called by the generated adaptor for com.Skype.API.Invoke.
    QString Invoke(const QString &command);

Q_SIGNALS:
    void finished(int exitCode);

private:
    struct Call
    {
        bool confIdSent = false;
        bool inProgress = false;
        qint64 inProgressSince = 0;
        qint64 durationSent = 0;
        QString status;
    };

    bool goOnline();
    void goOffline();
    void runNext();
    void stepDone();
    void fail(const QString &why);
    void notifyClient(const QString &line);
    void sendNotify(const QString &line);
    void playNotification(const QString &line);
    void advanceTo(qint64 target);
    std::optional<qint64> nextDurationTick() const;
    void emitDurationTicks();
    void spoof(const QString &line);
    // Runs then once condition holds, or fails after the expect timeout.
    void waitFor(const std::function<bool()> &condition, const QString &what, const std::function<void()> &then);
    double scale() const;
    void checkWaiting();
    QString answer(const QString &command, const QString &sender);
    void trace(const QString &prefix, const QString &text);

    QList<Scenario> m_scenarios;
    Options m_options;
    int m_scenarioIndex = 0;
    int m_stepIndex = -1;
    double m_fileScale = 1.0;

    QDBusConnection m_bus{QString()};
    int m_generation = 0;
    bool m_online = false;
    QString m_client;
    bool m_clientAccepted = false;
    bool m_clientAttached = false;
    QString m_nameReply = QStringLiteral("OK");
    int m_nameDelayMs = 0;

    QHash<QString, QString> m_answers;
    // Normalised prefixes of the commands that get no reply.
    QStringList m_ignored;
    QHash<QString, Call> m_calls;
    QStringList m_unmatchedCommands;
    qint64 m_now = 0;

    std::function<bool()> m_waitCondition;
    std::function<void()> m_waitThen;
    QString m_waitWhat;
    QTimer m_waitTimer;
    bool m_failed = false;
    std::FILE *m_stamps = nullptr;
    bool m_finishing = false;
    int m_pendingNotifies = 0;
    // Beyond the Notify calls awaiting their answers, lines wait here in
    // order: a flood must not run into the bus's limit of calls awaiting
    // replies, which refuses the excess.
    std::deque<QString> m_queuedNotifies;
    // At the end, the last answers are waited for while they keep coming.
    QTimer m_finishTimer;
    int m_depth = 0;
};
