// SPDX-License-Identifier: MIT
// The call tracker: reading Skype's lines into call records.
#include "AppController.h"
#include "AppControllerSettings_p.h"

#include "DefaultsValue.h"
#include "KVE_NSStringAdditions.h"
#include "KVE_UserDefaults.h"
#include "UiText.h"

#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <string_view>

using namespace Qt::StringLiterals;
using namespace AppControllerSettings;

namespace {

// Keywords are searched in upper case; the ASCII fast path folds the line.
constexpr std::string_view callWord = "CALL";
constexpr std::string_view droppedError = "ERROR 9901";
constexpr std::string_view statusRinging = "STATUS RINGING";
constexpr std::string_view typeWord = " TYPE ";
constexpr std::string_view outgoing = "OUTGOING";
constexpr std::string_view pstnNumber = "PSTN_NUMBER";
constexpr std::string_view partnerDispname = "PARTNER_DISPNAME";
constexpr std::string_view durationWord = "DURATION";
constexpr std::string_view statusInProgress = "STATUS INPROGRESS";
constexpr std::string_view statusFinished = "STATUS FINISHED";
constexpr std::string_view statusMissed = "STATUS MISSED";

const QString unknownKey = u"Unknown"_s;
const QString skypeDevice = u"Skype"_s;
const QString detectedKey = u"Skype detected incoming call from \"%@\" (\"%@\")."_s;

QString fromAscii(std::string_view text)
{
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// One line, read once. Skype's lines are nearly always ASCII: for those the
// searches run on a folded byte copy; any other line goes through the string
// library, whose default comparison also matches canonically equivalent text.
class LineScan
{
public:
    explicit LineScan(const QString &line)
        : m_line(line)
    {
        const qsizetype size = line.size();
        m_raw.resize(size);
        m_upper.resize(size);
        const QChar *chars = line.constData();
        for (qsizetype i = 0; i < size; ++i) {
            const char16_t unit = chars[i].unicode();
            if (unit >= 0x80) {
                m_ascii = false;
                return;
            }
            const char c = char(unit);
            m_raw[i] = c;
            m_upper[i] = (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c;
        }
    }

    // Anywhere in the line, case ignored.
    bool contains(std::string_view keyword) const
    {
        if (m_ascii)
            return upper().find(keyword) != std::string_view::npos;
        return KVE_NSStringAdditions::containsString(m_line, fromAscii(keyword), false);
    }

    bool hasPrefix(std::string_view keyword) const
    {
        if (m_ascii)
            return upper().starts_with(keyword);
        return KVE_NSStringAdditions::hasCaseInsensitivePrefix(m_line, fromAscii(keyword));
    }

    // Between the first and the second space; everything after a lone space;
    // the whole line when it has none.
    QString callID() const
    {
        if (!m_ascii)
            return KVE_NSStringAdditions::substringFromDelim(m_line, u" "_s, u" "_s);
        const std::string_view raw = this->raw();
        const size_t first = raw.find(' ');
        if (first == std::string_view::npos)
            return m_line;
        const size_t second = raw.find(' ', first + 1);
        const size_t end = second == std::string_view::npos ? raw.size() : second;
        return m_line.mid(qsizetype(first + 1), qsizetype(end - first - 1));
    }

    // The word after the call id is keyword (case ignored).
    bool propertyIs(std::string_view keyword) const
    {
        const qsizetype first = m_line.indexOf(u' ');
        const qsizetype second = first < 0 ? -1 : m_line.indexOf(u' ', first + 1);
        if (second < 0)
            return false;
        qsizetype end = m_line.indexOf(u' ', second + 1);
        if (end < 0)
            end = m_line.size();
        const QStringView word = QStringView(m_line).mid(second + 1, end - second - 1);
        return word.compare(QLatin1StringView(keyword.data(), qsizetype(keyword.size())), Qt::CaseInsensitive) == 0;
    }

    // The text after the first "keyword " (exactly in these capitals). When
    // the keyword is not so followed, the whole line, except that a line
    // ending in the bare keyword (Skype's form of an empty value) gives "".
    // A value of spaces only is empty too.
    QString value(std::string_view keyword) const
    {
        QString rest;
        bool found = false;
        if (m_ascii) {
            const std::string_view raw = this->raw();
            for (size_t at = raw.find(keyword); at != std::string_view::npos; at = raw.find(keyword, at + 1)) {
                const size_t end = at + keyword.size();
                if (end < raw.size() && raw[end] == ' ') {
                    found = true;
                    rest = m_line.mid(qsizetype(end + 1));
                    break;
                }
            }
        } else {
            const QString key = fromAscii(keyword) + u' ';
            if (KVE_NSStringAdditions::containsString(m_line, key, true)) {
                found = true;
                rest = KVE_NSStringAdditions::substringFromDelim(m_line, key);
            }
        }
        if (found)
            return isSpaces(rest) ? u""_s : rest;
        if (endsWithBareKeyword(keyword))
            return u""_s;
        return m_line;
    }

private:
    std::string_view raw() const { return { m_raw.constData(), size_t(m_raw.size()) }; }
    std::string_view upper() const { return { m_upper.constData(), size_t(m_upper.size()) }; }

    static bool isSpaces(const QString &text)
    {
        for (const QChar c : text) {
            if (c != u' ')
                return false;
        }
        return true;
    }

    bool endsWithBareKeyword(std::string_view keyword) const
    {
        QStringView text(m_line);
        while (text.endsWith(u' '))
            text.chop(1);
        const qsizetype size = qsizetype(keyword.size());
        if (text.size() <= size || text.at(text.size() - size - 1) != u' ')
            return false;
        return text.right(size).compare(QLatin1StringView(keyword.data(), size), Qt::CaseInsensitive) == 0;
    }

    const QString &m_line;
    bool m_ascii = true;
    QVarLengthArray<char, 256> m_raw;
    QVarLengthArray<char, 256> m_upper;
};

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

QString fillFormat(const QString &format, const QString &first, const QString &second)
{
    QString result;
    result.reserve(format.size() + first.size() + second.size());
    int used = 0;
    qsizetype from = 0;
    while (used < 2) {
        const qsizetype at = format.indexOf(u"%@"_s, from);
        if (at < 0)
            break;
        result += QStringView(format).mid(from, at - from);
        result += used == 0 ? first : second;
        from = at + 2;
        ++used;
    }
    result += QStringView(format).mid(from);
    return result;
}

} // namespace

void AppController::parseString(const QString &line)
{
    const LineScan scan(line);
    const bool callLine = scan.hasPrefix(callWord);
    // A display name is chosen by the caller: its line is read as a name and
    // nothing else, so no name can pass for a ring, a type, a number or a
    // dropped error.
    const bool nameLine = callLine && scan.propertyIs(partnerDispname);

    if (!nameLine && scan.contains(droppedError))
        return;
    if (KVE_UserDefaults::readBoolDefault(shouldLogKey))
        log(line);
    if (!callLine)
        return;

    const QString callID = scan.callID();
    // Held here, so a record removed below stays readable for the start decision.
    const std::shared_ptr<KVE_SkypeCall> call = skypeCallWithCallID(callID);

    const auto readName = [&] {
        const QString value = scan.value(partnerDispname);
        if (value.isEmpty()) {
            call->setName(UiText::ui_(unknownKey));
        } else if (isDialString(value)) {
            call->setNumber(value);
            call->setName(UiText::ui_(unknownKey));
        } else {
            call->setName(value);
        }
    };

    if (nameLine) {
        readName();
    } else if (scan.contains(statusRinging)) {
        call->setRingCount(call->ringCount() + 1);
        if (!call->requestedCallInfo()) {
            call->setRequestedCallInfo(true);
            postSkypeCommand(u"GET CALL "_s + callID + u" TYPE"_s);
            postSkypeCommand(u"GET CALL "_s + callID + u" PSTN_NUMBER"_s);
            postSkypeCommand(u"GET CALL "_s + callID + u" PARTNER_DISPNAME"_s);
        }
    } else if (scan.contains(typeWord)) {
        call->setIsIncoming(!scan.contains(outgoing));
    } else if (scan.contains(pstnNumber)) {
        const QString value = scan.value(pstnNumber);
        call->setNumber(value.isEmpty() ? UiText::ui_(unknownKey) : value);
    } else if (scan.contains(partnerDispname)) {
        readName();
    } else if (scan.contains(durationWord)) {
        call->setDuration(intValue(scan.value(durationWord)));
    } else if (scan.contains(statusInProgress)) {
        // Nothing to do; in particular not a finish.
    } else if (scan.contains(statusFinished)) {
        if (call->notifiedCorvaneOfStart() && !call->notifiedCorvaneOfEnd()) {
            call->setNotifiedCorvaneOfEnd(true);
            incomingCallEnded(call->identifier(), call->duration());
        }
        removeCall(call);
    } else if (scan.contains(statusMissed)) {
        if (call->notifiedCorvaneOfStart() && !call->notifiedCorvaneOfEnd())
            incomingCallMissed(call->identifier());
    }

    if (!call->notifiedCorvaneOfStart() && call->isIncoming() && !call->number().isEmpty() && !call->name().isEmpty()) {
        call->setNotifiedCorvaneOfStart(true);
        const QString number = call->number();
        const QString name = call->name();
        incomingCallDetected(number, name, call->identifier(), skypeDevice);
        log(fillFormat(UiText::ui_(detectedKey), number, name));
    }
}
