// SPDX-License-Identifier: MIT
// Telling Corvane of a call's start and end, and preparing the number.
#include "AppController.h"
#include "AppControllerSettings_p.h"

#include "CallJournal.h"
#include "KVE_MinuteSecondFormatter.h"
#include "KVE_NSStringAdditions.h"
#include "KVE_UserDefaults.h"
#include "PhoneNumberFormatter.h"
#include "UiText.h"
#include "UnknownCaller.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace AppControllerSettings;

namespace {


// The first %@ takes the identifier and the second the duration text; endScript() relies on that
// order. The try block swallows the error raised when no entry has the identifier. A line break
// goes in front of the duration only when the note already holds text, so an empty note does not
// start with a blank line.
const QString endScriptFormat = u"try\n"
                                u"\ttell application \"Corvane\"\n"
                                u"\t\ttell ((call log entries whose identifier = \"%@\")'s item 1)\n"
                                u"\t\t\tset call_log_entry_note to (get note)\n"
                                u"\t\t\tif ((call_log_entry_note count) > 0) then set call_log_entry_note to "
                                u"call_log_entry_note & return\n"
                                u"\t\t\tset call_log_entry_note to call_log_entry_note & \"Call duration: %@\"\n"
                                u"\t\t\tset note to call_log_entry_note\n"
                                u"\t\t\tset end date to (current date)\n"
                                u"\t\tend tell\n"
                                u"\tend tell\n"
                                u"end try\n"_s;

// What the log says when a script fails, through the "ui" table: the call is
// named by its number and name as the detection script carried them.
struct FailureText
{
    ScriptResult::Status status;
    bool withDetail; // Exited: with the first line of standard error
    QString detection;
    QString end;
};

const FailureText failureTexts[] = {
    { ScriptResult::Status::RunnerMissing, false,
        u"Corvane was not told of the call from \"%@\" (\"%@\"): osascript was not found on PATH."_s,
        u"Corvane was not told that the call from \"%@\" (\"%@\") ended: osascript was not found on PATH."_s },
    { ScriptResult::Status::NotStarted, true,
        u"Corvane was not told of the call from \"%@\" (\"%@\"): osascript could not be started: %@."_s,
        u"Corvane was not told that the call from \"%@\" (\"%@\") ended: osascript could not be started: %@."_s },
    { ScriptResult::Status::Exited, true,
        u"Corvane was not told of the call from \"%@\" (\"%@\"): osascript exited with status %@: %@."_s,
        u"Corvane was not told that the call from \"%@\" (\"%@\") ended: osascript exited with status %@: %@."_s },
    // A runner that said nothing on its standard error.
    { ScriptResult::Status::Exited, false,
        u"Corvane was not told of the call from \"%@\" (\"%@\"): osascript exited with status %@."_s,
        u"Corvane was not told that the call from \"%@\" (\"%@\") ended: osascript exited with status %@."_s },
    { ScriptResult::Status::TimedOut, false,
        u"Corvane was not told of the call from \"%@\" (\"%@\"): osascript was ended after 120 seconds."_s,
        u"Corvane was not told that the call from \"%@\" (\"%@\") ended: osascript was ended after 120 seconds."_s },
    { ScriptResult::Status::Killed, false,
        u"Corvane was not told of the call from \"%@\" (\"%@\"): osascript was killed by signal %@."_s,
        u"Corvane was not told that the call from \"%@\" (\"%@\") ended: osascript was killed by signal %@."_s },
    { ScriptResult::Status::Dropped, false,
        u"Corvane was not told of the call from \"%@\" (\"%@\"): the monitor quit before osascript had run."_s,
        u"Corvane was not told that the call from \"%@\" (\"%@\") ended: the monitor quit before osascript had "
        u"run."_s },
};

QString failureLine(bool endScript, const ScriptResult &result, const QString &number, const QString &name)
{
    const bool withDetail = result.status == ScriptResult::Status::NotStarted || !result.detail.isEmpty();
    for (const FailureText &text : failureTexts) {
        if (text.status != result.status
            || (text.status == ScriptResult::Status::Exited && text.withDetail != withDetail))
            continue;
        const QString format = UiText::ui_(endScript ? text.end : text.detection);
        switch (result.status) {
        case ScriptResult::Status::NotStarted:
            return UiText::fill(format, { number, name, result.detail });
        case ScriptResult::Status::Exited:
            return UiText::fill(format, { number, name, QString::number(result.code), result.detail });
        case ScriptResult::Status::Killed:
            return UiText::fill(format, { number, name, QString::number(result.code) });
        default:
            return UiText::fill(format, { number, name });
        }
    }
    return QString();
}

// The name the detection script carried: the placeholder for none.
QString sentName(const QString &name)
{
    return name.isEmpty() ? UnknownCaller::text() : name;
}

// An AppleScript string literal: backslashes and double quotes escaped, so
// no caller-chosen text can end the literal and add script of its own.
QString stringLiteral(const QString &text)
{
    QString escaped = text;
    // Backslashes must be doubled before quotes are escaped. The text a"b becomes a\"b this way;
    // in the other order the new backslash would be doubled too, giving a\\"b, whose quote ends
    // the literal.
    escaped.replace(u'\\', u"\\\\"_s);
    escaped.replace(u'"', u"\\\""_s);
    return u'"' + escaped + u'"';
}

} // namespace

