// SPDX-License-Identifier: MIT
#include "SkypeSimulator.h"

#include "SkypeApiAdaptor.h"
#include "SkypeDBusNames.h"

#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QMap>

#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Only these end a call. Any other status, a hold for example, leaves its seconds counting.
const QStringList endStatuses = {u"FINISHED"_s, u"MISSED"_s, u"REFUSED"_s, u"BUSY"_s, u"CANCELLED"_s, u"FAILED"_s};
// How long the simulator stays on the bus after its last step, so that the
// last reply reaches the client.
constexpr int finishGraceMs = 200;
// Notify calls that may be unanswered at one time; further lines wait in m_queuedNotifies and go
// out as answers come in.
constexpr int maxNotifiesInFlight = 1000;
// How long the end waits for a client that has stopped answering.
constexpr int finishIdleMs = 5000;

QString normalised(const QString &command)
{
    // Makes commands comparable whatever their spacing and case: " get  call 5 status" becomes
    // "GET CALL 5 STATUS".
    return command.simplified().toUpper();
}

// "CALL <id> <PROPERTY> ..." split into its first three words.
bool splitCallLine(const QString &line, QString *id, QString *property, QString *value)
{
    // The value is everything after the third word with its spaces kept, and is empty if there is
    // none. The property is put in upper case, the id is not.
    const QStringList words = line.split(u' ');
    if (words.size() < 3 || words.at(0).compare(u"CALL"_s, Qt::CaseInsensitive) != 0)
        return false;
    *id = words.at(1);
    *property = words.at(2).toUpper();
    if (value)
        *value = words.mid(3).join(u' ');
    return true;
}

QString answerKey(const QString &id, const QString &property)
{
    // An answer step and a client's GET both build their key here, so they meet whatever the case
    // of the property.
    return u"CALL "_s + id + u' ' + property.toUpper();
}

} // namespace

SkypeSimulator::SkypeSimulator(QList<Scenario> scenarios, const Options &options, QObject *parent)
    : QObject(parent)
    , m_scenarios(std::move(scenarios))
    , m_options(options)
{
    // The adaptor is owned by this object as its child, and goOnline() exports it with
    // ExportAdaptors.
    new SkypeApiAdaptor(this);
    m_waitTimer.setSingleShot(true);
    connect(&m_waitTimer, &QTimer::timeout, this, [this] { fail(u"timed out waiting for "_s + m_waitWhat); });
    m_finishTimer.setSingleShot(true);
    connect(&m_finishTimer, &QTimer::timeout, this, [this] { Q_EMIT finished(0); });
}

SkypeSimulator::~SkypeSimulator()
{
    if (m_stamps)
        std::fclose(m_stamps);
}

bool SkypeSimulator::start()
{
    // Opened before going online, so an unwritable file ends the start before the bus is touched.
    // An existing file is overwritten.
    if (!m_options.stampFile.isEmpty()) {
        m_stamps = std::fopen(QFile::encodeName(m_options.stampFile).constData(), "w");
        if (!m_stamps) {
            std::fprintf(stderr, "skype-simulator: cannot write %s\n", qPrintable(m_options.stampFile));
            return false;
        }
    }
    if (!goOnline())
        return false;
    // The steps that set up replies (name-reply, answer, ignore, ...) run
    // before any command is served: a client quick to send NAME must get the
    // scenario's reply, not the default one.
    stepDone();
    return true;
}

