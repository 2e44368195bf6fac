// SPDX-License-Identifier: MIT
#include "SkypeSimulator.h"

#include "SkypeApiAdaptor.h"
#include "SkypeDBusNames.h"
#include "SkypeScenario.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// How long the simulator stays on the bus after its last step, so that the
// last reply reaches the client.
constexpr int finishGraceMs = 200;
// Notify calls that may await an answer at once. With this many out, notifyClient() queues further
// lines, and each answer lets one more go.
constexpr int maxNotifiesInFlight = 1000;
// How long the end waits for a client that has stopped answering.
constexpr int finishIdleMs = 5000;

// Makes case and spacing irrelevant when commands are compared: "  get  call 5 status" becomes
// "GET CALL 5 STATUS".
QString normalised(const QString &command)
{
    return command.simplified().toUpper();
}

// Answer steps store and answer() looks up under the same key, so both must build it here. The id
// keeps its case: id 5 and property "duration" give "CALL 5 DURATION".
QString answerKey(const QString &id, const QString &property)
{
    return u"CALL "_s + id + u' ' + property.toUpper();
}

} // namespace

StandInPlayer::Names SkypeSimulator::names()
{
    return { u"skype-simulator"_s, u"Skype"_s, u"expectation failed: timed out waiting for a client to attach"_s };
}

SkypeSimulator::SkypeSimulator(const QList<StandInScenario> &scenarios, const Options &options, QObject *parent)
    : StandInPlayer(names(), scenarios, options, parent)
{
    // The adaptor must be a child of this object before appear() runs, because registering with
    // ExportAdaptors exports only adaptors, not the slots of this class itself.
    new SkypeApiAdaptor(this);
    m_finishTimer.setSingleShot(true);
    connect(&m_finishTimer, &QTimer::timeout, this, [this] { Q_EMIT finished(0); });
}

// Runs at the start and again for each Start step after a Quit. False ends the program with status
// 2, as both callers in StandInPlayer turn it into that.
bool SkypeSimulator::appear()
{
    // connectToBus() hands back an existing connection for a name already in use, so each
    // appearance takes a new number and with it a new connection.
    const QString connectionName = u"skype-simulator-"_s + QString::number(++m_generation);
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!m_bus.isConnected()) {
        std::fprintf(stderr, "skype-simulator: no session bus: %s\n", qPrintable(m_bus.lastError().message()));
        return false;
    }
    // Exported before the name is claimed, so that a client that sees the name appear finds the
    // object already there.
    if (!m_bus.registerObject(QString::fromUtf16(SkypeDBus::skypePath), this, QDBusConnection::ExportAdaptors)) {
        std::fprintf(stderr, "skype-simulator: cannot export %s\n", qPrintable(QString::fromUtf16(SkypeDBus::skypePath)));
        return false;
    }
    // Without queueing, a name that is already taken is reported at once instead of being granted
    // at some later time.
    const auto reply = m_bus.interface()->registerService(QString::fromUtf16(SkypeDBus::service),
                                                          QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "skype-simulator: com.Skype.API is taken or cannot be owned\n");
        return false;
    }
    trace(u"# "_s, u"online as "_s + m_bus.baseService());
    return true;
}

// Undoes appear() and forgets the client, which must send NAME and PROTOCOL again after the next
// Start. Scripted answers, ignored prefixes, the NAME reply and unmatched commands are kept across
// the gap.
void SkypeSimulator::disappear()
{
    m_bus.unregisterService(QString::fromUtf16(SkypeDBus::service));
    m_bus.unregisterObject(QString::fromUtf16(SkypeDBus::skypePath));
    const QString name = m_bus.name();
    // The member lets go of the connection before it is closed by name, since a connection lives
    // on while a QDBusConnection still refers to it.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
    m_client.clear();
    m_clientAccepted = false;
    m_clientAttached = false;
    // Calls end with the client that carried them.
    m_calls.clear();
    // Notify calls still out on the closed connection never get an answer.
    m_pendingNotifies = 0;
    m_queuedNotifies.clear();
    trace(u"# "_s, u"offline"_s);
}

