// SPDX-License-Identifier: MIT
// Skype's lines, any of them in any order, through the call tracker with a
// fake Skype and a fake script runner. The input is split at line feeds; a
// line of one control byte drives the world instead of reaching the tracker:
//   \x01  6 s pass (records waiting for their replies go)
//   \x02  Skype leaves the bus       \x03  Skype attaches again
//   \x04  the line before, again, for more new call ids than records may stay open
// After every step the calls list must be within its bound and the records
// and what Corvane was told must agree. Hangs are caught by libFuzzer's
// -timeout. Run it with -close_fd_mask=2: a full calls list writes a
// system-log line per dropped record, and the target's own standard error
// would drown libFuzzer's (whose reports, and the sanitizers', still show).
#include "AppController.h"
#include "FakeSkype.h"
#include "FakeTimer.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Standard error as it was before libFuzzer closed it for the target.
int reportFd = 2;

[[noreturn]] void fail(const char *what, const QString &detail = {})
{
    const QByteArray text = "invariant broken: " + QByteArray(what) + ' ' + detail.toUtf8() + '\n';
    if (write(reportFd, text.constData(), size_t(text.size())) < 0)
        std::perror("fuzz_tracker");
    std::abort();
}

// Answers the tracker's GET CALL commands with the values of an incoming
// call: FakeSkype hands them on as notifications, as the D-Bus transport
// does Skype's replies, after the line in hand.
std::optional<QString> callInfo(const QString &command)
{
    const QStringList words = command.split(u' ');
    if (words.size() != 4 || words.at(0) != u"GET"_s || words.at(1) != u"CALL"_s)
        fail("unexpected command", command);
    static const QHash<QString, QString> values {
        { u"TYPE"_s, u"INCOMING_PSTN"_s },
        { u"PSTN_NUMBER"_s, u"+15555550100"_s },
        { u"PARTNER_DISPNAME"_s, u"Fuzz Caller"_s },
    };
    if (!values.contains(words.at(3)))
        fail("unexpected property", command);
    return u"CALL "_s + words.at(2) + u' ' + words.at(3) + u' ' + values.value(words.at(3));
}

class CountingController : public AppController
{
public:
    CountingController()
    {
        setScriptHandler(
            [this](const QString &identifier, const QString &, ScriptResultHandler) { ++scripts[identifier]; });
    }
    void incomingCallDetected(const QString &number, const QString &name, const QString &identifier,
                              const QString &device) override
    {
        if (number.isEmpty() || name.isEmpty() || detected.contains(identifier))
            fail("detection without a number and a name, or twice", identifier);
        detected.insert(identifier);
        AppController::incomingCallDetected(number, name, identifier, device);
    }
    void incomingCallEnded(const QString &identifier, qint64 duration) override
    {
        if (!detected.contains(identifier) || ended.contains(identifier))
            fail("end before the start, or twice", identifier);
        ended.insert(identifier);
        AppController::incomingCallEnded(identifier, duration);
    }

    QSet<QString> detected;
    QSet<QString> ended;
    QHash<QString, int> scripts;
};

// Replaces the call id of line (between its first two spaces) with a new one.
QString withCallID(const QString &line, int n)
{
    const qsizetype first = line.indexOf(u' ');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u' ', first + 1);
    const QString id = u"fuzz"_s + QString::number(n);
    if (first < 0)
        return line + u' ' + id;
    return line.first(first + 1) + id + (second < 0 ? QString() : line.sliced(second));
}

void check(const CountingController &controller)
{
    if (controller.callCount() > CallRecords::maxOpen)
        fail("more records open than the bound", QString::number(controller.callCount()));
    for (const auto &call : controller.calls()) {
        if (call->name().isNull() || call->number().isNull())
            fail("a missing name or number", call->callID());
        if (call->notifiedCorvaneOfEnd() && !call->notifiedCorvaneOfStart())
            fail("an end without a start", call->callID());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Called before libFuzzer handles -close_fd_mask.
    reportFd = dup(2);
    // The settings store reads the user's folder: give it an empty one.
    qputenv("XDG_CONFIG_HOME", "/nonexistent/corvane-fuzz");
    qputenv("HOME", "/nonexistent/corvane-fuzz");
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QStringList lines = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(u'\n');
    FakeSkype skype;
    skype.answer = callInfo;
    FakeTimer timer;
    CountingController controller;
    controller.setTrackerTimer(&timer);
    controller.setSkypeApi(&skype);
    controller.awakeFromNib();

    int nextID = 0;
    QString previous;
    for (const QString &line : lines) {
        if (line == u"\x01"_s) {
            timer.advance(6000);
        } else if (line == u"\x02"_s) {
            skype.becomeUnavailable();
        } else if (line == u"\x03"_s) {
            skype.respondToAttach(1);
        } else if (line == u"\x04"_s) {
            for (qsizetype i = 0; i < CallRecords::maxOpen + 8; ++i) {
                controller.skypeNotificationReceived(withCallID(previous, nextID++));
                skype.deliverNotifications();
            }
        } else {
            controller.skypeNotificationReceived(line);
            previous = line;
        }
        skype.deliverNotifications();
        // The commands are checked as they come (callInfo): a long input
        // need not keep them.
        skype.calls.clear();
        check(controller);
    }
    for (auto it = controller.scripts.cbegin(); it != controller.scripts.cend(); ++it) {
        if (it.value() != (controller.ended.contains(it.key()) ? 2 : 1))
            fail("scripts and what Corvane was told disagree", it.key());
    }
    return 0;
}
