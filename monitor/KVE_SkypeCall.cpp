// SPDX-License-Identifier: MIT
#include "KVE_SkypeCall.h"

#include "Clock.h"
#include "KVE_NSStringAdditions.h"

using namespace Qt::StringLiterals;

namespace {

// The very same string: the same characters in memory, not merely equal text.
// isSharedWith alone is not enough: strings backed by static data (literals)
// share no header, so it would call a literal different from itself.
bool isSameString(const QString &a, const QString &b)
{
    // The size counts too: a string made over raw data can start at the same address and yet be
    // shorter.
    return a.size() == b.size() && a.constData() == b.constData();
}

QString dateText(const QDateTime &date)
{
    // Converted first, because the offset at the end is fixed text: 14:30 at two hours ahead of
    // UTC is written as 12:30:00 +0000.
    return date.toUTC().toString(u"yyyy-MM-dd HH:mm:ss '+0000'"_s);
}

// Stores value in field when it differs; true when it did.
template<typename T>
bool assign(T &field, T value)
{
    // Setting an equal value returns false, and the setters then leave the modification date
    // alone.
    if (field == value)
        return false;
    field = value;
    return true;
}

QString flag(bool value)
{
    return value ? u"1"_s : u"0"_s;
}

} // namespace

std::shared_ptr<KVE_SkypeCall> KVE_SkypeCall::skypeCallWithCallID(const QString &callID)
{
    return std::make_shared<KVE_SkypeCall>(callID);
}

KVE_SkypeCall::KVE_SkypeCall(const QString &callID)
    : m_identifier(KVE_NSStringAdditions::uuidString())
    , m_callID(callID.isNull() ? u""_s : callID)
    , m_creationDate(Clock::currentDateTimeUtc())
    , m_modificationDate(m_creationDate)
    , m_name(u""_s)
    , m_number(u""_s)
{ }

void KVE_SkypeCall::setRequestedCallInfo(bool requestedCallInfo)
{
    if (assign(m_requestedCallInfo, requestedCallInfo))
        modified();
}

void KVE_SkypeCall::setIsIncoming(bool isIncoming)
{
    if (assign(m_isIncoming, isIncoming))
        modified();
}

void KVE_SkypeCall::setRingCount(qint64 ringCount)
{
    if (assign(m_ringCount, ringCount))
        modified();
}

void KVE_SkypeCall::setDuration(qint64 duration)
{
    if (assign(m_duration, duration))
        modified();
}

void KVE_SkypeCall::setNotifiedCorvaneOfStart(bool notified)
{
    if (assign(m_notifiedCorvaneOfStart, notified))
        modified();
}

void KVE_SkypeCall::setNotifiedCorvaneOfEnd(bool notified)
{
    if (assign(m_notifiedCorvaneOfEnd, notified))
        modified();
}

void KVE_SkypeCall::setName(const QString &name)
{
    if (isSameString(m_name, name))
        return;
    // The record now shares the data of a non-null argument, so passing that same string again, or
    // a copy still sharing its data, returns early above.
    m_name = name.isNull() ? u""_s : name;
    modified();
}

void KVE_SkypeCall::setNumber(const QString &number)
{
    if (isSameString(m_number, number))
        return;
    // Follows the same identity rule as setName(): an equal number parsed anew from another line
    // is stored and moves the date.
    m_number = number.isNull() ? u""_s : number;
    modified();
}

void KVE_SkypeCall::modified()
{
    m_modificationDate = Clock::currentDateTimeUtc();
}

QString KVE_SkypeCall::description() const
{
    // The address tells apart two records that hold the same call id.
    const QString address = u"0x"_s + QString::number(reinterpret_cast<quintptr>(this), 16);
    // Joined piece by piece rather than through arg(), so a %1 inside a name stays as it is.
    // Quotes and line breaks in the values are not escaped.
    return u"<KVE_SkypeCall "_s + address + u"> {\n"_s + u"\tidentifier: \""_s + m_identifier + u"\", \n"_s
        + u"\tcallID: \""_s + m_callID + u"\", \n"_s + u"\tcreationDate: "_s + dateText(m_creationDate) + u", \n"_s
        + u"\tmodificationDate: "_s + dateText(m_modificationDate) + u", \n"_s + u"\trequestedCallInfo: "_s
        + flag(m_requestedCallInfo) + u", \n"_s + u"\tisIncoming: "_s + flag(m_isIncoming) + u", \n"_s + u"\tname: \""_s
        + m_name + u"\", \n"_s + u"\tnumber: \""_s + m_number + u"\", \n"_s + u"\tringCount: "_s
        + QString::number(m_ringCount) + u", \n"_s + u"\tduration: "_s + QString::number(m_duration) + u", \n"_s
        + u"\tnotifiedCorvaneOfStart: "_s + flag(m_notifiedCorvaneOfStart) + u", \n"_s + u"\tnotifiedCorvaneOfEnd: "_s
        + flag(m_notifiedCorvaneOfEnd) + u"\n"_s + u"}\n"_s;
}
