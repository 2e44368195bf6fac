// SPDX-License-Identifier: MIT
#pragma once

#include "CallModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

// A source of calls other than Skype: a SIP softphone, a phone modem, a
// paired phone. Each source lives under sources/<source>/, watches its own
// service and reports what it sees; it knows nothing of Corvane or of the
// controller (monitor/ turns the reports into Corvane's two scripts).
//
// Reports, all on the GUI thread:
// - incoming(id, number, name, device) once per incoming call, when it rings
//   (or when it is first seen, for a call already under way). id is unique
//   among the source's open calls; number and name are the service's own
//   text, empty when it gives none; device names the source ("SIP", "Phone",
//   a phone's name).
// - outgoing(id, number, name, device) the same for a call the user places,
//   where the service tells of them; Corvane is not told of these.
// - answered(id) when the call is taken (at most once per call);
// - ended(id, outcome) when it ends, answered or not: the source maps its
//   service's own words into the outcome by one table beside it.
// A source that loses its service reports no ended() for its open calls; it
// changes its state instead, and the calls it had open are gone with it (they
// end as unknown).
// - dropped(ids) when only a part of its service goes (one modem of several):
//   those calls are gone without an end, as with a lost service.
// - message(text): a line for the activity log, already translated (the
//   service found, gone, an address that cannot be used), once per change,
//   never once per retry.
class CallSource : public QObject
{
    Q_OBJECT

public:
    enum class State {
        // Stopped, or unable to work (no bus, a bad address): reason says why.
        Disconnected,
        // Started, but its service is not there (yet); it keeps looking.
        Waiting,
        // Started and following its service.
        Connected,
    };
    Q_ENUM(State)

    using QObject::QObject;

    // A short name for log lines and settings ("SIP", "Modem", "KDE Connect").
    virtual QString sourceName() const = 0;
    // The log line for a detected call, translated: "%@" for the number, then
    // for the name.
    virtual QString detectedFormat() const = 0;

    // Starts following the service; from then on the source reconnects by
    // itself until stop(). Calling start() on a started source does nothing.
    // A source that cannot work at all stays Disconnected, with the reason.
    virtual void start() = 0;
    // Stops following it; open calls are forgotten without ended().
    virtual void stop() = 0;

    // The source's id in the registration table ("sip", "modem",
    // "kdeconnect"), as the call history keeps it; set by whoever adds the
    // source. Unset, the lower-cased sourceName().
    QString sourceId() const { return m_sourceId.isEmpty() ? sourceName().toLower() : m_sourceId; }
    void setSourceId(const QString &id) { m_sourceId = id; }

    State state() const { return m_state; }
    // Started: following its service or waiting for it.
    bool isStarted() const { return m_state != State::Disconnected; }
    // Why the source is not connected (empty when it is, or when it was
    // simply stopped).
    QString stateReason() const { return m_stateReason; }

    // What people write into phone numbers to make them readable: spaces,
    // "-", ".", "(" and ")".
    static bool isNumberSeparator(QChar c)
    {
        return c == u' ' || c == u'-' || c == u'.' || c == u'(' || c == u')';
    }

    // A number a phone can dial: digits, "*" and "#", with an optional
    // leading "+". Addresses ("alice@example.org") and the empty text are not.
    static bool isDialable(QStringView number)
    {
        if (number.startsWith(u'+'))
            number = number.mid(1);
        if (number.isEmpty())
            return false;
        for (const QChar c : number) {
            if (!(c.unicode() >= u'0' && c.unicode() <= u'9') && c != u'*' && c != u'#')
                return false;
        }
        return true;
    }

    // number without its separators when what is left is dialable; else as
    // it is.
    static QString withoutSeparators(const QString &number)
    {
        QString digits = number;
        digits.removeIf(isNumberSeparator);
        return isDialable(digits) ? digits : number;
    }

Q_SIGNALS:
    void incoming(const QString &id, const QString &number, const QString &name, const QString &device);
    void outgoing(const QString &id, const QString &number, const QString &name, const QString &device);
    void answered(const QString &id);
    void ended(const QString &id, CallModel::Outcome outcome);
    void dropped(const QStringList &ids);
    // Emitted only when the state or the reason changes, never once per retry.
    void stateChanged(CallSource::State state, const QString &reason);
    void message(const QString &text);

protected:
    void setState(State state, const QString &reason = QString())
    {
        if (state == m_state && reason == m_stateReason)
            return;
        m_state = state;
        m_stateReason = reason;
        Q_EMIT stateChanged(state, reason);
    }

private:
    State m_state = State::Disconnected;
    QString m_stateReason;
    QString m_sourceId;
};
