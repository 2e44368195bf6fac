// SPDX-License-Identifier: MIT
// The call history with a million calls against the same with a hundred,
// each figure a ratio against a yardstick measured in the same run:
// - the Calls tab painted with its rows after it is chosen (from the
//   Activity tab), and after the window and its history are opened: 1 M
//   calls against 100;
// - scrolling to any position until the rows there are painted: the same;
// - a search keystroke until the list has its matches (count and first rows
//   painted): against the sqlite3 shell running the same statements on the
//   same file;
// - the window's memory (a child process each, scrolled about): 1 M calls
//   less an empty history;
// - the call road, a source's ring to osascript started: with the history
//   following the journal against without it;
// - the export of 1 M calls (the real program) against `sqlite3 -csv`
//   writing the same rows.
#include "BenchMain.h"
#include "CallHistory.h"
#include "CallHistoryFixtures.h"
#include "CallListModel.h"
#include "CallListView.h"
#include "CallSourceFixtures.h"
#include "CallSourceReporter.h"
#include "CallsPanel.h"
#include "MainWindow.h"
#include "ScriptRunner.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Each timing on the large history is divided by the same timing on the small one, so a ratio near
// 1 means the cost does not grow with the number of calls.
constexpr qint64 largeCount = 1000000;
constexpr qint64 smallCount = 100;
// One limit, in milliseconds, for event waits and for child processes; a wait that reaches it
// counts as failed instead of hanging the run.
constexpr int waitMs = 60000;
// BM_WindowMemory starts this same program again with this argument and a history's name; main()
// checks for it before it sets anything up.
const QString memoryChildArgument = u"--memory-child"_s;

// The data homes: <root>/<name>/com.corvane.skypemonitor/calls.sqlite.
QString g_root;

// The folder doubles as the XDG_DATA_HOME that BM_Export gives the real program, so historyFile()
// must keep to the path that program looks for below it.
QString dataHome(const QString &name)
{
    return g_root + u'/' + name;
}

QString historyFile(const QString &name)
{
    return dataHome(name) + u"/com.corvane.skypemonitor/calls.sqlite"_s;
}

// CLOCK_MONOTONIC is one clock for the whole system, so a start taken here can be subtracted from
// the time the probe wrote in its own process.
qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double msSince(qint64 startNs)
{
    return double(monotonicNs() - startNs) / 1e6;
}

// Takes its own copy, since sorting would disturb the caller's samples. An even count gives the
// upper of the two middle values: 1, 2, 3, 10 gives 3. No samples give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Notes each paint of the list while every row on screen is read.
class PaintWatch : public QObject
{
public:
    // Paint events of a scrolling view go to its viewport, so the filter sits there and not on the
    // view itself.
    PaintWatch(CallListView *view, CallListModel *model)
        : m_view(view)
        , m_model(model)
    {
        view->viewport()->installEventFilter(this);
    }
    // Once true it stays true; a measurement must clear it just before its action, or an earlier
    // paint would end the wait at once.
    bool paintedWithRows = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        // One past the last row checked. With row 10 on top, 20 visible rows and 1000 in the model
        // it is 29, so rows 10 to 28 must be read. A short list ends it at the row count.
        const int last = std::min(m_model->rowCount(), m_view->topRow() + m_view->visibleRowCount() - 1);
        // An empty list starts as false, so waiting for a paint with rows on a history without
        // calls would run into the time limit.
        bool all = last > m_view->topRow();
        for (int row = m_view->topRow(); all && row < last; ++row)
            all = m_model->record(row) != nullptr;
        // A paint that still has unread rows leaves the flag alone, and the wait goes on to a
        // later paint.
        paintedWithRows = paintedWithRows || all;
        // The event is only observed: true here would swallow it and the view would never paint.
        return false;
    }

private:
    CallListView *m_view;
    CallListModel *m_model;
};

// Runs the event loop between checks, because the paints and state changes waited for arrive
// through it. The condition is tested before the clock, so one that already holds returns true
// without handling an event.
bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A main window on one history, shown (offscreen).
struct Window
{
    explicit Window(const QString &name, bool callsTab)
    {
        // The history is opened before the window is shown, so a time taken from before the
        // constructor covers opening, building and first paint.
        history.open(historyFile(name));
        window.setCallHistory(&history);
        if (callsTab)
            window.showCallsTab();
        else
            window.showActivityTab();
        window.resize(860, 600);
        window.show();
        model = window.callsPanel()->model();
        view = window.callsPanel()->view();
        // Comes last because it needs the view and model, which belong to the panel inside the
        // window.
        watch = std::make_unique<PaintWatch>(view, model);
    }
    // Both parts are needed: the history must have reached its On state and the model must have
    // finished its index, after which rowCount() can be used to choose rows.
    bool waitIndexed()
    {
        return waitFor([this] { return history.state() == CallHistory::State::On && model->isIndexed(); });
    }
    bool waitPainted()
    {
        return waitFor([this] { return watch->paintedWithRows; });
    }