void SkypeSimulator::trace(const QString &prefix, const QString &text)
{
    if (options().quiet)
        return;
    QString shown = text;
    // Backslashes are doubled first. In another order, the backslash put in for a newline would
    // itself be doubled.
    shown.replace(u'\\', u"\\\\"_s).replace(u'\n', u"\\n"_s).replace(u'\t', u"\\t"_s);
    const QByteArray line = (prefix + shown).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed line by line, so that whoever reads the transcript through a pipe sees each line
    // when it happens.
    std::fflush(stdout);
}

// With hold the simulator keeps serving. Otherwise it ends after a short grace if no Notify is
// out, or else when the last one is answered. No pending call also means an empty queue, because
// lines queue only behind pending calls.
void SkypeSimulator::lastStepPlayed()
{
    if (options().hold) {
        trace(u"# "_s, u"scenarios done, holding"_s);
        return;
    }
    // Let the last lines reach the client before the name goes away.
    m_finishing = true;
    // The reply to the command that met the last expectation is still on
    // its way out (it is sent when Invoke returns): leaving at once could
    // take it down with the connection on a busy machine.
    if (m_pendingNotifies == 0)
        QTimer::singleShot(finishGraceMs, this, [this] { Q_EMIT finished(0); });
    else
        m_finishTimer.start(finishIdleMs);
}

bool SkypeSimulator::expect(
    const std::function<bool()> &condition, const QString &what, const std::function<bool()> &then)
{
    return waitFor(condition, u"expectation failed: timed out waiting for "_s + what, then);
}

// True lets the player go on to the next step at once. False means that the step is still running
// or has failed; clientActed() or stepDone() moves on later.
bool SkypeSimulator::runStep(const StandInStep &step)
{
    const auto attached = [this] { return m_clientAttached; };
    switch (SkypeStep(step.kind)) {
    case SkypeStep::Notify:
        // The line goes through the call clock, which may put a CONF_ID line before it and notes
        // the call's status for later DURATION lines and GET CALL queries.
        return expect(attached, u"a client to attach"_s, [this, line = step.text] {
            m_calls.play(line, now(), [this](const QString &sent) { notifyClient(sent); });
            return true;
        });
    case SkypeStep::Answer: {
        const std::optional<SkypeCallLine> call = readSkypeCallLine(step.text);
        // The whole line is stored, because answer() returns it word for word. A later Answer for
        // the same call and property replaces it.
        m_answers.insert(answerKey(call->id, call->property), step.text);
        return true;
    }
    case SkypeStep::Expect:
        return expect(
            [this, expected = normalised(step.text)] {
                for (qsizetype i = 0; i < m_unmatchedCommands.size(); ++i) {
                    if (normalised(m_unmatchedCommands.at(i)) == expected) {
                        // Drops the match and all that came before it, so expectations must follow
                        // the order of the commands. With PING, NAME x, PROTOCOL 7 waiting,
                        // expecting NAME x removes two and leaves PROTOCOL 7.
                        m_unmatchedCommands.remove(0, i + 1);
                        return true;
                    }
                }
                return false;
            },
            u"the command \""_s + step.text + u'"');
    case SkypeStep::NameReply:
        // Invoke() accepts the client only if this is exactly OK. Other text is sent as the answer
        // but leaves the client as it was.
        m_nameReply = step.text.trimmed();
        return true;
    case SkypeStep::NameDelay:
        m_nameDelayMs = int(step.number);
        return true;
    case SkypeStep::ReplyDelay:
        m_replyDelayMs = int(step.number);
        return true;
    case SkypeStep::Ignore:
        // Matched as a prefix: ignoring "GET CALL" also silences "GET CALL 5 STATUS". Prefixes add
        // up and are not taken back.
        m_ignored.append(normalised(step.text));
        return true;
    case SkypeStep::Spoof:
        return expect(attached, u"a client to attach"_s, [this, line = step.text] {
            // The step stays open here, since its outcome is known only when the bus answers.
            // spoof() then calls stepDone() or fail().
            spoof(line);
            return false;
        });
    }
    return true;
}

// The player stops a pause at the moment nextMoment() names and calls this, so DURATION lines come
// out in the middle of a pause.
void SkypeSimulator::timeReached()
{
    m_calls.tick(now(), [this](const QString &line) { notifyClient(line); });
}

