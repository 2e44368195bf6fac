// SPDX-License-Identifier: MIT
#include "ReplaySkype.h"

#include "StandInScenario.h"

#include <QStringList>

using namespace Qt::StringLiterals;

// Turns a replay file into steps and plays them to a monitor's delegate as if Skype were sending
// them. parseReplayFile() makes the step list; play() loads the answers, then runs the steps in
// order on one thread. Work that must not interrupt a delegate call, such as attach answers and
// echoed replies, waits in m_queue until drain() runs it. The delegate gets lines only while
// m_attached is set, and the replay clock m_now moves only as steps say. The monitor should call
// connect() before play(), whose first drain answers that request.
std::optional<QList<ReplayStep>> parseReplayFile(const QByteArray &contents, QString *error)
{
    QList<ReplayStep> steps;
    const QStringList lines = QString::fromUtf8(contents).split(u'\n');
    for (int index = 0; index < lines.size(); ++index) {
        QString line = lines.at(index);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        // Both forms are needed: the keyword is found in the trimmed line, so a step may be
        // indented, while the argument is cut from the untrimmed one. A keyword alone, such as
        // "<-", has no space and gets an empty argument.
        const qsizetype space = trimmed.indexOf(u' ');
        const QString keyword = space < 0 ? trimmed : trimmed.left(space);
        // The argument keeps its trailing spaces: Skype's empty values end in one.
        const qsizetype start = line.indexOf(keyword) + keyword.size() + 1;
        const QString argument = space < 0 ? QString() : unescapeStandInText(line.mid(start));
        ReplayStep step;
        step.lineNumber = index + 1;
        step.text = argument;
        if (keyword == u"<-"_s) {
            step.kind = ReplayStep::Kind::Notify;
        } else if (keyword == u"answer"_s || keyword == u"=>"_s) {
            // The same test serves two purposes: "=>" lines in a transcript may answer any
            // command, so one that is no call line is skipped, while an explicit answer step must
            // name a call property or the file is rejected.
            if (!readSkypeCallLine(argument)) {
                if (keyword == u"=>"_s)
                    continue; // a reply to something else: OK, PONG, ...
                if (error)
                    *error = u"line %1: an answer needs CALL <id> <property>"_s.arg(step.lineNumber);
                return std::nullopt;
            }
            step.kind = ReplayStep::Kind::Answer;
        } else if (keyword == u"pause"_s || keyword == u"@"_s) {
            bool ok = false;
            const double amount = argument.trimmed().toDouble(&ok);
            if (!ok || amount < 0) {
                if (error)
                    *error = u"line %1: %2 needs a number"_s.arg(step.lineNumber).arg(keyword);
                return std::nullopt;
            }
            // The sign tells play() which form was used: "pause 1500" becomes 1500, and "@ 12.5"
            // becomes -12500. "@ 0" becomes 0 and is played as a pause of no length.
            step.kind = ReplayStep::Kind::Pause;
            // "@ N" is a transcript's time stamp in seconds since its start.
            step.milliseconds = keyword == u"@"_s ? -qint64(amount * 1000) : qint64(amount);
        } else if (keyword == u"quit"_s) {
            step.kind = ReplayStep::Kind::Quit;
        } else if (keyword == u"start"_s) {
            step.kind = ReplayStep::Kind::Start;
        } else if (keyword == u"spoof"_s) {
            step.kind = ReplayStep::Kind::Spoof;
        } else if (keyword == u"name-reply"_s) {
            step.kind = ReplayStep::Kind::NameReply;
            step.text = argument.trimmed();
            if (step.text.isEmpty()) {
                if (error)
                    *error = u"line %1: name-reply needs a reply"_s.arg(step.lineNumber);
                return std::nullopt;
            }
        } else if (QStringList {
                       u"->"_s, u"expect"_s, u"attach"_s, u"name-delay"_s, u"reply-delay"_s, u"ignore"_s, u"scale"_s }
                       .contains(keyword)) {
            continue; // timing and expectations: a replay runs at once and checks nothing
        } else {
            // With no known keyword the first word belongs to the line itself: "CALL 7 STATUS
            // RINGING" is sent whole, its escapes left unread.
            step.kind = ReplayStep::Kind::Notify;
            step.text = line; // a plain Skype line, kept as it is
        }
        // Blank lines were skipped above, so a plain line cannot be empty here; this catches a
        // "<-" with nothing after it.
        if (step.kind == ReplayStep::Kind::Notify && step.text.isEmpty()) {
            if (error)
                *error = u"line %1: a notification needs a line"_s.arg(step.lineNumber);
            return std::nullopt;
        }
        steps.append(step);
    }
    return steps;
}