void AppController::setScriptHandler(ScriptHandler handler)
{
    m_scriptHandler = std::move(handler);
}

QString AppController::detectionScript(const QString &number, const QString &name, const QString &identifier,
                                       const QString &device)
{
    return u"tell application \"Corvane\" to call detected number "_s + stringLiteral(number) + u" name "_s
        + stringLiteral(name) + u" device "_s + stringLiteral(device) + u" identifier "_s + stringLiteral(identifier);
}

QString AppController::endScript(const QString &identifier, const QString &durationText)
{
    // Both values are ours (an upper-case UUID, digits and colons): inserted as they are.
    QString script = endScriptFormat;
    const qsizetype first = script.indexOf(u"%@"_s);
    script.replace(first, 2, identifier);
    // The search resumes behind the inserted identifier, so only the template's own second
    // placeholder can match, whatever the identifier contains.
    const qsizetype second = script.indexOf(u"%@"_s, first + identifier.size());
    script.replace(second, 2, durationText);
    return script;
}

QString AppController::preparedNumber(const QString &number) const
{
    // The placeholder is no number: "+1Unknown" would reach Corvane otherwise.
    if (number == UnknownCaller::text())
        return number;
    QString prepared = prefixedNumber(number, KVE_UserDefaults::readDefault(stripPrefixKey).toString(),
        KVE_UserDefaults::readDefault(addPrefixKey).toString());
    if (KVE_UserDefaults::readBoolDefault(formatPhoneNumbersKey))
        prepared = formatPhoneNumber(prepared);
    return prepared;
}

QString AppController::prefixedNumber(const QString &number, const QString &strip, const QString &add)
{
    const QString stripped = strip.isEmpty() ? number : KVE_NSStringAdditions::deprefixCaseInsensitive(number, strip);
    return add + stripped;
}

void AppController::incomingCallDetected(const QString &number, const QString &name, const QString &identifier,
                                         const QString &device)
{
    // Only the number is prepared; name, identifier and device pass through unchanged.
    incomingCallDetectedAsIs(preparedNumber(number), name, identifier, device);
}

void AppController::incomingCallDetectedAsIs(const QString &number, const QString &name, const QString &identifier,
                                             const QString &device)
{
    m_callJournal->setPreparedNumber(identifier, number);
    CorvaneCall &call = corvaneCall(identifier);
    call.number = number;
    call.name = name;
    handOverScript(identifier, CorvaneScript::Detection, detectionScript(number, name, identifier, device));
    Q_EMIT callDetected(identifier, number, name, device);
}

QString AppController::durationText(qint64 duration)
{
    if (!m_durationFormatter)
        m_durationFormatter = KVE_MinuteSecondFormatter::minuteSecondFormatter();
    // Durations come from a 32-bit reading: narrowing loses nothing.
    return m_durationFormatter->stringForObjectValue(QVariant(qint32(duration))).value_or(u""_s);
}

void AppController::incomingCallEnded(const QString &identifier, qint64 duration)
{
    const QString text = durationText(duration);
    CorvaneCall *call = m_corvaneCalls.find(identifier);
    if (call && call->detectionFailed && !call->detectionPending) {
        call->endFailed = true;
        reportCorvaneState(identifier, *call);
    } else {
        handOverScript(identifier, CorvaneScript::End, endScript(identifier, text));
    }
    Q_EMIT callEnded(identifier, duration);
}