bool SkypeSimulator::goOnline()
{
    // A new name each time makes connectToBus() open a new connection, with a new unique name,
    // rather than hand back a known one. The number also marks which connection a Notify belongs
    // to.
    const QString connectionName = u"skype-simulator-"_s + QString::number(++m_generation);
    m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
    if (!m_bus.isConnected()) {
        std::fprintf(stderr, "skype-simulator: no session bus: %s\n", qPrintable(m_bus.lastError().message()));
        return false;
    }
    // Exported before the name is claimed, so a client that sees the name appear finds the object
    // already there.
    if (!m_bus.registerObject(QString::fromUtf16(SkypeDBus::skypePath), this, QDBusConnection::ExportAdaptors)) {
        std::fprintf(stderr, "skype-simulator: cannot export %s\n", qPrintable(QString::fromUtf16(SkypeDBus::skypePath)));
        return false;
    }
    // If the name is taken this fails at once instead of waiting in the queue, and once owned the
    // name cannot be taken over.
    const auto reply = m_bus.interface()->registerService(QString::fromUtf16(SkypeDBus::service),
                                                          QDBusConnectionInterface::DontQueueService,
                                                          QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        std::fprintf(stderr, "skype-simulator: com.Skype.API is taken or cannot be owned\n");
        return false;
    }
    m_online = true;
    trace(u"# "_s, u"online as "_s + m_bus.baseService());
    return true;
}

