// SPDX-License-Identifier: MIT
// The monitor under a full process table: it runs as a user of the test's
// own with a lowered RLIMIT_NPROC, and once it has attached, sleeping
// processes of the same user take what is left, so that it can make no
// thread and start no runner; then they go. Root is needed to make the user
// and to run processes as it (CI runs as root); without it the suite skips.
#include "E2eSupport.h"
#include "MonitorSandbox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Not root, and not nobody, whose other processes would count against the limit.
constexpr char userName[] = "corvane-nproc-test";
// A thread pool's threads in Qt 6.4 expire after 30 s unused: a monitor that
// made its paint threads on demand needs new ones after this.
constexpr int idleMs = 32'000;
constexpr int callCount = 20;
// The monitor's limit of processes and threads for its user.
constexpr int processLimit = 256;

// The processes and threads of uid, as the limit counts them.
int tasksOf(uid_t uid)
{
    int tasks = 0;
    for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        QFile status(u"/proc/"_s + pid + u"/status"_s);
        if (!pid.front().isDigit() || !status.open(QIODevice::ReadOnly))
            continue;
        bool mine = false;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:"))
                mine = line.simplified().split(' ').value(1).toUInt() == uid;
            else if (mine && line.startsWith("Threads:"))
                tasks += line.simplified().split(' ').value(1).toInt();
        }
    }
    return tasks;
}