    // Declared before the window, which is given a pointer to it: members are destroyed in
    // reverse, so the history outlives the window.
    CallHistory history;
    MainWindow window;
    CallListModel *model = nullptr;
    CallListView *view = nullptr;
    std::unique_ptr<PaintWatch> watch;
};

// Runs as a single iteration with its own rounds; the results are the counters, not the time the
// library prints. Small and large take turns within a round, so a busy spell on the machine falls
// on both. This gives 21 opening times and 105 tab times for each size.
void BM_CallsTabPainted(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> chosen[2], opened[2];
        // Each a few milliseconds: many rounds, so that the median holds on a busy machine.
        for (int round = 0; round < 21; ++round) {
            for (int large = 0; large < 2; ++large) {
                const QString name = large ? u"large"_s : u"small"_s;
                // From the window and its history opened to the Calls tab painted.
                const qint64 openedAt = monotonicNs();
                Window w(name, true);
                // Waits for the paint before the index: the opening time ends when the first rows
                // are on screen, even if the rest of the list is still being read.
                if (!w.waitPainted()) {
                    state.SkipWithError("the window was not painted");
                    return;
                }
                opened[large].push_back(msSince(openedAt));
                if (!w.waitIndexed()) {
                    state.SkipWithError("the list was not read");
                    return;
                }
                // Then the tab chosen again and again, from the Activity tab.
                for (int choice = 0; choice < 5; ++choice) {
                    w.window.showActivityTab();
                    // Lets the switch to the Activity tab and its pending paints finish. The flag
                    // is cleared only afterwards, so none of them can pass for the paint being
                    // timed.
                    QTest::qWait(20);
                    w.watch->paintedWithRows = false;
                    const qint64 start = monotonicNs();
                    w.window.showCallsTab();
                    if (!w.waitPainted()) {
                        state.SkipWithError("the tab was not painted");
                        return;
                    }
                    chosen[large].push_back(msSince(start));
                }
            }
        }
        state.counters["chosen_small_ms"] = median(chosen[0]);
        state.counters["chosen_large_ms"] = median(chosen[1]);
        state.counters["chosen_ratio"] = median(chosen[1]) / median(chosen[0]);
        state.counters["opened_small_ms"] = median(opened[0]);
        state.counters["opened_large_ms"] = median(opened[1]);
        state.counters["opened_ratio"] = median(opened[1]) / median(opened[0]);
    }
}
BENCHMARK(BM_CallsTabPainted)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScrollAnywhere(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> times[2];
        Window small(u"small"_s, true), large(u"large"_s, true);
        if (!small.waitIndexed() || !large.waitIndexed()) {
            state.SkipWithError("the lists were not read");
            return;
        }
        // A fixed seed repeats the same sequence of places in every run, so runs can be compared.
        QRandomGenerator random(22);
        for (int round = 0; round < 40; ++round) {
            for (int i = 0; i < 2; ++i) {
                Window &w = i ? large : small;
                // bounded(last) yields 0 to last - 1: 100 calls with 20 visible rows give tops 0
                // to 79. The floor of 2 leaves at least one row other than the current top,
                // without which the loop below might never end.
                const int last = std::max(2, w.model->rowCount() - w.view->visibleRowCount());
                int row = w.view->topRow();
                // A place of its own each time: the same one would paint nothing.
                while (row == w.view->topRow())
                    row = int(random.bounded(last));
                w.watch->paintedWithRows = false;
                const qint64 start = monotonicNs();
                w.view->setTopRow(row);
                if (!w.waitPainted()) {
                    state.SkipWithError("the rows were not painted");
                    return;
                }
                times[i].push_back(msSince(start));
            }
        }
        state.counters["small_ms"] = median(times[0]);
        state.counters["large_ms"] = median(times[1]);
        state.counters["ratio"] = median(times[1]) / median(times[0]);
    }
}
BENCHMARK(BM_ScrollAnywhere)->Iterations(1)->Unit(benchmark::kMillisecond);

