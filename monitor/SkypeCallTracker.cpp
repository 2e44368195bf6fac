// SPDX-License-Identifier: MIT
#include "SkypeCallTracker.h"

#include "AppController.h"
#include "AppControllerSettings_p.h"

#include "CallJournal.h"
#include "DefaultsValue.h"
#include "KVE_NSStringAdditions.h"
#include "KVE_UserDefaults.h"
#include "UiText.h"
#include "UnknownCaller.h"

#include <algorithm>
#include <limits>
#include <optional>

using namespace Qt::StringLiterals;
using namespace AppControllerSettings;

namespace {

const QString callWord = u"CALL"_s;
const QString droppedError = u"ERROR 9901"_s;
const QString outgoing = u"OUTGOING"_s;

const QString skypeDevice = u"Skype"_s;
const QString skypeSourceId = u"skype"_s;
const QString detectedKey = u"Skype detected incoming call from \"%@\" (\"%@\")."_s;

bool isAscii(QStringView text)
{
    char16_t bits = 0;
    for (const QChar c : text)
        bits |= c.unicode();
    return bits < 0x80;
}

// Begins with CALL, case ignored as the library's prefix test does (on the
// line's first few characters: four letters never lower-case from more).
bool beginsWithCall(const QString &line)
{
    const QStringView head = QStringView(line).first(std::min<qsizetype>(line.size(), 8));
    if (head.size() >= 4 && isAscii(head.first(4)))
        return head.first(4).compare(callWord, Qt::CaseInsensitive) == 0;
    return KVE_NSStringAdditions::hasCaseInsensitivePrefix(head.toString(), callWord);
}

// A property or status word, compared with the keywords without regard to
// case as the library's search compares (canonical equivalence, full case
// folding). Skype's own words are ASCII and compare as such.
class Word
{
public:
    explicit Word(QStringView word)
        : m_word(word)
        , m_ascii(isAscii(word))
    { }

    bool is(QLatin1StringView keyword) const
    {
        if (m_ascii)
            return m_word.size() == keyword.size() && m_word.compare(keyword, Qt::CaseInsensitive) == 0;
        // Each character stands for at least one of keyword's letters; equal
        // texts contain each other.
        if (m_word.isEmpty() || m_word.size() > 2 * keyword.size())
            return false;
        const QString text = m_word.toString();
        const QString key = QString(keyword);
        return KVE_NSStringAdditions::containsString(text, key, false)
            && KVE_NSStringAdditions::containsString(key, text, false);
    }

private:
    QStringView m_word;
    bool m_ascii;
};

// A line read as "CALL <id> <PROPERTY> <value>", cut at single spaces: the id
// between the first and the second space (everything after a lone space, the
// whole line when it has none), the property up to the next space, and the
// value after that one space (empty for the bare property word).
struct CallLine
{
    explicit CallLine(const QString &line)
    {
        const qsizetype first = line.indexOf(u' ');
        if (first < 0) {
            callID = line;
            return;
        }
        const qsizetype second = line.indexOf(u' ', first + 1);
        if (second < 0) {
            callID = line.sliced(first + 1);
            return;
        }
        callID = line.sliced(first + 1, second - first - 1);
        const qsizetype third = line.indexOf(u' ', second + 1);
        property = QStringView(line).sliced(second + 1, (third < 0 ? line.size() : third) - second - 1);
        if (third >= 0)
            value = QStringView(line).sliced(third + 1);
    }