bool AppController::sendToCorvaneAgain(const CallEntry &entry)
{
    CorvaneCall *known = m_corvaneCalls.find(entry.identifier);
    if (known && known->pending > 0)
        return false;
    const bool detection = known ? known->detectionFailed : entry.detectionScriptFailed;
    const bool end = known ? known->endFailed : entry.endScriptFailed;
    if (!detection && !end)
        return false;
    CorvaneCall &call = corvaneCall(entry.identifier);
    if (!known) {
        call.number = entry.preparedNumber;
        call.name = sentName(entry.name);
        call.detectionFailed = detection;
        call.endFailed = end;
        call.ended = !m_callJournal->openCall(entry.identifier);
    }
    if (detection) {
        handOverScript(entry.identifier, CorvaneScript::Detection,
            detectionScript(call.number, call.name, entry.identifier, entry.device));
    }
    if (end) {
        handOverScript(entry.identifier, CorvaneScript::End,
            endScript(entry.identifier, durationText(entry.duration.value_or(0))));
    }
    return true;
}

AppController::CorvaneCall &AppController::corvaneCall(const QString &identifier)
{
    if (CorvaneCall *call = m_corvaneCalls.find(identifier))
        return *call;
    // A call the journal never ended (it was not told of it) goes once the
    // table is full, oldest first.
    m_corvaneCalls.insert(identifier, CorvaneCall());
    return *m_corvaneCalls.find(identifier);
}

void AppController::handOverScript(const QString &identifier, CorvaneScript script, const QString &source)
{
    if (!m_scriptHandler)
        return;
    CorvaneCall &call = corvaneCall(identifier);
    ++call.pending;
    if (script == CorvaneScript::Detection)
        call.detectionPending = true;
    reportCorvaneState(identifier, call);
    QPointer<AppController> self(this);
    m_scriptHandler(identifier, source, [self, identifier, script](const ScriptResult &result) {
        if (self)
            self->scriptFinished(identifier, script, result);
    });
}

void AppController::scriptFinished(const QString &identifier, CorvaneScript script, const ScriptResult &result)
{
    CorvaneCall &call = corvaneCall(identifier);
    call.pending = std::max(0, call.pending - 1);
    if (script == CorvaneScript::Detection)
        call.detectionPending = false;
    if (result.succeeded()) {
        if (script == CorvaneScript::Detection)
            call.detectionFailed = false;
        else // an end run after a failed detection found no entry to end
            call.endFailed = call.detectionFailed;
        if (!call.detectionFailed && !call.endFailed) {
            call.problem.clear();
            call.dropped = false;
        }
    } else {
        const QString number = call.number.isEmpty() ? UnknownCaller::text() : call.number;
        const QString line = failureLine(script == CorvaneScript::End, result, number, sentName(call.name));
        logError(line);
        (script == CorvaneScript::Detection ? call.detectionFailed : call.endFailed) = true;
        call.problem = line;
        call.dropped = result.status == ScriptResult::Status::Dropped;
    }
    reportCorvaneState(identifier, call);
    if (call.ended && call.pending == 0)
        m_corvaneCalls.remove(identifier);
}

void AppController::reportCorvaneState(const QString &identifier, const CorvaneCall &call)
{
    using CallModel::CorvaneState;
    // A script on its way may still set right what failed (Send to Corvane
    // Again): pending until every result is in.
    CorvaneState state = CorvaneState::Sent;
    if (call.pending > 0)
        state = CorvaneState::Pending;
    else if (call.detectionFailed || call.endFailed)
        state = call.dropped ? CorvaneState::Dropped : CorvaneState::Failed;
    m_callJournal->setCorvaneState(identifier, state, call.problem, call.detectionFailed, call.endFailed);
}

void AppController::corvaneCallEnded(const QString &identifier)
{
    CorvaneCall *call = m_corvaneCalls.find(identifier);
    if (!call)
        return;
    call->ended = true;
    if (call->pending == 0)
        m_corvaneCalls.remove(identifier);
}

void AppController::incomingCallMissed(const QString &identifier)
{
    Q_EMIT callMissed(identifier);
}

QString AppController::formatPhoneNumber(const QString &number) const
{
    return PhoneNumberFormatter::formatPhoneNumber(number);
}

std::optional<QString> AppController::formatPhoneNumber(const QString &number, const QString &format) const
{
    return PhoneNumberFormatter::formatPhoneNumberWithFormat(number, format);
}