ReplaySkype::ReplaySkype(Printer printer)
    : m_print(std::move(printer))
{ }

void ReplaySkype::setSkypeDelegate(SkypeApiDelegate *delegate)
{
    m_delegate = delegate;
}

void ReplaySkype::connect()
{
    m_connected = true;
    m_print(u"attach   the monitor asks Skype for access"_s);
    // The answer is queued, not given here, so connect() returns before the delegate hears of it,
    // and name replies at the head of the file can still decide it.
    m_queue.push_back([this] { answerAttach(); });
}

// Skype's reply to NAME decides, as the D-Bus transport reads it.
void ReplaySkype::answerAttach()
{
    // A disconnect or a quit may come between the request and this call; the answer is then
    // dropped.
    if (!m_connected || !m_running)
        return;
    std::uint32_t response = 2;
    // "ERROR 68" must stand alone or be followed by a space, so "ERROR 680" is not a refusal and
    // leaves the response at 2.
    if (m_nameReply == u"OK"_s) {
        response = 1;
        m_print(u"attach   Skype accepts the monitor"_s);
    } else if (m_nameReply == u"ERROR 68"_s || m_nameReply.startsWith(u"ERROR 68 "_s)) {
        response = 0;
        m_print(u"attach   Skype refuses the monitor: "_s + m_nameReply);
    } else {
        m_print(u"attach   Skype cannot take the monitor yet: "_s + m_nameReply);
    }
    // Set before the delegate is told, so isAttached() is already right inside its callback.
    m_attached = response == 1;
    if (m_delegate)
        m_delegate->skypeAttachResponse(response);
}

void ReplaySkype::disconnect()
{
    // The queue is left alone: with these flags cleared, a waiting attach answer does nothing and
    // a waiting line is printed as ignored.
    m_connected = false;
    m_attached = false;
    m_print(u"detach   the monitor stops listening"_s);
}

std::optional<QString> ReplaySkype::sendSkypeCommand(const QString &command)
{
    ++m_commandCount;
    m_print(u"command  monitor -> Skype: "_s + command);
    QString reply;
    // Only a command of exactly four words is looked up: "GET CALL 12 status" finds the key "12
    // STATUS". Other commands, and properties without an answer, leave the reply empty and return
    // nothing.
    const QStringList words = command.split(u' ');
    if (words.size() == 4 && words.at(0).compare(u"GET"_s, Qt::CaseInsensitive) == 0
        && words.at(1).compare(u"CALL"_s, Qt::CaseInsensitive) == 0)
        reply = m_answers.value(answerKey(words.at(2), words.at(3)));
    if (reply.isEmpty()) {
        m_print(u"reply    (none)"_s);
        return std::nullopt;
    }
    m_print(u"reply    Skype -> monitor: "_s + reply);
    // Queued so that the caller has its return value before the same line arrives as a
    // notification; delivering it here would re-enter the delegate in the middle of its own
    // command.
    if (reply.startsWith(u"CALL "_s))
        m_queue.push_back([this, reply] { deliver(reply); });
    return reply;
}

// Only the property is folded to upper case, so storing and looking up agree however the command
// spells it; the id must match exactly.
QString ReplaySkype::answerKey(const QString &callID, const QString &property)
{
    return callID + u' ' + property.toUpper();
}

void ReplaySkype::addAnswer(const QString &line)
{
    if (const std::optional<SkypeCallLine> call = readSkypeCallLine(line))
        m_answers.insert(answerKey(call->id, call->property), line);
}

void ReplaySkype::deliver(const QString &line, bool quiet)
{
    // Checked on delivery, not when the line was queued, so a detach in between holds it back.
    // quiet silences only the line for a delivered notification.
    if (!m_attached) {
        m_print(u"ignored  (not attached) "_s + line);
        return;
    }
    if (!quiet)
        m_print(u"notify   Skype -> monitor: "_s + line);
    if (m_delegate)
        m_delegate->skypeNotificationReceived(line);
}