    QString callID;
    QStringView property;
    QStringView value;
};

enum class Property { Other, Status, Type, PstnNumber, PartnerDispname, Duration };

Property propertyOf(QStringView text)
{
    const Word word(text);
    if (word.is("STATUS"_L1))
        return Property::Status;
    if (word.is("TYPE"_L1))
        return Property::Type;
    if (word.is("PSTN_NUMBER"_L1))
        return Property::PstnNumber;
    if (word.is("PARTNER_DISPNAME"_L1))
        return Property::PartnerDispname;
    if (word.is("DURATION"_L1))
        return Property::Duration;
    return Property::Other;
}

enum class Status { Other, Ringing, InProgress, Finished, Missed, Refused, Busy, Cancelled, Failed };

// The status is the value's first word.
Status statusOf(QStringView value)
{
    const qsizetype space = value.indexOf(u' ');
    const Word word(space < 0 ? value : value.first(space));
    static const std::pair<QLatin1StringView, Status> statuses[] = {
        { "RINGING"_L1, Status::Ringing },
        { "INPROGRESS"_L1, Status::InProgress },
        { "FINISHED"_L1, Status::Finished },
        { "MISSED"_L1, Status::Missed },
        { "REFUSED"_L1, Status::Refused },
        { "BUSY"_L1, Status::Busy },
        { "CANCELLED"_L1, Status::Cancelled },
        { "FAILED"_L1, Status::Failed },
    };
    for (const auto &[name, status] : statuses) {
        if (word.is(name))
            return status;
    }
    return Status::Other;
}

// How a call ended, by its final status, for a call that was not or was in
// progress (STATUS INPROGRESS came).
struct FinalStatusRow
{
    Status status;
    CallModel::Outcome notInProgress;
    CallModel::Outcome inProgress;
};

using CallModel::Outcome;
constexpr FinalStatusRow finalStatuses[] = {
    { Status::Finished, Outcome::Missed, Outcome::Answered },
    { Status::Missed, Outcome::Missed, Outcome::Missed },
    { Status::Refused, Outcome::Refused, Outcome::Refused },
    { Status::Busy, Outcome::Busy, Outcome::Busy },
    { Status::Cancelled, Outcome::Cancelled, Outcome::Cancelled },
    { Status::Failed, Outcome::Failed, Outcome::Failed },
};

std::optional<Outcome> finalOutcome(Status status, bool wasInProgress)
{
    for (const FinalStatusRow &row : finalStatuses) {
        if (row.status == status)
            return wasInProgress ? row.inProgress : row.notInProgress;
    }
    return std::nullopt;
}

// What the journal keeps of a caller's text: the service's own, the
// placeholder for none as none.
QString serviceText(const QString &text)
{
    return UnknownCaller::isUnknown(text) ? QString() : text;
}

// A number or a name: a value of spaces only is empty too.
QString textValue(QStringView value)
{
    if (std::all_of(value.begin(), value.end(), [](QChar c) { return c == u' '; }))
        return u""_s;
    return value.toString();
}

// Made only of 0-9 and "+": it equals its own clean: with "1234567890+".
bool isDialString(const QString &text)
{
    for (const QChar c : text) {
        if (!(c.unicode() >= u'0' && c.unicode() <= u'9') && c != u'+')
            return false;
    }
    return true;
}

// The platform's integer reading of text, held to the 32-bit signed range.
qint32 intValue(const QString &text)
{
    const qint64 value = DefaultsValue::integerValue(text);
    return qint32(std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

} // namespace

SkypeCallTracker::SkypeCallTracker(AppController &controller)
    : m_controller(controller)
{ }

std::optional<CallModel::Outcome> SkypeCallTracker::outcomeOf(QStringView status, bool wasInProgress)
{
    return finalOutcome(statusOf(status), wasInProgress);
}

void SkypeCallTracker::forgetCalls()
{
    QStringList open;
    for (const std::shared_ptr<KVE_SkypeCall> &call : m_records.calls()) {
        const CallRecords::Entry *entry = m_records.find(call->callID());
        if (entry && entry->journaled && !entry->journalEnded)
            open << call->identifier();
    }
    m_records.clear();
    for (const QString &identifier : std::as_const(open))
        m_controller.callJournal().end(identifier, CallModel::Outcome::Unknown);
}

void SkypeCallTracker::startInJournal(CallRecords::Entry &entry, CallModel::Direction direction)
{
    entry.journaled = true;
    const KVE_SkypeCall &call = *entry.call;
    CallEntry journalEntry;
    journalEntry.identifier = call.identifier();
    journalEntry.source = skypeSourceId;
    journalEntry.device = skypeDevice;
    journalEntry.direction = direction;
    journalEntry.number = serviceText(call.number());
    journalEntry.name = serviceText(call.name());
    // It rang when its record was made, whenever its details came.
    journalEntry.start = call.creationDate().toUTC();
    const bool inProgress = entry.inProgress;
    CallJournal &journal = m_controller.callJournal();
    journal.start(std::move(journalEntry));
    if (inProgress)
        journal.answer(call.identifier());
}

void SkypeCallTracker::endInJournal(CallRecords::Entry &entry)
{
    if (!entry.journaled || entry.journalEnded || !entry.outcome)
        return;
    entry.journalEnded = true;
    // Skype's own count, which Corvane's end script carries too; none for a
    // call never taken.
    std::optional<qint64> duration;
    if (entry.inProgress)
        duration = entry.call->duration();
    m_controller.callJournal().end(entry.call->identifier(), *entry.outcome, duration);
}

std::shared_ptr<KVE_SkypeCall> SkypeCallTracker::skypeCallWithCallID(const QString &callID)
{
    if (CallRecords::Entry *entry = m_records.find(callID))
        return entry->call;
    return m_records.append(callID).call;
}

void SkypeCallTracker::parseString(const QString &line)
{
    std::optional<CallLine> parts;
    if (beginsWithCall(line))
        parts.emplace(line);
    const Property property = parts ? propertyOf(parts->property) : Property::Other;

    // A display name is chosen by the caller: its line is read as a name and
    // nothing else, so no name can pass for a dropped error.
    if (property != Property::PartnerDispname && KVE_NSStringAdditions::containsString(line, droppedError, false))
        return;
    if (KVE_UserDefaults::readBoolDefault(shouldLogKey))
        m_controller.log(line);
    if (!parts)
        return;

    const QString &callID = parts->callID;
    CallRecords::Entry *entry = m_records.find(callID);
    if (!entry) {
        // Skype goes on about a call for a while after its end.
        if (m_records.hasEnded(callID))
            return;
        entry = &m_records.append(callID);
    }
    // Held here, so the record stays readable whatever happens to the entry
    // while Corvane and the log are told.
    const std::shared_ptr<KVE_SkypeCall> call = entry->call;
    const auto sameEntry = [&]() -> CallRecords::Entry * {
        CallRecords::Entry *found = m_records.find(callID);
        return found && found->call == call ? found : nullptr;
    };

    switch (property) {
    case Property::Status: {
        const Status status = statusOf(parts->value);
        // The first final status ends the call; its outcome is kept for a
        // call the journal hears of only later (its details came late).
        const std::optional<CallModel::Outcome> outcome
            = entry->outcome ? std::nullopt : finalOutcome(status, entry->inProgress);
        if (outcome)
            entry->outcome = outcome;
        switch (status) {
        case Status::Ringing:
            call->setRingCount(call->ringCount() + 1);
            if (!call->requestedCallInfo()) {
                call->setRequestedCallInfo(true);
                m_controller.postSkypeCommand(u"GET CALL "_s + callID + u" TYPE"_s);
                m_controller.postSkypeCommand(u"GET CALL "_s + callID + u" PSTN_NUMBER"_s);
                m_controller.postSkypeCommand(u"GET CALL "_s + callID + u" PARTNER_DISPNAME"_s);
            }
            break;
        case Status::Finished:
            m_records.markEnded(*entry);
            if (call->notifiedCorvaneOfStart() && !call->notifiedCorvaneOfEnd()) {
                call->setNotifiedCorvaneOfEnd(true);
                m_controller.incomingCallEnded(call->identifier(), call->duration());
            }
            break;
        case Status::Missed:
            m_records.markEnded(*entry);
            entry->missed = true;
            if (call->notifiedCorvaneOfStart() && !call->notifiedCorvaneOfEnd() && !entry->missedTold) {
                entry->missedTold = true;
                m_controller.incomingCallMissed(call->identifier());
            }
            break;
        case Status::Refused:
        case Status::Busy:
        case Status::Cancelled:
        case Status::Failed:
            m_records.markEnded(*entry);
            break;
        case Status::InProgress:
            if (!entry->inProgress) {
                entry->inProgress = true;
                if (entry->journaled)
                    m_controller.callJournal().answer(call->identifier());
            }
            break;
        case Status::Other:
            break;
        }
        // After Corvane's end script, so that the controller knows, as the
        // journal ends the call, that no script of it is to come.
        if (outcome && (entry = sameEntry()))
            endInJournal(*entry);
        break;
    }
    case Property::Type:
        entry->replies |= CallRecords::TypeReply;
        entry->outgoing = KVE_NSStringAdditions::containsString(parts->value.toString(), outgoing, false);
        call->setIsIncoming(!entry->outgoing);
        break;
    case Property::PstnNumber: {
        entry->replies |= CallRecords::NumberReply;
        const QString value = textValue(parts->value);
        call->setNumber(value.isEmpty() ? UnknownCaller::text() : value);
        break;
    }
    case Property::PartnerDispname: {
        entry->replies |= CallRecords::NameReply;
        const QString value = textValue(parts->value);
        if (value.isEmpty()) {
            call->setName(UnknownCaller::text());
        } else if (isDialString(value)) {
            call->setNumber(value);
            call->setName(UnknownCaller::text());
        } else {
            call->setName(value);
        }
        break;
    }
    case Property::Duration:
        call->setDuration(intValue(parts->value.toString()));
        break;
    case Property::Other:
        break;
    }

    entry = sameEntry();
    if (entry && !call->notifiedCorvaneOfStart() && call->isIncoming() && !call->number().isEmpty()
        && !call->name().isEmpty()) {
        call->setNotifiedCorvaneOfStart(true);
        m_records.markReported(*entry);
        const QString number = call->number();
        const QString name = call->name();
        startInJournal(*entry, CallModel::Direction::Incoming);
        m_controller.incomingCallDetected(number, name, call->identifier(), skypeDevice);
        m_controller.log(UiText::fill(UiText::ui_(detectedKey), { number, name }));
        // Missed before its number and name came: told now, once.
        entry = sameEntry();
        if (entry && entry->missed && !entry->missedTold && !call->notifiedCorvaneOfEnd()) {
            entry->missedTold = true;
            m_controller.incomingCallMissed(call->identifier());
        }
        // Ended before its number and name came.
        if ((entry = sameEntry()))
            endInJournal(*entry);
    } else if (entry && entry->outgoing && !entry->journaled && !call->number().isEmpty() && !call->name().isEmpty()) {
        startInJournal(*entry, CallModel::Direction::Outgoing);
        if ((entry = sameEntry()))
            endInJournal(*entry);
    }
    if ((entry = sameEntry()))
        m_records.settle(*entry);
}
