// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;

// One child program started with posix_spawn in a process group of its own,
// input written to its standard input, its output sent to /dev/null; of its
// standard error the first line is kept (errorFirstLine()), the rest read
// and dropped, so that a child that writes much never blocks on it. QProcess forks: the cost of a fork grows with the
// parent's memory (about 7 ms at 100 MB here), and a monitor that has logged for months is large, so every call would
// stall the GUI thread for longer. posix_spawn starts the child without copying the parent (glibc uses CLONE_VFORK),
// and sets the group before the program runs, so that nothing the program starts escapes the group.
//
// Nothing blocks: the input is written as the pipe takes it, and the end is
// seen through a pidfd on the event loop. finished() comes once, from the
// event loop, after the child has been reaped.
class SpawnedProcess : public QObject
{
    Q_OBJECT
public:
    explicit SpawnedProcess(QObject *parent = nullptr);
    // A child still running is killed with its group and reaped.
    ~SpawnedProcess() override;

    // Starts program (an absolute path) without arguments, with input on its
    // standard input. False, with errorString(), when it cannot be started.
    bool start(const QString &program, const QByteArray &input);
    QString program() const { return m_program; }
    QString errorString() const { return m_error; }
    // The child's process id, which is also its group's; 0 before start and
    // once reaped.
    pid_t processId() const { return m_pid; }
    // SIGKILL to the child's whole group. The child is reaped only after
    // this, so its id still names the group.
    void killGroup();

    // Once finished(): the signal that ended the child, or 0 when it exited,
    // with exitStatus().
    int exitStatus() const { return m_exitStatus; }
    int termSignal() const { return m_termSignal; }
    // The first line the child wrote to its standard error (without its line
    // end), as far as it came before the child ended: at most
    // maxErrorLineBytes bytes of it.
    static constexpr qsizetype maxErrorLineBytes = 1024;
    QByteArray errorFirstLine() const { return m_errorLine; }

Q_SIGNALS:
    void finished();

private:
    void writeInput();
    void closeInput();
    void readErrors();
    void closeErrors();
    void reap();

    QString m_program;
    QString m_error;
    pid_t m_pid = 0;
    int m_pidFd = -1;
    int m_inputFd = -1;
    QByteArray m_input;
    qsizetype m_written = 0;
    QSocketNotifier *m_inputNotifier = nullptr;
    int m_errorFd = -1;
    QSocketNotifier *m_errorNotifier = nullptr;
    QByteArray m_errorLine;
    bool m_errorLineDone = false;
    int m_exitStatus = 0;
    int m_termSignal = 0;
    QSocketNotifier *m_exitNotifier = nullptr;
    // Where no pidfd can be had (a kernel before 5.3): the end is polled.
    QTimer *m_exitPoll = nullptr;
};
