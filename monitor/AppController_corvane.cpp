// SPDX-License-Identifier: MIT
// Telling Corvane of a call's start and end, and preparing the number.
#include "AppController.h"
#include "AppControllerSettings_p.h"

#include "KVE_MinuteSecondFormatter.h"
#include "KVE_NSStringAdditions.h"
#include "KVE_UserDefaults.h"
#include "PhoneNumberFormatter.h"
#include "UiText.h"
#include "UnknownCaller.h"

using namespace Qt::StringLiterals;
using namespace AppControllerSettings;

namespace {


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

// An AppleScript string literal: backslashes and double quotes escaped, so
// no caller-chosen text can end the literal and add script of its own.
QString stringLiteral(const QString &text)
{
    QString escaped = text;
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
    incomingCallDetectedAsIs(preparedNumber(number), name, identifier, device);
}

void AppController::incomingCallDetectedAsIs(const QString &number, const QString &name, const QString &identifier,
                                             const QString &device)
{
    if (m_scriptHandler)
        m_scriptHandler(identifier, detectionScript(number, name, identifier, device));
    Q_EMIT callDetected(identifier, number, name, device);
}

void AppController::incomingCallEnded(const QString &identifier, qint64 duration)
{
    if (!m_durationFormatter)
        m_durationFormatter = KVE_MinuteSecondFormatter::minuteSecondFormatter();
    // Durations come from a 32-bit reading: narrowing loses nothing.
    const QString durationText = m_durationFormatter->stringForObjectValue(QVariant(qint32(duration))).value_or(u""_s);

    if (m_scriptHandler)
        m_scriptHandler(identifier, endScript(identifier, durationText));
    Q_EMIT callEnded(identifier, duration);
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
