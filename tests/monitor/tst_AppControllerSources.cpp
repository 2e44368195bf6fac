// SPDX-License-Identifier: MIT
// Starting and stopping Skype and the other call sources together.
#include "AppController.h"
#include "CallSourceFixtures.h"
#include "BaresipSettings.h"
#include "FakeSkype.h"
#include "SkypeSettings.h"
#include "SettingGuard.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CallSourceFixtures;
using TestSupport::SettingGuard;

namespace {

// A controller wired to a fake Skype, a fake SIP source and a button. The members' order matters:
// events comes before the three objects that get its address, and the controller is destroyed
// before the Skype and SIP fakes it was given.
struct Rig
{
    Rig()
    {
        controller.setSkypeApi(&skype);
        controller.setStartStopButton(&button);
        // The callback stands for configuring the source. It writes to the same list as the fakes,
        // so a row can demand that configuring comes right before starting, also on a restart
        // after sleep.
        controller.addCallSource(&sip, sipEnabled, [this] { events << u"configure SIP"_s; });
    }

    const QString sipEnabled = QString::fromUtf16(BaresipSettings::enabledKey);
    // One list shared by the fakes, the controller's log and the callback, so a comparison checks
    // the order across them and not just what happened.
    QStringList events;
    FakeSkype skype { &events };
    FakeCallSource sip { &events };
    RecordingController controller { &events };
    QPushButton button;
};

} // namespace

class tst_AppControllerSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lifecycle_data();
    void lifecycle();
    void sourceDestroyedFirst();
};

// A row gives the settings, whether Skype runs, a reason for SIP to refuse, the actions to play,
// and then the full event list and the final running state. An extra or missing event fails the
// row.
void tst_AppControllerSources::lifecycle_data()
{
    QTest::addColumn<bool>("skypeEnabled");
    QTest::addColumn<bool>("sipEnabled");
    QTest::addColumn<bool>("skypeRunning");
    QTest::addColumn<QString>("sipRefusal");
    QTest::addColumn<QStringList>("actions");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("running");

    // Both questions are expected on a start with Skype enabled, even when Skype turns out not to
    // be running.
    const QStringList asked { u"isSkypeRunning"_s, u"isSkypeAvailable"_s };
    const QStringList startSip { u"configure SIP"_s, u"start SIP"_s };
    const QString disconnected = u"log Disconnected."_s;
    const QString notRunning = u"log Error: Skype is not running."_s;

    // Skype is dealt with before SIP, and the later rows build on this order.
    QTest::newRow("both start") << true << true << true << QString() << QStringList { u"toggle"_s }
                                << asked + QStringList { u"connect"_s } + startSip << true;
    // Skype keeps its checks and its error line; the softphone runs anyway,
    // and Skype is waited for as the softphone is.
    const QString waiting = u"log Waiting for Skype."_s;
    QTest::newRow("Skype not running, SIP starts")
        << true << true << false << QString() << QStringList { u"toggle"_s }
        << asked + QStringList { notRunning } + startSip + QStringList { waiting } << true;
    // When Skype appears, the controller connects at once: the two questions are not asked a
    // second time and SIP is not started again.
    QTest::newRow("Skype appears beside SIP: attached")
        << true << true << false << QString() << QStringList { u"toggle"_s, u"appears"_s }
        << asked + QStringList { notRunning } + startSip + QStringList { waiting, u"connect"_s } << true;
    QTest::newRow("Skype leaves beside SIP: said")
        << true << true << true << QString() << QStringList { u"toggle"_s, u"attach 1"_s, u"leaves"_s }
        << asked + QStringList { u"connect"_s } + startSip
            + QStringList { u"log Successfully connected to Skype."_s, u"log Skype went away; waiting for it."_s }
        << true;
    // The second toggle ends the waiting as well, so Skype's appearance leaves no event. There is
    // no "disconnect" either, since Skype was never connected.
    QTest::newRow("stopped while waiting: no attach")
        << true << true << false << QString() << QStringList { u"toggle"_s, u"toggle"_s, u"appears"_s }
        << asked + QStringList { notRunning } + startSip + QStringList { waiting, u"stop SIP"_s, disconnected }
        << false;
    // Skype alone: the error, stopped, nothing waited for or said.
    QTest::newRow("Skype alone appears later: stays stopped")
        << true << false << false << QString() << QStringList { u"toggle"_s, u"appears"_s }
        << asked + QStringList { notRunning } << false;
    // The monitor still counts as running after Skype has left; the "went away" line belongs to
    // the case with another source beside it.
    QTest::newRow("Skype alone leaves: nothing logged")
        << true << false << true << QString() << QStringList { u"toggle"_s, u"attach 1"_s, u"leaves"_s }
        << asked + QStringList { u"connect"_s, u"log Successfully connected to Skype."_s } << true;
    // Skype is running here, yet neither question is asked: the setting decides first.
    QTest::newRow("Skype off: not asked")
        << false << true << true << QString() << QStringList { u"toggle"_s } << startSip << true;
    QTest::newRow("SIP off: not started") << true << false << true << QString() << QStringList { u"toggle"_s }
                                          << asked + QStringList { u"connect"_s } << true;
    // SIP is configured and its start is tried before the refusal is logged. With no source
    // running, the monitor stops and no "Waiting for Skype." follows.
    QTest::newRow("SIP cannot start, Skype not running: stopped")
        << true << true << false << u"no good"_s << QStringList { u"toggle"_s }
        << asked + QStringList { notRunning } + startSip + QStringList { u"log no good"_s } << false;
    QTest::newRow("every source off")
        << false << false << true << QString() << QStringList { u"toggle"_s }
        << QStringList { u"log Every call source is switched off; switch one on in the preferences."_s } << false;
    // On a stop, Skype is disconnected first, then SIP is stopped, and "Disconnected." is logged
    // once at the end for both.
    QTest::newRow("stop stops both") << true << true << true << QString() << QStringList { u"toggle"_s, u"toggle"_s }
                                     << asked + QStringList { u"connect"_s } + startSip
            + QStringList { u"disconnect"_s, u"stop SIP"_s, disconnected }
                                     << false;
    QTest::newRow("stop with only SIP started: Skype not disconnected")
        << true << true << false << QString() << QStringList { u"toggle"_s, u"toggle"_s }
        << asked + QStringList { notRunning } + startSip + QStringList { waiting, u"stop SIP"_s, disconnected }
        << false;
    // A refused attach stops Skype alone.
    QTest::newRow("refused attach, SIP running")
        << true << true << true << QString() << QStringList { u"toggle"_s, u"attach 0"_s, u"toggle"_s }
        << asked + QStringList { u"connect"_s } + startSip
            + QStringList { u"log Failed to connect."_s, u"disconnect"_s, u"stop SIP"_s, disconnected }
        << false;
    // With no other source to keep it going, the refusal runs the whole stop, so "Disconnected."
    // follows without a second toggle.
    QTest::newRow("refused attach, SIP off: the monitor stops")
        << true << false << true << QString() << QStringList { u"toggle"_s, u"attach 0"_s }
        << asked + QStringList { u"connect"_s, u"log Failed to connect."_s, u"disconnect"_s, disconnected } << false;
    // Sleep gives the same events as a stop, and waking repeats the full start, with Skype's
    // questions and SIP's configuring, without a toggle from the user.
    QTest::newRow("sleep and wake") << true << true << true << QString()
                                    << QStringList { u"toggle"_s, u"sleep"_s, u"wake"_s }
                                    << asked + QStringList { u"connect"_s } + startSip
            + QStringList { u"disconnect"_s, u"stop SIP"_s, disconnected } + asked + QStringList { u"connect"_s }
            + startSip << true;
    QTest::newRow("sleep and wake, SIP only")
        << false << true << true << QString() << QStringList { u"toggle"_s, u"sleep"_s, u"wake"_s }
        << startSip + QStringList { u"stop SIP"_s, disconnected } + startSip << true;
    // Quitting gives the same events as a stop by the button.
    QTest::newRow("quit") << true << true << true << QString() << QStringList { u"toggle"_s, u"terminate"_s }
                          << asked + QStringList { u"connect"_s } + startSip
            + QStringList { u"disconnect"_s, u"stop SIP"_s, disconnected }
                          << false;
}

