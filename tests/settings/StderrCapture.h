// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Sends standard error (where the system log goes) to a temporary file while
// the guard lives; text() gives what was written so far.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        if (m_file.open())
            ::dup2(m_file.handle(), STDERR_FILENO);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
        }
    }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;

    QByteArray text()
    {
        std::fflush(stderr);
        QFile reader(m_file.fileName());
        return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
    }
    // The log entries' texts: each entry is "<date> <time> <name>[<pid>] <text>".
    QList<QByteArray> entries()
    {
        QList<QByteArray> result;
        for (const QByteArray &line : text().split('\n')) {
            const qsizetype start = line.indexOf("] ");
            if (start >= 0)
                result.append(line.mid(start + 2));
        }
        return result;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
};