void SkypeSimulator::goOffline()
{
    // A second quit in a row does nothing.
    if (!m_online)
        return;
    m_bus.unregisterService(QString::fromUtf16(SkypeDBus::service));
    m_bus.unregisterObject(QString::fromUtf16(SkypeDBus::skypePath));
    const QString name = m_bus.name();
    // The connection closes only when no QDBusConnection refers to it any more, so this reference
    // is dropped before disconnectFromBus(). The name has to be read first.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
    m_online = false;
    // After a restart a client must send NAME and PROTOCOL again. Answers, ignored commands, the
    // name reply and the scenario clock are kept.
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

double SkypeSimulator::scale() const
{
    // A scale given in the options, even 0, wins over the scenario's own scale steps.
    return m_options.scale.value_or(m_fileScale);
}

void SkypeSimulator::trace(const QString &prefix, const QString &text)
{
    if (m_options.quiet)
        return;
    QString shown = text;
    // Backslashes are doubled first; done last, it would also double those just written for line
    // feeds and tabs. Each traced event thus stays on one line.
    shown.replace(u'\\', u"\\\\"_s).replace(u'\n', u"\\n"_s).replace(u'\t', u"\\t"_s);
    const QByteArray line = (prefix + shown).toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void SkypeSimulator::fail(const QString &why)
{
    // Only the first failure counts, so finished(1) is sent once, and stepDone() runs no further
    // step afterwards.
    if (m_failed)
        return;
    m_failed = true;
    m_waitTimer.stop();
    m_waitCondition = nullptr;
    QString where;
    // The index may be outside the steps, before the first or after the last; the message then
    // carries no place.
    if (m_scenarioIndex < m_scenarios.size() && m_stepIndex >= 0
        && m_stepIndex < m_scenarios.at(m_scenarioIndex).steps.size()) {
        const Scenario &scenario = m_scenarios.at(m_scenarioIndex);
        where = scenario.fileName + u':' + QString::number(scenario.steps.at(m_stepIndex).lineNumber) + u": "_s;
    }
    std::fprintf(stderr, "skype-simulator: %sexpectation failed: %s\n", qPrintable(where), qPrintable(why));
    Q_EMIT finished(1);
}

void SkypeSimulator::stepDone()
{
    if (m_failed)
        return;
    // Advances before running, so it is called once when a step is complete, and once by start()
    // to begin.
    ++m_stepIndex;
    // A loop, so that scenarios without steps are passed over. The scale falls back to 1.0 with
    // each new scenario, while answers and calls carry over.
    while (m_scenarioIndex < m_scenarios.size() && m_stepIndex >= m_scenarios.at(m_scenarioIndex).steps.size()) {
        ++m_scenarioIndex;
        m_stepIndex = 0;
        m_fileScale = 1.0;
    }
    if (m_scenarioIndex >= m_scenarios.size()) {
        // With hold the simulator stays on the bus and goes on answering commands.
        if (m_options.hold) {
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
        return;
    }
    // Steps that finish at once call back here: keep the stack flat for long
    // runs of them.
    if (m_depth > 64) {
        // The deferred call advances again, so the index steps back to land on the same step: 70
        // becomes 69, then 70. By then the nested calls have returned and the depth is back to 0.
        --m_stepIndex;
        QTimer::singleShot(0, this, &SkypeSimulator::stepDone);
        return;
    }
    ++m_depth;
    runNext();
    --m_depth;
}

void SkypeSimulator::runNext()
{
    // Each branch must lead to one stepDone(), at once or from a later timer or reply, unless it
    // fails. Without it the scenario would stall; a second one would skip a step.
    const ScenarioStep &step = m_scenarios.at(m_scenarioIndex).steps.at(m_stepIndex);
    const auto attached = [this] { return m_clientAttached; };
    switch (step.kind) {
    case ScenarioStep::Kind::Notify:
        // The line is copied into the function because it may run much later. After a quit this
        // waits until a client has attached again.
        waitFor(attached, u"a client to attach"_s, [this, line = step.text] {
            playNotification(line);
            stepDone();
        });
        return;
    case ScenarioStep::Kind::Pause:
        advanceTo(m_now + qint64(step.number));
        return;
    case ScenarioStep::Kind::Answer: {
        QString id, property;
        // The result needs no check, as parseScenario() has refused lines that do not split.
        splitCallLine(step.text, &id, &property, nullptr);
        m_answers.insert(answerKey(id, property), step.text);
        stepDone();
        return;
    }
    case ScenarioStep::Kind::Expect:
        waitFor([this, expected = normalised(step.text)] {
            for (qsizetype i = 0; i < m_unmatchedCommands.size(); ++i) {
                if (normalised(m_unmatchedCommands.at(i)) == expected) {
                    // The match and all commands before it are used up, so expectations hold in
                    // order. After NAME, PROTOCOL and PING, expecting PROTOCOL leaves only PING.
                    // This condition changes state, so it must not be tested again once it has
                    // been true.
                    m_unmatchedCommands.remove(0, i + 1);
                    return true;
                }
            }
            return false;
        }, u"the command \""_s + step.text + u'"', [this] { stepDone(); });
        return;
    case ScenarioStep::Kind::Attach:
        waitFor(attached, u"a client to attach"_s, [this] { stepDone(); });
        return;
    case ScenarioStep::Kind::NameReply:
        // Holds for NAME commands still to come; one already waiting out its delay keeps the reply
        // it was given.
        m_nameReply = step.text.trimmed();
        stepDone();
        return;
    case ScenarioStep::Kind::NameDelay:
        m_nameDelayMs = int(step.number);
        stepDone();
        return;
    case ScenarioStep::Kind::Ignore:
        // Prefixes add up and hold for the rest of the run.
        m_ignored.append(normalised(step.text));
        stepDone();
        return;
    case ScenarioStep::Kind::Spoof:
        waitFor(attached, u"a client to attach"_s, [this, line = step.text] { spoof(line); });
        return;
    case ScenarioStep::Kind::Quit:
        goOffline();
        stepDone();
        return;
    case ScenarioStep::Kind::Start:
        // Start while online does nothing, so the client stays attached.
        if (!m_online && !goOnline()) {
            fail(u"could not own com.Skype.API again"_s);
            return;
        }
        stepDone();
        return;
    case ScenarioStep::Kind::Scale:
        m_fileScale = step.number;
        stepDone();
        return;
    }
}

void SkypeSimulator::waitFor(const std::function<bool()> &condition, const QString &what,
                             const std::function<void()> &then)
{
    // A condition that already holds continues at once in the same call, so commands sent before
    // their expect step count too.
    if (condition()) {
        then();
        return;
    }
    m_waitCondition = condition;
    m_waitThen = then;
    m_waitWhat = what;
    // The limit is in real milliseconds and is not multiplied by the scale.
    m_waitTimer.start(m_options.expectTimeoutMs);
}

void SkypeSimulator::checkWaiting()
{
    if (!m_waitCondition || m_failed || !m_waitCondition())
        return;
    m_waitTimer.stop();
    // Cleared before then() is called, because then() usually runs the next step, which may set a
    // wait of its own; clearing afterwards would erase it.
    m_waitCondition = nullptr;
    const std::function<void()> then = std::exchange(m_waitThen, nullptr);
    then();
}

void SkypeSimulator::notifyClient(const QString &line)
{
    // m_client is set as soon as NAME is accepted, so lines can be sent before PROTOCOL completes
    // the attachment. Without a client the line is dropped, not kept.
    if (!m_online || m_client.isEmpty()) {
        trace(u"# no client for: "_s, line);
        return;
    }
    // While anything is queued, new lines queue behind it even if there is room, or they would
    // overtake the older ones.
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
    if (m_stamps) {
        // Monotonic time in nanoseconds, a tab, then the line: 2 s and 5 ns is written as
        // 2000000005. It is taken just before the call is sent.
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::fprintf(m_stamps, "%lld\t%s\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                     line.toUtf8().constData());
        std::fflush(m_stamps);
    }
    // Never wait for the client: one blocked in an Invoke must not stall us.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    ++m_pendingNotifies;
    // goOffline() sets the count to 0, so a late answer from an earlier connection must not lower
    // the count of the new one.
    const int generation = m_generation;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        // Deletion waits for the event loop, as w is still read below.
        w->deleteLater();
        if (generation != m_generation || !m_online)
            return;
        --m_pendingNotifies;
        // One answer frees one place and sends one line. An error answer frees it as well, so a
        // client that fails does not block the queue.
        if (!m_queuedNotifies.empty()) {
            const QString next = std::move(m_queuedNotifies.front());
            m_queuedNotifies.pop_front();
            sendNotify(next);
        }
        // Once the steps are over the last answer ends the run. Each earlier one restarts the
        // timer, so a slow client gets 5000 ms per answer and not for all of them together.
        if (m_finishing && m_pendingNotifies == 0)
            Q_EMIT finished(0);
        else if (m_finishing)
            m_finishTimer.start(finishIdleMs);
        if (w->isError())
            trace(u"# Notify failed: "_s, w->error().name() + u' ' + w->error().message());
    });
}

void SkypeSimulator::playNotification(const QString &line)
{
    QString id, property, value;
    if (!splitCallLine(line, &id, &property, &value)) {
        notifyClient(line);
        return;
    }
    // Any CALL line creates the record, and from then on answer() knows the id.
    Call &call = m_calls[id];
    if (property == u"CONF_ID"_s)
        call.confIdSent = true;
    const QString status = value.trimmed().toUpper();
    if (property == u"STATUS"_s && status == u"RINGING"_s && !call.confIdSent) {
        // Skype names the conference of a call before it rings.
        call.confIdSent = true;
        notifyClient(u"CALL "_s + id + u" CONF_ID 0"_s);
    }
    notifyClient(line);
    if (property != u"STATUS"_s)
        return;
    // Kept for a later GET CALL STATUS that has no scripted answer.
    call.status = status;
    // A repeated INPROGRESS keeps the first start; after an end status it begins again from 0.
    if (status == u"INPROGRESS"_s && !call.inProgress) {
        call.inProgress = true;
        call.inProgressSince = m_now;
        call.durationSent = 0;
    } else if (endStatuses.contains(status)) {
        call.inProgress = false;
    }
}

std::optional<qint64> SkypeSimulator::nextDurationTick() const
{
    std::optional<qint64> next;
    for (const Call &call : m_calls) {
        if (!call.inProgress)
            continue;
        // A call in progress since 4000 with 2 seconds sent is next due at 4000 + 3 * 1000 = 7000.
        // The earliest of all calls is returned, or nothing when none is in progress.
        const qint64 tick = call.inProgressSince + (call.durationSent + 1) * 1000;
        if (!next || tick < *next)
            next = tick;
    }
    return next;
}

void SkypeSimulator::emitDurationTicks()
{
    // Ordered by call id, so that overlapping calls tick in a fixed order.
    QMap<QString, Call *> ordered;
    for (auto it = m_calls.begin(); it != m_calls.end(); ++it)
        ordered.insert(it.key(), &it.value());
    for (auto it = ordered.begin(); it != ordered.end(); ++it) {
        Call *call = it.value();
        // advanceTo() stops at each tick, so a call has at most one second due here.
        // notifyClient() leaves m_calls alone, which keeps the pointers valid.
        while (call->inProgress && call->inProgressSince + (call->durationSent + 1) * 1000 <= m_now) {
            ++call->durationSent;
            notifyClient(u"CALL "_s + it.key() + u" DURATION "_s + QString::number(call->durationSent));
        }
    }
}

void SkypeSimulator::advanceTo(qint64 target)
{
    const std::optional<qint64> tick = nextDurationTick();
    // Time moves in hops from tick to tick. From 0 to 2500 with a call in progress since 0, the
    // stops are 1000, 2000 and 2500; at scale 0.1 they take 100, 100 and 50 real milliseconds.
    const qint64 stop = (tick && *tick <= target) ? *tick : target;
    const int realMs = int(qMax<qint64>(0, qRound64(double(stop - m_now) * scale())));
    QTimer::singleShot(realMs, this, [this, stop, target] {
        if (m_failed)
            return;
        // The clock moves only when the timer fires, so a GET DURATION during the hop still gets
        // the last second sent.
        m_now = stop;
        emitDurationTicks();
        if (stop < target)
            advanceTo(target);
        else
            stepDone();
    });
}

void SkypeSimulator::spoof(const QString &line)
{
    const QString name = u"skype-simulator-spoofer-"_s + QString::number(m_generation);
    // A connection of its own has another unique name, one that does not own com.Skype.API. It
    // stays open by its name until disconnectFromBus() below.
    QDBusConnection spoofer = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QDBusMessage call = QDBusMessage::createMethodCall(m_client, QString::fromUtf16(SkypeDBus::clientPath),
                                                       QString::fromUtf16(SkypeDBus::clientInterface),
                                                       QString::fromUtf16(SkypeDBus::notifyMethod));
    call << line;
    trace(u"<- (spoofed) "_s, line);
    auto *watcher = new QDBusPendingCallWatcher(spoofer.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // Only the access-denied error passes. A normal answer fails the scenario, and so does any
        // other error, such as a timeout.
        const bool refused = w->isError() && w->error().name() == QString::fromUtf16(SkypeDBus::accessDenied);
        QDBusConnection::disconnectFromBus(name);
        if (!refused) {
            fail(u"a Notify from a peer that does not own com.Skype.API was not refused"_s
                 + (w->isError() ? u" (" + w->error().name() + u')' : QString()));
            return;
        }
        trace(u"# "_s, u"spoofed Notify refused"_s);
        stepDone();
    });
}

QString SkypeSimulator::Invoke(const QString &command)
{
    // The caller's unique bus name, which NAME stores and every later command is checked against.
    const QString sender = message().service();
    trace(u"-> "_s, command);
    // Recorded before anything is refused or ignored, so an expect step also matches commands that
    // got an error or no reply.
    m_unmatchedCommands.append(command);
    const QString upper = command.trimmed().toUpper();
    QString reply;
    for (const QString &prefix : std::as_const(m_ignored)) {
        // A plain prefix of the tidied command: "ignore GET CALL 5" covers "GET CALL 5 STATUS" and
        // "GET CALL 55 STATUS" alike.
        if (normalised(command).startsWith(prefix)) {
            // A Skype that hangs: the caller hears nothing, not even an error.
            setDelayedReply(true);
            trace(u"=> "_s, u"(no reply)"_s);
            QTimer::singleShot(0, this, &SkypeSimulator::checkWaiting);
            return QString();
        }
    }
    if (upper.startsWith(u"NAME "_s) || upper == u"NAME"_s) {
        const QString nameReply = m_nameReply;
        const auto accept = [this, sender, nameReply] {
            // Only "OK" makes the caller the client, in place of any earlier one, and it must send
            // PROTOCOL before it counts as attached. Other replies leave the present client as it
            // is.
            if (nameReply == u"OK"_s) {
                m_client = sender;
                m_clientAccepted = true;
                m_clientAttached = false;
            }
        };
        if (m_nameDelayMs > 0) {
            // Skype answers NAME only once the user has answered its prompt.
            setDelayedReply(true);
            // message() and connection() are valid only during this call, so the delayed reply
            // needs copies.
            const QDBusMessage request = message();
            const QDBusConnection bus = connection();
            // The delay is scenario time: 3000 ms at scale 0.5 is 1500. The caller is accepted
            // only when it ends, and until then a new client's other commands get ERROR 68.
            QTimer::singleShot(int(qRound64(m_nameDelayMs * scale())), this, [this, request, bus, accept, nameReply]() mutable {
                accept();
                trace(u"=> "_s, nameReply);
                bus.send(request.createReply(nameReply));
                QTimer::singleShot(0, this, &SkypeSimulator::checkWaiting);
            });
            // Not sent to the caller, because the reply was marked as delayed.
            return QString();
        }
        accept();
        reply = nameReply;
    } else if (!m_clientAccepted || sender != m_client) {
        reply = u"ERROR 68"_s;
    } else if (upper.startsWith(u"PROTOCOL"_s)) {
        // The version is held between 1 and 8: "PROTOCOL 9" gives 8, and a missing number reads as
        // 0 and gives 1.
        const int asked = upper.mid(8).trimmed().toInt();
        reply = u"PROTOCOL "_s + QString::number(qBound(1, asked, 8));
        if (!m_clientAttached) {
            m_clientAttached = true;
            // Deferred so that the reply to PROTOCOL goes out first. It is queued ahead of
            // checkWaiting(), so these two lines also precede those of a step that waited for the
            // attachment.
            QTimer::singleShot(0, this, [this] {
                notifyClient(u"CONNSTATUS ONLINE"_s);
                notifyClient(u"USERSTATUS ONLINE"_s);
            });
        }
    } else if (upper == u"PING"_s) {
        reply = u"PONG"_s;
    } else if (upper.startsWith(u"GET CALL "_s)) {
        // Cuts off "GET ", leaving "CALL 5 STATUS" for answer() to split.
        reply = answer(command.trimmed().mid(4), sender);
    } else if (upper == u"GET USERSTATUS"_s) {
        reply = u"USERSTATUS ONLINE"_s;
    } else {
        reply = u"ERROR 2 Unknown command"_s;
    }
    trace(u"=> "_s, reply);
    // Runs after the reply has left; a following quit step run from here would close the
    // connection before the client got it.
    QTimer::singleShot(0, this, &SkypeSimulator::checkWaiting);
    return reply;
}

QString SkypeSimulator::answer(const QString &query, const QString &sender)
{
    Q_UNUSED(sender);
    QString id, property;
    if (!splitCallLine(query, &id, &property, nullptr))
        return u"ERROR 7 GET: invalid WHAT"_s;
    // Scripted answers come first, even for a call that has not been played or that overrides its
    // real status.
    const auto found = m_answers.constFind(answerKey(id, property));
    if (found != m_answers.cend())
        return *found;
    // Also reached after a quit, which forgets all calls.
    const auto call = m_calls.constFind(id);
    if (call == m_calls.cend())
        return u"ERROR 71 Invalid call id"_s;
    if (property == u"STATUS"_s)
        return u"CALL "_s + id + u" STATUS "_s + call->status;
    if (property == u"DURATION"_s)
        return u"CALL "_s + id + u" DURATION "_s + QString::number(call->durationSent);
    // A property with neither a scripted answer nor a tracked value is named without a value, as
    // in "CALL 5 TYPE".
    return u"CALL "_s + id + u' ' + property;
}
