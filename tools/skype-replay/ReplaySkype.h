// SPDX-License-Identifier: MIT
#pragma once

#include "SkypeApi.h"
#include "SkypeCallClock.h"

#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <functional>
#include <optional>

// One step of a replay file. The file may be written in the simulator's
// scenario form ("<- LINE", "answer CALL ID PROP VALUE", "pause MS",
// "name-reply REPLY", "quit", "start", ...), in the transcript form
// ("<- LINE", "-> COMMAND", "=> REPLY", "@ SECONDS") or as plain Skype lines,
// one per line; "#" starts a comment.
struct ReplayStep
{
    enum class Kind { Notify, Answer, Pause, Quit, Start, Spoof, NameReply };
    Kind kind = Kind::Notify;
    QString text;
    qint64 milliseconds = 0; // of a pause
    int lineNumber = 0;
};

// The steps of a replay file; nothing and a reason for a malformed one.
std::optional<QList<ReplayStep>> parseReplayFile(const QByteArray &contents, QString *error);

// A Skype that plays a replay file to its delegate: GET CALL commands are
// answered from the file's answers and, as the D-Bus transport does, a reply
// that begins with "CALL " is handed on as a notification after the line in
// hand. Like the simulator, it names a call's conference before its first
// ring and, across pauses, sends a DURATION line for each second a call is in
// progress. Attaching ends as Skype's reply to NAME says ("OK" by default;
// "name-reply" sets it): "OK" attaches (response 1), "ERROR 68" refuses (0),
// anything else, such as "CONNSTATUS OFFLINE", is 2. Notifications reach the
// monitor only while it is attached; when Skype quits, its calls end and the
// monitor is detached until Skype starts again, when it attaches once more.
// Every command and reply goes to the printer.
class ReplaySkype : public SkypeApi
{
public:
    using Printer = std::function<void(const QString &text)>;
    explicit ReplaySkype(Printer printer);

    void setSkypeDelegate(SkypeApiDelegate *delegate) override;
    bool isSkypeRunning() override { return m_running; }
    bool isSkypeAvailable() override { return m_running; }
    void connect() override;
    void disconnect() override;
    std::optional<QString> sendSkypeCommand(const QString &command) override;

    // Plays steps in order; each step's consequences are delivered before the next.
    void play(const QList<ReplayStep> &steps);

    // The monitor asked to attach and has not detached since.
    bool isConnected() const { return m_connected; }
    // Skype accepted the monitor and still runs.
    bool isAttached() const { return m_attached; }
    int commandCount() const { return m_commandCount; }

private:
    static QString answerKey(const QString &callID, const QString &property);
    void addAnswer(const QString &line);
    void deliver(const QString &line, bool quiet = false);
    void notifyPlayed(const QString &line);
    void advance(qint64 milliseconds);
    void drain();
    void answerAttach();

    Printer m_print;
    SkypeApiDelegate *m_delegate = nullptr;
    bool m_running = true;
    bool m_connected = false;
    bool m_attached = false;
    QString m_nameReply = QStringLiteral("OK");
    int m_commandCount = 0;
    QHash<QString, QString> m_answers;
    std::deque<std::function<void()>> m_queue;
    SkypeCallClock m_calls;
    qint64 m_now = 0;
};