// The sqlite3 shell running the view's first page and its index with
// search's values on the large file: the seconds it reports for both.
double sqliteShellSeconds(const QString &search)
{
    const QStringList values = CallHistoryStore::viewParameters(CallView { CallView::Kind::All, {}, search });
    // Rows go to /dev/null, while the timer's lines still reach standard output, where they are
    // read below. Formatting the rows is thus timed, but showing them is not.
    QByteArray script = ".timer on\n.output /dev/null\n";
    // SQL parameters count from 1 and the list from 0, hence i + 1. The values are put between
    // single quotes unchanged, so the search text must not contain one.
    for (qsizetype i = 0; i < values.size(); ++i)
        script += ".parameter set ?" + QByteArray::number(i + 1) + " '" + values.at(i).toUtf8() + "'\n";
    // Parameters 6 to 8 complete the page statement: the largest signed 64-bit number, the model's
    // own first page size and 0. Using the model's constant keeps the shell's page as large as the
    // view's.
    script += ".parameter set ?6 9223372036854775807\n.parameter set ?7 "
        + QByteArray::number(CallListModel::firstPageSize) + "\n.parameter set ?8 0\n";
    script += QByteArray(CallHistoryStore::pageStatement()) + ";\n" + CallHistoryStore::indexStatement() + ";\n";
    QProcess shell;
    shell.start(u"sqlite3"_s, { u"-readonly"_s, historyFile(u"large"_s) });
    shell.write(script);
    shell.closeWriteChannel();
    shell.waitForFinished(waitMs);
    double seconds = 0;
    static const QRegularExpression runTime(u"Run Time: real ([0-9.]+)"_s);
    // Adds up the timer's lines: 0.012 for the page and 0.034 for the index give 0.046. Starting
    // the shell and opening the file are not in it. If nothing was printed the sum is 0, which the
    // caller must allow for.
    for (const QRegularExpressionMatch &match : runTime.globalMatch(QString::fromUtf8(shell.readAllStandardOutput())))
        seconds += match.captured(1).toDouble();
    return seconds;
}

void BM_SearchKeystroke(benchmark::State &state)
{
    for (auto _ : state) {
        Window w(u"large"_s, true);
        if (!w.waitIndexed()) {
            state.SkipWithError("the list was not read");
            return;
        }
        QLineEdit *field = w.window.callsPanel()->searchField();
        std::vector<double> ours, shell;
        for (int round = 0; round < 10; ++round) {
            // Each round goes back to three digits and waits for that list, so that the timed key
            // always makes the same step from 555 to 5550.
            field->setText(u"555"_s);
            if (!w.waitIndexed() || !w.waitPainted()) {
                state.SkipWithError("the search was not read");
                return;
            }
            w.watch->paintedWithRows = false;
            const qint64 start = monotonicNs();
            QTest::keyClick(field, Qt::Key_0);
            // The key press is timed until the new index is complete and rows are painted. The
            // search must have matches, since a paint of an empty list is never counted.
            if (!w.waitIndexed() || !w.waitPainted()) {
                state.SkipWithError("the search was not shown");
                return;
            }
            ours.push_back(msSince(start));
            shell.push_back(sqliteShellSeconds(u"5550"_s) * 1000);
        }
        state.counters["matches"] = w.model->rowCount();
        state.counters["ours_ms"] = median(ours);
        state.counters["sqlite3_ms"] = median(shell);
        // The shell's time can be 0, so the divisor is held at 0.001 ms or more.
        state.counters["ratio"] = median(ours) / std::max(0.001, median(shell));
    }
}
BENCHMARK(BM_SearchKeystroke)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window on name, painted, scrolled to twenty places; its resident size.
int memoryChild(const QString &name)
{
    Window w(name, true);
    if (!w.waitIndexed())
        return 2;
    // The empty history has no rows to wait for, so it skips this wait and the scrolling and is
    // measured as it stands.
    if (w.model->rowCount() > 0 && !w.waitPainted())
        return 3;
    QRandomGenerator random(7);
    // With more than twice the visible rows there are always at least two tops to choose from, so
    // the inner loop finds a new one.
    for (int i = 0; i < 20 && w.model->rowCount() > 2 * w.view->visibleRowCount(); ++i) {
        int row = w.view->topRow();
        while (row == w.view->topRow())
            row = int(random.bounded(w.model->rowCount() - w.view->visibleRowCount()));
        w.watch->paintedWithRows = false;
        w.view->setTopRow(row);
        if (!w.waitPainted())
            return 4;
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // The line reads like "VmRSS:   123456 kB". Six characters skip the label; stoll passes
        // over the blanks and stops before the unit, leaving 123456.
        if (line.rfind("VmRSS:", 0) == 0)
            std::printf("%lld\n", std::stoll(line.substr(6)));
    }
    return 0;
}