// Runs the process as uid, gid, with limit (0: the test's own); with a
// group of its own when asked.
void runAs(QProcess &process, uid_t uid, gid_t gid, rlim_t limit, bool ownGroup)
{
    process.setChildProcessModifier([uid, gid, limit, ownGroup] {
        const rlimit value { limit, limit };
        if (ownGroup)
            ::setsid();
        if ((limit > 0 && ::setrlimit(RLIMIT_NPROC, &value) != 0) || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0
            || ::setuid(uid) != 0)
            ::_exit(127);
        // After setuid, which clears it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
}

} // namespace

class tst_ProcessLimit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void fullProcessTable();

private:
    MonitorSandbox m_sandbox;
    QProcess m_simulator;
    QProcess m_filler;
    E2eSupport::Monitor m_monitor;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

void tst_ProcessLimit::initTestCase()
{
    for (const char *name : { "SKYPE_SIMULATOR", "CORVANE_SKYPE_MONITOR", "CORVANE_SCRIPT_PROBE" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    if (::geteuid() != 0)
        QSKIP("needs root: the monitor runs as a user of the test's own, under a process limit it cannot lift");
    if (!::getpwnam(userName)) {
        QCOMPARE(QProcess::execute(u"useradd"_s,
                     { u"--system"_s, u"--no-create-home"_s, u"--home-dir"_s, u"/nonexistent"_s, u"--shell"_s,
                         u"/usr/sbin/nologin"_s, QString::fromLatin1(userName) }),
            0);
    }
    const passwd *user = ::getpwnam(userName);
    QVERIFY(user);
    m_uid = user->pw_uid;
    m_gid = user->pw_gid;
    m_sandbox.allowUser(QString::fromLatin1(userName));
    QVERIFY(m_sandbox.start(qEnvironmentVariable("CORVANE_SCRIPT_PROBE")));
}

void tst_ProcessLimit::cleanup()
{
    if (m_filler.state() != QProcess::NotRunning) {
        m_filler.terminate();
        m_filler.waitForFinished(E2eSupport::deadline);
    }
    E2eSupport::killAndWait(m_filler);
    m_monitor.kill();
    E2eSupport::killAndWait(m_simulator);
}

void tst_ProcessLimit::fullProcessTable()
{
    QVERIFY(m_sandbox.newHome());
    // Every line logged: the log soon fills its view, which then moves on
    // with each line and is painted whole.
    QVariantMap settings = E2eSupport::skypeAlone();
    settings.insert(u"shouldLog"_s, true);
    QVERIFY(m_sandbox.writeSettings(settings));
    const QString probes = m_sandbox.homeFile(u"probes"_s);
    QVERIFY(QDir().mkpath(probes));
    m_sandbox.setVariable(u"CORVANE_PROBE_DIR"_s, probes);

    // Attached, the monitor sits idle for longer than a pool thread lives;
    // then the calls come, each answered and ended.
    QByteArray scenario = "attach\npause " + QByteArray::number(idleMs) + "\n";
    for (int i = 0; i < callCount; ++i) {
        const QByteArray id = QByteArray::number(3000 + i);
        scenario += "answer CALL " + id + " TYPE INCOMING_PSTN\nanswer CALL " + id + " PSTN_NUMBER +1555" + id
            + "\nanswer CALL " + id + " PARTNER_DISPNAME Caller " + id + "\n<- CALL " + id + " STATUS RINGING\n<- CALL "
            + id + " STATUS INPROGRESS\npause 100\n<- CALL " + id + " STATUS FINISHED\npause 100\n";
    }
    // Skype stays while the monitor reads (one that leaves takes its calls with it).
    scenario += "pause 600000\n";
    const QString file = m_sandbox.writeHomeFile(u"calls.txt"_s, scenario);
    QVERIFY(!file.isEmpty());
    QVERIFY(m_sandbox.shareWith(m_uid, m_gid));
    QVERIFY(E2eSupport::startStandIn(m_simulator, qEnvironmentVariable("SKYPE_SIMULATOR"),
        { u"--quiet"_s, u"--expect-timeout"_s, u"60000"_s, file }, m_sandbox.environment()));
    QVERIFY(m_sandbox.sessionBus().waitForName(u"com.Skype.API"_s));

    // The sleepers of an earlier run may still be on their way out.
    QVERIFY(QTest::qWaitFor([&] { return tasksOf(m_uid) == 0; }, E2eSupport::deadline));
    runAs(m_monitor.process(), m_uid, m_gid, processLimit, false);
    QVERIFY(m_monitor.start(m_sandbox.environment()));
    QVERIFY(m_monitor.waitForLog(u"Successfully connected to Skype."_s));
    // Sleepers of the same user take every place left, and some more, so
    // that a thread the monitor lets go meanwhile frees no place: from now
    // on it can make no thread and start no runner.
    constexpr int slack = 64;
    const int free = processLimit - tasksOf(m_uid) - 1 + slack;
    QVERIFY(free > slack);
    runAs(m_filler, m_uid, m_gid, 0, true);
    // The shell ends its sleepers on SIGTERM and reaps them, so that none is
    // left counting against the user.
    m_filler.start(u"/bin/sh"_s,
        { u"-c"_s,
            u"trap 'kill $pids; wait; exit 0' TERM; pids=; i=0; "
            u"while [ $i -lt %1 ]; do sleep 600 & pids=\"$pids $!\"; i=$((i+1)); done; wait"_s.arg(free) });
    QVERIFY(m_filler.waitForStarted(E2eSupport::deadline));
    QVERIFY(QTest::qWaitFor([&] { return tasksOf(m_uid) >= processLimit; }, E2eSupport::deadline));

    // The window went on: every call was detected while no runner could start.
    QVERIFY2(m_monitor.waitForLog(u"Skype detected incoming call"_s, callCount, idleMs + 120'000),
        qPrintable(m_monitor.log()));
    QVERIFY2(m_monitor.waitForLog(u"CALL %1 STATUS FINISHED"_s.arg(3000 + callCount - 1)), qPrintable(m_monitor.log()));

    // Room again: the runners tried again get through, detection before end.
    m_filler.terminate();
    QVERIFY(m_filler.waitForFinished(E2eSupport::deadline));
    QSet<QString> detected, ended;
    static const QRegularExpression identifier(u"[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}"_s);
    const auto readProbes = [&] {
        detected.clear();
        ended.clear();
        for (const QString &name : QDir(probes).entryList({ u"*.script"_s }, QDir::Files)) {
            QFile script(probes + u'/' + name);
            if (!script.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(script.readAll());
            const QString id = identifier.match(text).captured();
            (text.contains(u"call detected"_s) ? detected : ended).insert(id);
        }
        return detected.size() == callCount && ended.size() == callCount;
    };
    QVERIFY2(QTest::qWaitFor(readProbes, 60'000),
        qPrintable(u"%1 detections, %2 ends\n"_s.arg(detected.size()).arg(ended.size()) + m_monitor.log()));
    QCOMPARE(ended, detected);
    QVERIFY(!m_monitor.log().contains(u"was not run"_s));

    // And it still quits on SIGTERM.
    QCOMPARE(m_monitor.quit(SIGTERM), 0);
}

QTEST_GUILESS_MAIN(tst_ProcessLimit)
#include "tst_ProcessLimit.moc"