void ReplaySkype::notifyPlayed(const QString &line)
{
    // The line passes through the call clock, which hands back what to send; calling deliver()
    // directly would leave the clock unaware of the call.
    m_calls.play(line, m_now, [this](const QString &sent) { deliver(sent); });
}

void ReplaySkype::advance(qint64 milliseconds)
{
    m_now += milliseconds;
    if (milliseconds > 0)
        m_print(u"time     %1 s later"_s.arg(double(milliseconds) / 1000.0));
    // The DURATION lines are delivered one by one, but printed once a call.
    m_calls.tick(
        m_now,
        [this](const QString &line) {
            deliver(line, true);
            // Replies the delegate fetched during this line are delivered before the clock sends
            // the next one.
            drain();
        },
        [this](const QString &callID, qint64 first, qint64 last) {
            // Seconds 3 to 7 print as "DURATION 3 ... 7", a single second as "DURATION 3".
            m_print(
                u"notify   Skype -> monitor: CALL %1 DURATION %2%3 (one line a second)"_s.arg(callID).arg(first).arg(
                    last > first ? u" ... "_s + QString::number(last) : QString()));
        });
}

void ReplaySkype::drain()
{
    while (!m_queue.empty()) {
        // Copied and removed before it runs, since the entry may queue more work; that work is run
        // by this same loop.
        const std::function<void()> next = m_queue.front();
        m_queue.pop_front();
        next();
    }
}

void ReplaySkype::play(const QList<ReplayStep> &steps)
{
    // Answers given anywhere in the file hold from the start (a transcript
    // shows them after the commands); a later answer step replaces them.
    for (auto it = steps.crbegin(); it != steps.crend(); ++it) {
        // Going backwards, the earliest answer for a property is stored last and wins. With
        // RINGING early and FINISHED later for one call, the replay starts with RINGING, and the
        // later step switches it when reached.
        if (it->kind == ReplayStep::Kind::Answer)
            addAnswer(it->text);
    }
    // The monitor has already asked to attach: a name reply given before
    // anything happens is the answer to that request.
    for (const ReplayStep &step : steps) {
        if (step.kind == ReplayStep::Kind::NameReply)
            m_nameReply = step.text;
        else if (step.kind != ReplayStep::Kind::Answer && step.kind != ReplayStep::Kind::Pause)
            break;
    }
    // Without this the first notification would be played before the monitor is attached, and be
    // ignored.
    drain();
    for (const ReplayStep &step : steps) {
        switch (step.kind) {
        case ReplayStep::Kind::Notify:
            notifyPlayed(step.text);
            break;
        // A stamp never turns the clock back: "@ 5" at 8000 ms leaves it at 8000.
        case ReplayStep::Kind::Pause:
            // A transcript's "@ N" stamps the time of the lines it shows: no
            // DURATION lines are added. A scenario's pause lets time pass.
            if (step.milliseconds < 0)
                m_now = qMax(m_now, -step.milliseconds);
            else
                advance(step.milliseconds);
            break;
        case ReplayStep::Kind::Answer:
            addAnswer(step.text);
            break;
        case ReplayStep::Kind::Spoof:
            m_print(u"refused  a notification from another bus peer: "_s + step.text);
            break;
        case ReplayStep::Kind::NameReply:
            // Takes effect at the next attach request; an existing attachment stays as it is.
            m_nameReply = step.text;
            break;
        case ReplayStep::Kind::Quit:
            // m_connected is kept, since the monitor still wants Skype: that is what makes a later
            // start step attach again.
            m_running = false;
            // Calls end with the Skype that carried them, and so does the attachment.
            m_attached = false;
            m_calls.clear();
            m_print(u"skype    Skype quits"_s);
            if (m_delegate)
                m_delegate->skypeBecameUnavailable({});
            break;
        case ReplayStep::Kind::Start:
            m_running = true;
            m_print(u"skype    Skype starts again"_s);
            if (m_delegate)
                m_delegate->skypeBecameAvailable({});
            if (m_connected) {
                // As the transport does: attach again by itself.
                m_queue.push_back([this] { answerAttach(); });
            }
            break;
        }
        drain();
    }
}