// A fresh process for each figure keeps memory left by earlier windows and benchmarks out of it.
// The child inherits the environment set in main(), and so finds the same histories and the
// offscreen platform.
qint64 childResidentKb(const QString &name)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { memoryChildArgument, name });
    if (!child.waitForFinished(waitMs) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLongLong();
}

void BM_WindowMemory(benchmark::State &state)
{
    for (auto _ : state) {
        std::vector<double> empty, large;
        for (int round = 0; round < 3; ++round) {
            empty.push_back(double(childResidentKb(u"empty"_s)));
            large.push_back(double(childResidentKb(u"large"_s)));
        }
        state.counters["empty_mb"] = median(empty) / 1024;
        state.counters["large_mb"] = median(large) / 1024;
        // Subtracting the empty window leaves what the calls add: 160240 kB less 150000 kB is 10
        // MB.
        state.counters["above_empty_mb"] = (median(large) - median(empty)) / 1024;
    }
}
BENCHMARK(BM_WindowMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A source's ring to the probe as osascript having started, through the
// reporter and the controller; the probe notes its start in <records>/*.clock.
struct Road
{
    explicit Road(bool withHistory)
    {
        reporter.addSource(&source);
        if (withHistory) {
            history = std::make_unique<CallHistory>();
            // Follows the journal before opening, so the history is already connected when its
            // file comes on.
            history->follow(controller.callJournal());
            history->open(historyFile(u"large"_s));
        }
    }
    // The time from the ring to the probe's start, in ms; negative when it did not run.
    double ring(const QString &records, int i)
    {
        const QString id = QString::number(i);
        const qint64 start = monotonicNs();
        source.ring(id, u"+1555555"_s + QString::number(1000 + i), u"Ann Lee"_s);
        // A runner that is already idle is not waited for: the loop ends only on the idle signal,
        // which might not come again.
        if (!controller.scriptRunner()->isIdle()) {
            QEventLoop loop;
            QObject::connect(controller.scriptRunner(), &ScriptRunner::idle, &loop, &QEventLoop::quit);
            loop.exec();
        }
        source.end(id, CallModel::Outcome::Missed);
        QDir dir(records);
        const QStringList clocks = dir.entryList({ u"*.clock"_s }, QDir::Files);
        qint64 entry = -1;
        // Exactly one record must be there. None means the probe did not start, and several could
        // not be told apart; both give -1.
        if (clocks.size() == 1) {
            QFile file(dir.filePath(clocks.first()));
            if (file.open(QIODevice::ReadOnly))
                entry = file.readAll().toLongLong();
        }
        // Clears the folder even after a failure. Both roads write into it, and a leftover record
        // would spoil the count for the next ring.
        for (const QString &name : dir.entryList(QDir::Files))
            dir.remove(name);
        return entry < 0 ? -1 : double(entry - start) / 1e6;
    }

    // The order matters: the reporter is built on the controller, and the history, which follows
    // the controller's journal, is destroyed before it.
    AppController controller;
    CallSourceReporter reporter { controller };
    CallSourceFixtures::FakeCallSource source;
    std::unique_ptr<CallHistory> history;
};

void BM_CallRoad(benchmark::State &state)
{
    const QString records = qEnvironmentVariable("CORVANE_PROBE_DIR");
    for (auto _ : state) {
        Road with(true), without(false);
        // Waits until the history is on; otherwise the first rings would be measured without its
        // work.
        if (!waitFor([&] { return with.history->state() == CallHistory::State::On; })) {
            state.SkipWithError("the history did not open");
            return;
        }
        std::vector<double> on, off;
        for (int i = 0; i < 300; ++i) {
            // The two roads ring in turn and never share a call: i = 0 gives ids 0 and 1 with
            // callers +15555551000 and +15555551001, i = 1 gives ids 2 and 3.
            const double a = with.ring(records, 2 * i);
            const double b = without.ring(records, 2 * i + 1);
            if (a < 0 || b < 0) {
                state.SkipWithError("the probe did not run");
                return;
            }
            on.push_back(a);
            off.push_back(b);
        }
        state.counters["with_history_ms"] = median(on);
        state.counters["history_off_ms"] = median(off);
        state.counters["ratio"] = median(on) / median(off);
    }
}
BENCHMARK(BM_CallRoad)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Export(benchmark::State &state)
{
    const QString ours = g_root + u"/ours.csv"_s;
    const QString theirs = g_root + u"/sqlite3.csv"_s;
    for (auto _ : state) {
        std::vector<double> monitor, shell;
        for (int round = 0; round < 3; ++round) {
            QProcess exporter;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // Set for the exporter alone; this process keeps its own environment.
            env.insert(u"XDG_DATA_HOME"_s, dataHome(u"large"_s));
            exporter.setProcessEnvironment(env);
            qint64 start = monotonicNs();
            exporter.start(QStringLiteral(CORVANE_BENCH_MONITOR), { u"--export-calls"_s, ours });
            // Both programs are timed from start to exit, so process start and writing the file
            // count on both sides.
            exporter.waitForFinished(waitMs);
            monitor.push_back(msSince(start));

            QProcess sqlite;
            sqlite.setStandardOutputFile(theirs);
            start = monotonicNs();
            sqlite.start(u"sqlite3"_s,
                { u"-readonly"_s, u"-csv"_s, historyFile(u"large"_s),
                    QString::fromUtf8(CallHistoryStore::exportStatement()) });
            sqlite.waitForFinished(waitMs);
            shell.push_back(msSince(start));
        }
        // Counts line ends, so an unfinished last line is left out. A file that cannot be opened
        // counts 0.
        const auto lines = [](const QString &path) {
            QFile file(path);
            qint64 count = 0;
            if (file.open(QIODevice::ReadOnly)) {
                while (!file.atEnd())
                    count += file.readLine().endsWith('\n') ? 1 : 0;
            }
            return count;
        };
        // Our file begins with a header line, which is taken off; sqlite3 -csv writes none unless
        // asked.
        state.counters["rows"] = double(lines(ours) - 1);
        state.counters["sqlite3_rows"] = double(lines(theirs));
        state.counters["ours_ms"] = median(monitor);
        state.counters["sqlite3_ms"] = median(shell);
        // Speed against speed: at least 0.8.
        state.counters["speed_ratio"] = median(shell) / median(monitor);
    }
}
BENCHMARK(BM_Export)->Iterations(1)->Unit(benchmark::kMillisecond);

// Fills the three files once for all benchmarks. It stops at the first failure, and main() then
// ends without measuring.
bool makeHistories()
{
    for (const QString &name : { u"empty"_s, u"small"_s, u"large"_s }) {
        const qint64 count = name == u"empty" ? 0 : name == u"small" ? smallCount : largeCount;
        if (!CallHistoryFixtures::fill(historyFile(name), count))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before the private home is made: the child has to use the parent's histories,
    // found through the environment, and not build a million calls of its own.
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == memoryChildArgument) {
        g_root = QString::fromLocal8Bit(qgetenv("CORVANE_BENCH_HISTORIES"));
        QApplication app(argc, argv);
        return memoryChild(QString::fromLocal8Bit(argv[2]));
    }
    // Never the user's settings, history or PATH: a private home, and a PATH
    // whose only osascript is the probe.
    const TestSupport::TemporaryHome home;
    if (!home.isValid())
        return 1;
    const QByteArray root = QFile::encodeName(home.path());
    // The private folder comes first, so its osascript is found before any other. The rest of PATH
    // stays because sqlite3 is started by name.
    const TestSupport::EnvGuard path("PATH", root + "/bin:" + qgetenv("PATH"));
    const TestSupport::EnvGuard records("CORVANE_PROBE_DIR", root + "/records");
    const TestSupport::EnvGuard histories("CORVANE_BENCH_HISTORIES", root + "/histories");
    // Has to be set before QApplication is constructed, since that is when Qt picks its platform.
    const TestSupport::EnvGuard platform("QT_QPA_PLATFORM", "offscreen");
    QDir().mkpath(home.path() + u"/bin"_s);
    QDir().mkpath(home.path() + u"/records"_s);
    // The link gives the probe the name osascript. Without it there would be no start to record,
    // so the run ends here.
    if (!QFile::link(QStringLiteral(CORVANE_SCRIPT_PROBE), home.path() + u"/bin/osascript"_s))
        return 1;
    g_root = home.path() + u"/histories"_s;
    if (!makeHistories())
        return 1;

    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
