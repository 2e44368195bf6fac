// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"
#include "CallSource.h"

#include <QObject>
#include <QString>

#include <map>
#include <optional>

class AppController;

// Turns what the call sources report into what the journal keeps and what
// Corvane is told, through the controller's two operations, as the Skype
// tracker does for Skype's calls:
// - a ring: a fresh identifier, the call's start in the journal, the
//   detection script (the number prepared only when it is dialable; an
//   address or the "Unknown" text, given for an empty number or name, goes
//   as it is), then the source's detection line;
// - an outgoing call: a fresh identifier and its start in the journal only;
// - an answer: the journal's;
// - the end: for an answered incoming call the end script with the time
//   from answer to end, a missed one is told the controller (callMissed);
//   then the end in the journal with the source's outcome and that time;
// - a source that loses its service (any state but Connected), or a part of
//   it (dropped()): those open calls end as unknown in the journal, without
//   an end script, with one log line;
// - the source's own messages go to the activity log.
// Sources are not owned; each must outlive the reporter or be destroyed first.
class CallSourceReporter : public QObject
{
    Q_OBJECT

public:
    // Open calls per source beyond which the oldest is dropped (one
    // system-log line): a source that never ends its calls stays bounded.
    static constexpr int maxOpenCalls = 1000;

    explicit CallSourceReporter(AppController &controller, QObject *parent = nullptr);

    void addSource(CallSource *source);
    qsizetype openCallCount() const;

private:
    struct OpenCall
    {
        QString identifier;
        CallModel::Direction direction = CallModel::Direction::Incoming;
        // On the monotonic clock (Clock).
        std::optional<qint64> answeredAt;
    };
    using Calls = BoundedCallTable<OpenCall>;

    void onCall(CallSource *source, CallModel::Direction direction, const QString &id, const QString &number,
        const QString &name, const QString &device);
    void onAnswered(CallSource *source, const QString &id);
    void onEnded(CallSource *source, const QString &id, CallModel::Outcome outcome);
    // Ends calls in the journal as unknown: their source went away.
    void endUnknown(const QList<QString> &identifiers);
    void onStateChanged(CallSource *source, CallSource::State state);
    void onDropped(CallSource *source, const QStringList &ids);
    void logDropped(const CallSource *source, qsizetype count);

    AppController &m_controller;
    std::map<const CallSource *, Calls> m_calls;
};