void SkypeSimulator::notifyClient(const QString &line)
{
    if (!isPresent() || m_client.isEmpty()) {
        trace(u"# no client for: "_s, line);
        return;
    }
    // A line must also queue when a slot is free but others still wait, or it would overtake them.
    if (!m_queuedNotifies.empty() || m_pendingNotifies >= maxNotifiesInFlight) {
        m_queuedNotifies.push_back(line);
        return;
    }
    sendNotify(line);
}

void SkypeSimulator::sendNotify(const QString &line)
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_client, QString::fromUtf16(SkypeDBus::clientPath),
                                                       QString::fromUtf16(SkypeDBus::clientInterface),
                                                       QString::fromUtf16(SkypeDBus::notifyMethod));
    call << line;
    trace(u"<- "_s, line);
    stamp(line);
    // Never wait for the client: one blocked in an Invoke must not stall us.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    ++m_pendingNotifies;
    // Remembered so that an answer arriving after a Quit and Start is not counted against the new
    // connection's pending calls, which began again at zero.
    const int generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (generation != m_generation || !isPresent())
            return;
        // One answer frees one slot, which the oldest queued line takes at once. Sending it raises
        // the count again before the check for the end below, so the end is not reached while
        // lines wait.
        --m_pendingNotifies;
        if (!m_queuedNotifies.empty()) {
            const QString next = std::move(m_queuedNotifies.front());
            m_queuedNotifies.pop_front();
            sendNotify(next);
        }
        if (m_finishing && m_pendingNotifies == 0)
            Q_EMIT finished(0);
        else if (m_finishing)
            m_finishTimer.start(finishIdleMs);
        if (w->isError())
            trace(u"# Notify failed: "_s, w->error().name() + u' ' + w->error().message());
    });
}

// Sends a Notify from a second connection that does not own the service name, and passes only if
// the client refuses it with the access-denied error. It bypasses notifyClient(), so it is neither
// stamped nor counted as pending.
void SkypeSimulator::spoof(const QString &line)
{
    const QString name = u"skype-simulator-spoofer-"_s + QString::number(m_generation);
    QDBusConnection spoofer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QDBusMessage call = QDBusMessage::createMethodCall(m_client, QString::fromUtf16(SkypeDBus::clientPath),
                                                       QString::fromUtf16(SkypeDBus::clientInterface),
                                                       QString::fromUtf16(SkypeDBus::notifyMethod));
    call << line;
    trace(u"<- (spoofed) "_s, line);
    auto *watcher = new QDBusPendingCallWatcher(spoofer.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const bool refused = w->isError() && w->error().name() == QString::fromUtf16(SkypeDBus::accessDenied);
        QDBusConnection::disconnectFromBus(name);
        if (!refused) {
            // Success and any other error both fail the scenario; the error's name is added when
            // there is one.
            fail(u"expectation failed: a Notify from a peer that does not own com.Skype.API was not refused"_s
                + (w->isError() ? u" (" + w->error().name() + u')' : QString()));
            return;
        }
        trace(u"# "_s, u"spoofed Notify refused"_s);
        stepDone();
    });
}