void tst_AppControllerSources::lifecycle()
{
    QFETCH(bool, skypeEnabled);
    QFETCH(bool, sipEnabled);
    QFETCH(QStringList, actions);
    // The settings are in place before the rig builds its controller, so no row depends on what
    // was stored earlier.
    SettingGuard skypeSetting(QString::fromUtf16(SkypeSettings::enabledKey), skypeEnabled);
    SettingGuard sipSetting(QString::fromUtf16(BaresipSettings::enabledKey), sipEnabled);
    Rig rig;
    QFETCH(bool, skypeRunning);
    rig.skype.running = skypeRunning;
    QFETCH(QString, sipRefusal);
    // An empty text lets the fake source start; any other is the reason it gives for refusing,
    // which the controller logs.
    rig.sip.refusal = sipRefusal;

    for (const QString &action : actions) {
        if (action == u"toggle"_s)
            rig.controller.toggleMonitor();
        else if (action.startsWith(u"attach "_s))
            rig.controller.skypeAttachResponse(action.mid(7).toUInt());
        else if (action == u"sleep"_s)
            rig.controller.systemWillSleep();
        else if (action == u"wake"_s)
            rig.controller.systemDidWake();
        else if (action == u"terminate"_s)
            rig.controller.applicationWillTerminate();
        else if (action == u"appears"_s || action == u"leaves"_s) {
            // com.Skype.API gets an owner, or loses it.
            rig.skype.running = action == u"appears"_s;
            // The fake's state has changed already when the controller is told, so a question
            // asked during the call would get the new answer.
            if (rig.skype.running)
                rig.controller.skypeBecameAvailable({});
            else
                rig.controller.skypeBecameUnavailable({});
        }
    }
    QTEST(rig.events, "expected");
    QTEST(rig.controller.isRunning(), "running");
    // Compared as two truth values, so it fails both when a running monitor lacks "Stop" and when
    // a stopped one still shows it.
    QCOMPARE(rig.button.text() == u"Stop"_s, rig.controller.isRunning());
    // SIP's own state must agree too: started exactly when the monitor runs and SIP is enabled, so
    // a stop that leaves it going fails here.
    QCOMPARE(rig.sip.isStarted(), rig.controller.isRunning() && sipEnabled);
}

// A source may be destroyed before the controller it was added to. No Skype interface is set here,
// so the fake SIP source is what makes the monitor run.
void tst_AppControllerSources::sourceDestroyedFirst()
{
    QStringList events;
    RecordingController controller(&events);
    {
        FakeCallSource sip(&events);
        controller.addCallSource(&sip, QString::fromUtf16(BaresipSettings::enabledKey));
        controller.toggleMonitor();
        QVERIFY(controller.isRunning());
    }
    // The source is gone by now, so this stop and the start after it must not reach for it. With
    // nothing left to start, the toggle leaves the monitor stopped.
    controller.stopMonitoring();
    controller.toggleMonitor();
    QVERIFY(!controller.isRunning());
}

// With Qt Widgets linked, this macro creates the QApplication that the rig's QPushButton needs.
QTEST_MAIN(tst_AppControllerSources)
#include "tst_AppControllerSources.moc"
