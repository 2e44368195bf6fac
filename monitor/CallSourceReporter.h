// SPDX-License-Identifier: MIT
#pragma once

#include "BoundedCallTable.h"
#include "BurstLog.h"
#include "CallSource.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>
#include <optional>

class AppController;

// Turns what the call sources report into what Corvane is told, through the
// controller's two operations, as the Skype tracker does for Skype's calls:
// - a ring: a fresh identifier, the detection script (the number prepared
//   only when it is dialable; an address or the "Unknown" text, given for an
//   empty number or name, goes as it is), then the source's detection line;
// - the end of an answered call: the end script with the time from answer to
//   end; a call never answered gets none (the controller hears it missed);
// - a source that loses its service (any state but Connected), or a part of
//   it (dropped()): those open calls are dropped without an end script, with
//   one log line;
// - a source that reports rings only keeps no call open;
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
        // On the monotonic clock (Clock).
        std::optional<qint64> answeredAt;
    };
    using Calls = BoundedCallTable<OpenCall>;

    void onIncoming(
        CallSource *source, const QString &id, const QString &number, const QString &name, const QString &device);
    void onAnswered(CallSource *source, const QString &id);
    void onEnded(CallSource *source, const QString &id);
    void onStateChanged(CallSource *source, CallSource::State state);
    void onDropped(CallSource *source, const QStringList &ids);
    void logDropped(const CallSource *source, qsizetype count);

    AppController &m_controller;
    std::map<const CallSource *, Calls> m_calls;
    std::map<const CallSource *, std::unique_ptr<BurstLog>> m_dropLogs;
};
