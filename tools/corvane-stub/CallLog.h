// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

struct sqlite3;

// The stub's call-log entries in one SQLite file. Every statement is
// prepared with bound values.
class CallLog
{
public:
    struct Entry
    {
        QString identifier;
        QString number;
        QString name;
        QString device;
        QString note;
        QDateTime startDate; // invalid when unset
        QDateTime endDate;   // invalid when unset
    };

    // $CORVANE_STUB_DB when set, else $XDG_DATA_HOME/corvane-stub/calls.sqlite
    // (XDG_DATA_HOME defaulting to ~/.local/share).
    static QString defaultPath();
    // Whether defaultPath() is the user's own choice ($CORVANE_STUB_DB).
    static bool isExplicitPath();

    enum class OpenMode {
        ReadOnly,
        // The file is created; its folder must exist.
        Create,
        // The file and its folder are created (the default XDG folder).
        CreateWithFolder,
    };

    CallLog() = default;
    ~CallLog();
    CallLog(const CallLog &) = delete;
    CallLog &operator=(const CallLog &) = delete;

    // Opens the log, creating what mode says.
    bool open(const QString &path, OpenMode mode);
    QString errorString() const { return m_error; }

    // A new entry with an empty note, started now.
    bool addEntry(const QString &identifier, const QString &number, const QString &name, const QString &device,
                  const QDateTime &startDate);
    // The first entry with identifier: text appended to its note (after a
    // carriage return when the note holds text), its end date set. False
    // with an empty errorString() when there is no such entry.
    bool endEntry(const QString &identifier, const QString &text, const QDateTime &endDate);
    // All entries, oldest first.
    std::optional<QList<Entry>> entries();

private:
    bool fail(const char *what);

    sqlite3 *m_db = nullptr;
    QString m_error;
};
