// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QString>

#include <memory>

// One Skype call while it goes on: what Skype has told us about it and
// whether Corvane has been told of its start and end. Records are shared
// between the controller's calls list and whoever handles the current line.
class KVE_SkypeCall
{
public:
    // A new record for callID, every field at its initial value.
    static std::shared_ptr<KVE_SkypeCall> skypeCallWithCallID(const QString &callID);

    // A fresh identifier (upper-case UUID), a copy of callID, both dates set
    // to one reading of the clock (Clock, UTC), empty name and number, counts
    // 0, flags off.
    explicit KVE_SkypeCall(const QString &callID);

    KVE_SkypeCall(const KVE_SkypeCall &) = delete;
    KVE_SkypeCall &operator=(const KVE_SkypeCall &) = delete;

    const QString &identifier() const { return m_identifier; }
    const QString &callID() const { return m_callID; }
    const QDateTime &creationDate() const { return m_creationDate; }
    const QDateTime &modificationDate() const { return m_modificationDate; }

    bool requestedCallInfo() const { return m_requestedCallInfo; }
    bool isIncoming() const { return m_isIncoming; }
    // Never null: empty at worst.
    const QString &name() const { return m_name; }
    const QString &number() const { return m_number; }
    qint64 ringCount() const { return m_ringCount; }
    qint64 duration() const { return m_duration; }
    bool notifiedCorvaneOfStart() const { return m_notifiedCorvaneOfStart; }
    bool notifiedCorvaneOfEnd() const { return m_notifiedCorvaneOfEnd; }

    // The value setters store and call modified() only when the value differs.
    void setRequestedCallInfo(bool requestedCallInfo);
    void setIsIncoming(bool isIncoming);
    void setRingCount(qint64 ringCount);
    void setDuration(qint64 duration);
    void setNotifiedCorvaneOfStart(bool notified);
    void setNotifiedCorvaneOfEnd(bool notified);

    // Compare by identity, not by text: unless name is the very string
    // already stored (the same shared data), it is stored and modified() is
    // called, so an equal text held in another string still counts as a
    // change. A null argument is stored as the empty string.
    void setName(const QString &name);
    void setNumber(const QString &number);

    // Moves modificationDate to the clock's current reading.
    void modified();

    // Fourteen lines, each ending in "\n": the class name and address, then
    // one line per field.
    QString description() const;

private:
    QString m_identifier;
    QString m_callID;
    QDateTime m_creationDate;
    QDateTime m_modificationDate;
    bool m_requestedCallInfo = false;
    bool m_isIncoming = false;
    QString m_name;
    QString m_number;
    qint64 m_ringCount = 0;
    qint64 m_duration = 0;
    bool m_notifiedCorvaneOfStart = false;
    bool m_notifiedCorvaneOfEnd = false;
};
