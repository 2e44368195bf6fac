// SPDX-License-Identifier: MIT
#include "SpawnedProcess.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// A child that closes its input early must not end the monitor, whatever the
// process does with SIGPIPE (a test harness or a crash reporter may have put
// a handler there): the signal is blocked in this thread for the write, and
// the one that the write raised is taken back before it is unblocked. The
// write then fails with EPIPE like any other error.
ssize_t writeWithoutSigpipe(int fd, const char *data, size_t size)
{
    sigset_t pipeOnly;
    sigset_t previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    const ssize_t count = ::write(fd, data, size);
    const int error = errno;
    if (count < 0 && error == EPIPE && !alreadyPending) {
        const timespec now{};
        while (::sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return count;
}

int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    errno = ENOSYS;
    return -1;
#endif
}

constexpr int exitPollMs = 50;

} // namespace

SpawnedProcess::SpawnedProcess(QObject *parent)
    : QObject(parent)
{
}

SpawnedProcess::~SpawnedProcess()
{
    closeInput();
    closeErrors();
    if (m_pid > 0) {
        killGroup();
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (m_pidFd >= 0)
        ::close(m_pidFd);
}

bool SpawnedProcess::start(const QString &program, const QByteArray &input)
{
    m_program = program;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int errorFds[2];
    if (::pipe2(errorFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return false;
    }
    // The child's end blocks as an ordinary standard error does.
    ::fcntl(errorFds[1], F_SETFL, ::fcntl(errorFds[1], F_GETFL) & ~O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, errorFds[1], STDERR_FILENO);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes,
                               short(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    const QByteArray path = QFile::encodeName(program);
    char *arguments[] = {const_cast<char *>(path.constData()), nullptr};
    pid_t pid = 0;
    // glibc reports a failed exec as the result, so a runner that cannot run
    // is known here.
    const int result = ::posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[0]);
    ::close(errorFds[1]);
    if (result != 0) {
        ::close(pipeFds[1]);
        ::close(errorFds[0]);
        m_error = QString::fromLocal8Bit(std::strerror(result));
        return false;
    }
    m_errorFd = errorFds[0];
    m_errorNotifier = new QSocketNotifier(qintptr(m_errorFd), QSocketNotifier::Read, this);
    connect(m_errorNotifier, &QSocketNotifier::activated, this, &SpawnedProcess::readErrors);
    m_pid = pid;
    // The runner often waits on this CPU for the GUI thread, which goes on to
    // log and redraw the call: letting it run first starts the script about
    // a millisecond sooner.
    ::sched_yield();

    m_pidFd = pidfdOpen(pid);
    if (m_pidFd >= 0) {
        m_exitNotifier = new QSocketNotifier(qintptr(m_pidFd), QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &SpawnedProcess::reap);
    } else {
        m_exitPoll = new QTimer(this);
        connect(m_exitPoll, &QTimer::timeout, this, &SpawnedProcess::reap);
        m_exitPoll->start(exitPollMs);
    }

    m_inputFd = pipeFds[1];
    ::fcntl(m_inputFd, F_SETFL, ::fcntl(m_inputFd, F_GETFL) | O_NONBLOCK);
    m_input = input;
    m_inputNotifier = new QSocketNotifier(qintptr(m_inputFd), QSocketNotifier::Write, this);
    m_inputNotifier->setEnabled(false);
    connect(m_inputNotifier, &QSocketNotifier::activated, this, &SpawnedProcess::writeInput);
    writeInput();
    return true;
}

void SpawnedProcess::writeInput()
{
    while (m_inputFd >= 0 && m_written < m_input.size()) {
        const ssize_t count =
            writeWithoutSigpipe(m_inputFd, m_input.constData() + m_written, size_t(m_input.size() - m_written));
        if (count > 0) {
            m_written += count;
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The rest once the child has read some.
            m_inputNotifier->setEnabled(true);
            return;
        } else {
            // The child closed its input or ended: what it did not read is
            // of no use to it.
            break;
        }
    }
    closeInput();
}

void SpawnedProcess::closeInput()
{
    if (m_inputNotifier) {
        m_inputNotifier->setEnabled(false);
        m_inputNotifier->deleteLater();
        m_inputNotifier = nullptr;
    }
    if (m_inputFd >= 0) {
        ::close(m_inputFd);
        m_inputFd = -1;
    }
    m_input.clear();
}

void SpawnedProcess::readErrors()
{
    // Read as long as there is something, keeping the first line only: a
    // child must never stall on a full pipe, and memory stays bounded.
    char buffer[4096];
    while (m_errorFd >= 0) {
        const ssize_t count = ::read(m_errorFd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (count <= 0) {
            // The end (or an error): the child and all it started are done with it.
            closeErrors();
            return;
        }
        if (m_errorLineDone)
            continue;
        const void *lineEnd = std::memchr(buffer, '\n', size_t(count));
        m_errorLine.append(buffer, lineEnd ? static_cast<const char *>(lineEnd) - buffer : count);
        if (lineEnd || m_errorLine.size() >= maxErrorLineBytes) {
            m_errorLine.truncate(maxErrorLineBytes);
            m_errorLineDone = true;
        }
    }
}

void SpawnedProcess::closeErrors()
{
    if (m_errorNotifier) {
        m_errorNotifier->setEnabled(false);
        m_errorNotifier->deleteLater();
        m_errorNotifier = nullptr;
    }
    if (m_errorFd >= 0) {
        ::close(m_errorFd);
        m_errorFd = -1;
    }
}

void SpawnedProcess::killGroup()
{
    if (m_pid <= 0)
        return;
    if (::kill(-m_pid, SIGKILL) != 0)
        ::kill(m_pid, SIGKILL);
}

void SpawnedProcess::reap()
{
    if (m_pid <= 0)
        return;
    int status = 0;
    pid_t reaped = 0;
    do {
        reaped = ::waitpid(m_pid, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0)
        return;
    m_pid = 0;
    if (WIFSIGNALED(status))
        m_termSignal = WTERMSIG(status);
    else if (WIFEXITED(status))
        m_exitStatus = WEXITSTATUS(status);
    // What the child wrote before it ended is in the pipe by now; a process
    // it left behind that still holds the pipe is not waited for.
    readErrors();
    closeErrors();
    if (m_exitNotifier)
        m_exitNotifier->setEnabled(false);
    if (m_exitPoll)
        m_exitPoll->stop();
    if (m_pidFd >= 0) {
        ::close(m_pidFd);
        m_pidFd = -1;
    }
    closeInput();
    // Always from the event loop, never from inside start().
    QMetaObject::invokeMethod(this, &SpawnedProcess::finished, Qt::QueuedConnection);
}
