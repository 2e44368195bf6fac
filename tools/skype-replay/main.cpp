// SPDX-License-Identifier: MIT
// skype-replay FILE: plays Skype's lines from FILE through the monitor's real
// controller and prints what it sends to Skype, what it logs and what it
// would tell Corvane. With --run the two Corvane scripts are run as well.
#include "AppController.h"
#include "ReplaySkype.h"
#include "ScriptRunner.h"
#include "UiText.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace {

// Plays one replay file through the application's controller, with ReplaySkype in Skype's place,
// and prints what happens on standard output. main() reads and parses the file, joins the two
// objects, makes sure the monitor is running, plays the steps and waits for any scripts still at
// work. ReplayController prints and counts what passes through it before handing it to
// AppController, so the controller's own behaviour is kept.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void print(const QString &text)
{
    // Qt::endl flushes each line, so what was printed is visible even if a later step hangs or
    // stops the program.
    out() << text << Qt::endl;
}

void printIndented(const QString &script)
{
    const QStringList lines = script.split(u'\n');
    for (const QString &line : lines) {
        if (!line.isEmpty())
            print(u"           | "_s + line);
    }
}

class ReplayController : public AppController
{
public:
    explicit ReplayController(bool runScripts)
    {
        // This handler receives the scripts in place of running them outright. Without --run it
        // only prints the source, and done is never called; with it, done moves on to the script
        // runner.
        setScriptHandler(
            [this, runScripts](const QString &identifier, const QString &source, ScriptResultHandler done) {
                printIndented(source);
                if (runScripts)
                    scriptRunner()->run(identifier, source, std::move(done));
            });
    }

    void log(const QString &text) override
    {
        print(u"log      "_s + text);
        AppController::log(text);
    }
    void logError(const QString &text) override
    {
        print(u"error    "_s + text);
        AppController::logError(text);
    }

    void incomingCallDetected(const QString &number, const QString &name, const QString &identifier,
        const QString &device) override
    {
        ++detected;
        print(u"corvane  incoming call detected: number \"%1\", name \"%2\", identifier %3"_s.arg(
            number, name, identifier));
        AppController::incomingCallDetected(number, name, identifier, device);
    }

    void incomingCallEnded(const QString &identifier, qint64 duration) override
    {
        ++ended;
        print(u"corvane  call ended: identifier %1, %2 s"_s.arg(identifier).arg(duration));
        AppController::incomingCallEnded(identifier, duration);
    }

    // Counted in the overrides above and read by main() for its closing line.
    int detected = 0;
    int ended = 0;
};

void usage(QTextStream &stream)
{
    stream << "usage: skype-replay [--run] FILE\n"
              "Plays the Skype lines of FILE through the monitor and prints each command sent\n"
              "to Skype, each log line and each moment Corvane is told of a call (the script is\n"
              "printed; --run also runs it with osascript).\n"
              "FILE: the simulator's scenario form, a session transcript (<- -> => @) or plain\n"
              "Skype lines, one per line; '#' starts a comment.\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"skype-replay"_s);
    UiText::installTranslators();

    QStringList arguments = QCoreApplication::arguments().mid(1);
    bool runScripts = false;
    // removeAll() takes out the option wherever it stands and however often, so what remains must
    // be exactly the file name.
    if (arguments.removeAll(u"--run"_s) > 0)
        runScripts = true;
    QTextStream err(stderr);
    if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s)) {
        usage(out());
        return 0;
    }
    // Wrong usage exits with 2 and writes to standard error; a file that cannot be read or parsed
    // exits with 1. Help, asked for, goes to standard output with 0.
    if (arguments.size() != 1) {
        usage(err);
        return 2;
    }

    QFile file(arguments.first());
    if (!file.open(QIODevice::ReadOnly)) {
        err << "skype-replay: cannot read " << arguments.first() << ": " << file.errorString() << '\n';
        return 1;
    }
    QString error;
    const std::optional<QList<ReplayStep>> steps = parseReplayFile(file.readAll(), &error);
    if (!steps) {
        err << "skype-replay: " << arguments.first() << ": " << error << '\n';
        return 1;
    }

    print(u"Replaying %1 (%2 steps) through the monitor%3."_s.arg(arguments.first())
              .arg(steps->size())
              .arg(runScripts ? u", running the Corvane scripts"_s : u"; Corvane scripts are printed, not run"_s));
    // Declared before the controller, which is given its address: locals are destroyed in reverse
    // order, so this object outlives the controller.
    ReplaySkype skype(print);
    ReplayController controller(runScripts);
    controller.setSkypeApi(&skype);
    controller.awakeFromNib();
    // The replay needs a monitor that has asked to attach, or its notifications would be ignored;
    // a saved setting must not decide that.
    if (!controller.isRunning()) {
        print(u"note     startOnLaunch is off: starting the monitor for the replay"_s);
        controller.toggleMonitor();
    }
    skype.play(*steps);
    controller.applicationWillTerminate();
    // The scripts run beside the replay; the replay is over when they are.
    ScriptRunner *runner = controller.scriptRunner();
    // Tested first because a runner that is already idle may have no signal left to send, and the
    // loop would then wait for ever. The signal is connected before the loop starts, so the end of
    // the last script ends the wait.
    if (!runner->isIdle()) {
        QEventLoop loop;
        QObject::connect(runner, &ScriptRunner::idle, &loop, &QEventLoop::quit);
        loop.exec();
    }

    print(u"Done: %1 command(s) sent to Skype, Corvane told of %2 incoming call(s) and %3 end(s), "
          u"%4 call record(s) still open."_s.arg(skype.commandCount())
              .arg(controller.detected)
              .arg(controller.ended)
              .arg(controller.callCount()));
    return 0;
}