// Each command is recorded for Expect before it is answered, so ignored and rejected ones can be
// expected too. The order of checks matters: ignored prefixes come first, then NAME, then the test
// for an accepted client, which guards all the rest.
QString SkypeSimulator::Invoke(const QString &command)
{
    const QString sender = message().service();
    trace(u"-> "_s, command);
    m_unmatchedCommands.append(command);
    const QString upper = command.trimmed().toUpper();
    QString reply;
    for (const QString &prefix : std::as_const(m_ignored)) {
        if (normalised(command).startsWith(prefix)) {
            // A Skype that hangs: the caller hears nothing, not even an error.
            setDelayedReply(true);
            trace(u"=> "_s, u"(no reply)"_s);
            clientActed();
            return QString();
        }
    }
    if (upper.startsWith(u"NAME "_s) || upper == u"NAME"_s) {
        // Copied now, so that a NameReply step played during the delay does not change the answer
        // to this request.
        const QString nameReply = m_nameReply;
        const auto accept = [this, sender, nameReply] {
            if (nameReply == u"OK"_s) {
                m_client = sender;
                m_clientAccepted = true;
                // A new NAME, even from the same client, undoes the attachment until PROTOCOL
                // follows.
                m_clientAttached = false;
            }
        };
        if (m_nameDelayMs > 0) {
            // Skype answers NAME only once the user has answered its prompt.
            setDelayedReply(true);
            // QDBusContext knows the message and connection only while the call is being handled,
            // so the timer takes copies.
            const QDBusMessage request = message();
            const QDBusConnection bus = connection();
            QTimer::singleShot(scaled(m_nameDelayMs), this, [this, request, bus, accept, nameReply]() mutable {
                accept();
                trace(u"=> "_s, nameReply);
                bus.send(request.createReply(nameReply));
                // Waiting steps are checked only now, so the scenario does not run ahead of the
                // prompt.
                clientActed();
            });
            return QString();
        }
        accept();
        reply = nameReply;
    } else if (!m_clientAccepted || sender != m_client) {
        reply = u"ERROR 68"_s;
    } else if (upper.startsWith(u"PROTOCOL"_s)) {
        const int asked = upper.mid(8).trimmed().toInt();
        // Held between 1 and 8: "PROTOCOL 9" gives 8, and a missing or unreadable number reads as
        // 0 and gives 1.
        reply = u"PROTOCOL "_s + QString::number(qBound(1, asked, 8));
        if (!m_clientAttached) {
            m_clientAttached = true;
            // Posted to the event loop so that the PROTOCOL reply leaves first. A repeated
            // PROTOCOL is answered but brings no status lines.
            QTimer::singleShot(0, this, [this] {
                notifyClient(u"CONNSTATUS ONLINE"_s);
                notifyClient(u"USERSTATUS ONLINE"_s);
            });
        }
    } else if (upper == u"PING"_s) {
        reply = u"PONG"_s;
        if (m_replyDelayMs > 0) {
            // A busy Skype: the lines it sends meanwhile overtake the answer.
            setDelayedReply(true);
            const QDBusMessage request = message();
            const QDBusConnection bus = connection();
            QTimer::singleShot(scaled(m_replyDelayMs), this, [this, request, bus, reply]() mutable {
                trace(u"=> "_s, reply);
                bus.send(request.createReply(reply));
            });
            // Unlike a delayed NAME, this lets the scenario go on before the reply is sent, which
            // is how its lines can overtake PONG.
            clientActed();
            return QString();
        }
    } else if (upper.startsWith(u"GET CALL "_s)) {
        // Cuts off "GET ", so "GET CALL 5 STATUS" is read as "CALL 5 STATUS". The command as sent
        // is used, to keep the case of the id.
        reply = answer(command.trimmed().mid(4));
    } else if (upper == u"GET USERSTATUS"_s) {
        reply = u"USERSTATUS ONLINE"_s;
    } else {
        reply = u"ERROR 2 Unknown command"_s;
    }
    trace(u"=> "_s, reply);
    // Only queues the next step, so the reply returned below still goes out before that step's
    // lines.
    clientActed();
    return reply;
}

// A scripted answer wins, even for a call that was never played. After it come the status and
// duration kept by the call clock.
QString SkypeSimulator::answer(const QString &query) const
{
    const std::optional<SkypeCallLine> asked = readSkypeCallLine(query);
    if (!asked)
        return u"ERROR 7 GET: invalid WHAT"_s;
    const auto found = m_answers.constFind(answerKey(asked->id, asked->property));
    if (found != m_answers.cend())
        return *found;
    const SkypeCallClock::Call *call = m_calls.call(asked->id);
    if (!call)
        return u"ERROR 71 Invalid call id"_s;
    if (asked->property == u"STATUS"_s)
        return u"CALL "_s + asked->id + u" STATUS "_s + call->status;
    if (asked->property == u"DURATION"_s)
        return u"CALL "_s + asked->id + u" DURATION "_s + QString::number(call->duration);
    // A property with neither a script nor a tracked value is answered with its name and no value.
    return u"CALL "_s + asked->id + u' ' + asked->property;
}
