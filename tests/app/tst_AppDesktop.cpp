// SPDX-License-Identifier: MIT
// The app on the desktop, in process (offscreen, where Qt has no tray): the
// tray's state and menu through a fake tray, closing and quitting, the
// preferences for the tray and the start at login, the call notifier's texts.
#include "AppController.h"
#include "Autostart.h"
#include "CallNotifier.h"
#include "DesktopNotifications.h"
#include "DesktopSettings.h"
#include "FakeSkype.h"
#include "KVE_UserDefaults.h"
#include "MainInterface.h"
#include "TestSupport.h"
#include "TrayIcon.h"
#include "UnixSignalQuit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

const QString keepRunningInTrayKey = QString::fromUtf16(DesktopSettings::keepRunningInTrayKey);
const QString notifyCallsKey = QString::fromUtf16(DesktopSettings::notifyCallsKey);

// What the tray shows, kept by the test while the tray icon owns the backend.
struct TrayShown
{
    bool available = true;
    bool visible = false;
    QIcon icon;
    QString toolTip;
    QMenu *menu = nullptr;
};

class FakeTray : public TrayBackend
{
public:
    explicit FakeTray(std::shared_ptr<TrayShown> shown)
        : m_shown(std::move(shown))
    { }
    bool isAvailable() const override { return m_shown->available; }
    void setVisible(bool visible) override { m_shown->visible = visible; }
    void setIcon(const QIcon &icon) override { m_shown->icon = icon; }
    void setToolTip(const QString &toolTip) override { m_shown->toolTip = toolTip; }
    void setContextMenu(QMenu *menu) override { m_shown->menu = menu; }

private:
    std::shared_ptr<TrayShown> m_shown;
};

// The interface with a fake Skype (that says "OK" to every command) and,
// unless told otherwise, a fake tray.
struct App
{
    explicit App(bool withTray = true, DesktopNotifications *notifications = nullptr)
        : tray(std::make_shared<TrayShown>())
        , ui(&skype, nullptr,
              MainInterface::Desktop { notifications, withTray ? std::make_unique<FakeTray>(tray) : nullptr })
    {
        skype.otherReply = u"OK"_s;
    }
    QAction *action(const QString &name) { return ui.trayIcon().menu()->findChild<QAction *>(name); }
    QStringList menuTexts()
    {
        QStringList texts;
        for (QAction *action : ui.trayIcon().menu()->actions())
            texts << (action->isSeparator() ? u"--"_s : action->text());
        return texts;
    }
    FakeSkype skype;
    std::shared_ptr<TrayShown> tray;
    MainInterface ui;
};

QColor centreColour(const QIcon &icon)
{
    const QImage image = icon.pixmap(64, 64).toImage();
    // On the blue frame of the icon.
    return image.pixelColor(image.width() / 16, image.height() / 2);
}

} // namespace

class tst_AppDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void trayFollowsTheMonitoringState();
    void trayMenuActs();
    void toolTipShowsTheLastCall();
    void closingTheWindow_data();
    void closingTheWindow();
    void windowComesBackWhenTheTrayGoes();
    void quitEndsTheApplicationFromTheTray_data();
    void quitEndsTheApplicationFromTheTray();
    void startMinimized_data();
    void startMinimized();
    void secondStartRaisesTheWindow();
    void trayPreferenceGreyedWithoutTray();
    void startAtLoginWrittenAndReadBack();
    void startAtLoginFailureIsShown();
    void callerText_data();
    void callerText();
    void notifierKeepsOnlyOpenCalls();
};

void tst_AppDesktop::init()
{
    AppController::initialize();
    DesktopSettings::registerDefaults();
    for (const QString &key : { keepRunningInTrayKey, notifyCallsKey, u"startOnLaunch"_s })
        KVE_UserDefaults::removeDefault(key);
    Autostart::disable();
}

void tst_AppDesktop::cleanup()
{
    QApplication::setQuitOnLastWindowClosed(true);
}

void tst_AppDesktop::trayFollowsTheMonitoringState()
{
    KVE_UserDefaults::writeBoolDefault(false, u"startOnLaunch"_s);
    App app;
    app.ui.awake();
    TrayIcon &tray = app.ui.trayIcon();
    QVERIFY(app.tray->visible);
    QCOMPARE(tray.state(), TrayIcon::State::Off);
    QVERIFY(app.tray->toolTip.contains(u"\nNot monitoring"_s));
    const QColor offColour = centreColour(app.tray->icon);
    QCOMPARE(offColour.saturation(), 0); // grey

    // Started, not attached yet: no source is connected.
    app.ui.controller().toggleMonitor();
    QCOMPARE(tray.state(), TrayIcon::State::NoSource);
    QVERIFY(app.tray->toolTip.contains(u"\nMonitoring, but no call source is connected"_s));
    const qint64 noSourceIcon = app.tray->icon.cacheKey();

    app.ui.controller().skypeAttachResponse(1);
    QCOMPARE(tray.state(), TrayIcon::State::On);
    QVERIFY(app.tray->toolTip.contains(u"\nMonitoring"_s));
    QVERIFY(app.tray->icon.cacheKey() != noSourceIcon);
    QVERIFY(centreColour(app.tray->icon).saturation() > 0);

    // Skype goes away while running, and comes back (the transport attaches again).
    app.ui.controller().skypeBecameUnavailable(QVariant());
    QCOMPARE(tray.state(), TrayIcon::State::NoSource);
    app.ui.controller().skypeAttachResponse(1);
    QCOMPARE(tray.state(), TrayIcon::State::On);

    // A refused attach stops monitoring.
    app.ui.controller().skypeAttachResponse(0);
    QCOMPARE(tray.state(), TrayIcon::State::Off);
    // An attach answer after the stop connects nothing.
    app.ui.controller().skypeAttachResponse(1);
    QCOMPARE(tray.state(), TrayIcon::State::Off);
    QCOMPARE(centreColour(app.tray->icon), offColour);
}

void tst_AppDesktop::trayMenuActs()
{
    KVE_UserDefaults::writeBoolDefault(false, u"startOnLaunch"_s);
    App app;
    app.ui.awake();
    QVERIFY(QTest::qWaitForWindowExposed(&app.ui.mainWindow()));
    QCOMPARE(app.tray->menu, app.ui.trayIcon().menu());
    QCOMPARE(app.menuTexts(),
        (QStringList { u"Hide Window"_s, u"Start"_s, u"--"_s, u"Preferences…"_s, u"--"_s, u"Quit"_s }));

    app.action(u"trayStartStopAction"_s)->trigger();
    QCOMPARE(app.skype.calls, QStringList { u"connect"_s });
    QCOMPARE(app.action(u"trayStartStopAction"_s)->text(), u"Stop"_s);
    QCOMPARE(app.ui.mainWindow().toggleButton()->text(), u"Stop"_s);
    app.action(u"trayStartStopAction"_s)->trigger();
    QCOMPARE(app.skype.calls.last(), u"disconnect"_s);
    QCOMPARE(app.action(u"trayStartStopAction"_s)->text(), u"Start"_s);

    app.action(u"trayWindowAction"_s)->trigger();
    QVERIFY(!app.ui.mainWindow().isVisible());
    QCOMPARE(app.action(u"trayWindowAction"_s)->text(), u"Show Window"_s);
    // Hidden through the tray, the monitor lives on when the last window closes.
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    app.action(u"trayWindowAction"_s)->trigger();
    QVERIFY(app.ui.mainWindow().isVisible());
    QCOMPARE(app.action(u"trayWindowAction"_s)->text(), u"Hide Window"_s);
    QVERIFY(QApplication::quitOnLastWindowClosed());
    // A click on the icon toggles the window too.
    app.ui.mainWindow().showMinimized();
    QCOMPARE(app.action(u"trayWindowAction"_s)->text(), u"Show Window"_s);

    QVERIFY(!app.ui.prefsWindow().isVisible());
    app.action(u"trayPreferencesAction"_s)->trigger();
    QVERIFY(app.ui.prefsWindow().isVisible());

    QSignalSpy quit(&app.ui.trayIcon(), &TrayIcon::quitRequested);
    app.action(u"trayQuitAction"_s)->trigger();
    QCOMPARE(quit.size(), 1);
}

void tst_AppDesktop::toolTipShowsTheLastCall()
{
    KVE_UserDefaults::writeBoolDefault(false, u"startOnLaunch"_s);
    App app;
    app.ui.controller().setScriptHandler({});
    app.ui.awake();
    QVERIFY(!app.tray->toolTip.contains(u"Last call"_s));
    app.ui.controller().incomingCallDetected(u"+15555550100"_s, u"Ann Lee"_s, u"A1"_s, u"Skype"_s);
    app.ui.controller().incomingCallDetected(u"+15555550101"_s, u"<b>Bo & Co</b>"_s, u"A2"_s, u"Skype"_s);
    const QStringList lines = app.tray->toolTip.split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), u"Corvane Skype Monitor"_s);
    QCOMPARE(lines.at(1), u"Not monitoring"_s);
    // The newest call, as plain text; the time in the locale's short form.
    QVERIFY2(lines.at(2).startsWith(u"Last call: <b>Bo & Co</b> (+15555550101) at "_s), qPrintable(lines.at(2)));
    QVERIFY(lines.at(2).contains(u':'));
}

void tst_AppDesktop::closingTheWindow_data()
{
    QTest::addColumn<bool>("keepRunningInTray");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("keepsRunning");
    QTest::newRow("setting on, tray there") << true << true << true;
    QTest::newRow("setting on, no tray") << true << false << false;
    QTest::newRow("setting off, tray there") << false << true << false;
}

void tst_AppDesktop::closingTheWindow()
{
    QFETCH(bool, keepRunningInTray);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, keepsRunning);
    KVE_UserDefaults::writeBoolDefault(keepRunningInTray, keepRunningInTrayKey);
    App app;
    app.tray->available = trayAvailable;
    app.ui.awake();
    QVERIFY(QTest::qWaitForWindowExposed(&app.ui.mainWindow()));
    app.ui.trayIcon().checkAvailability();
    QCOMPARE(app.ui.trayIcon().keepsRunning(), keepsRunning);
    // Closing the last window quits unless the monitor lives on in the tray.
    QCOMPARE(QApplication::quitOnLastWindowClosed(), !keepsRunning);
    if (!keepsRunning)
        return; // a close here would quit the test
    QVERIFY(app.ui.mainWindow().close());
    QVERIFY(!app.ui.mainWindow().isVisible());
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    // Closing the preferences, now the last window, does not quit either.
    app.ui.prefsWindow().show();
    QVERIFY(app.ui.prefsWindow().close());
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    // Turning the setting off while the window is in the tray keeps the
    // monitor there until the window is shown again.
    KVE_UserDefaults::writeBoolDefault(false, keepRunningInTrayKey);
    QVERIFY(!QApplication::quitOnLastWindowClosed());
    app.ui.raiseMainWindow();
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void tst_AppDesktop::windowComesBackWhenTheTrayGoes()
{
    KVE_UserDefaults::writeBoolDefault(true, keepRunningInTrayKey);
    App app;
    app.ui.awake();
    QVERIFY(QTest::qWaitForWindowExposed(&app.ui.mainWindow()));
    QVERIFY(app.ui.mainWindow().close());
    QVERIFY(!app.ui.mainWindow().isVisible());
    QSignalSpy availability(&app.ui.trayIcon(), &TrayIcon::availabilityChanged);
    // The panel with the tray quits: the hidden window notices by itself.
    app.tray->available = false;
    QTRY_VERIFY_WITH_TIMEOUT(app.ui.mainWindow().isVisible(), 30000);
    QCOMPARE(availability.size(), 1);
    QCOMPARE(availability.first().first().toBool(), false);
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void tst_AppDesktop::quitEndsTheApplicationFromTheTray_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("tray menu Quit") << u"tray"_s;
    QTest::newRow("Quit action (Ctrl+Q)") << u"action"_s;
    QTest::newRow("SIGTERM") << u"SIGTERM"_s;
}

void tst_AppDesktop::quitEndsTheApplicationFromTheTray()
{
    QFETCH(QString, how);
    KVE_UserDefaults::writeBoolDefault(true, keepRunningInTrayKey);
    UnixSignalQuit signalQuit;
    QVERIFY(signalQuit.isInstalled());
    // As main() connects it.
    QObject::connect(&signalQuit, &UnixSignalQuit::quitRequested, qApp, [] { QCoreApplication::quit(); });
    App app;
    app.ui.awake();
    QVERIFY(QTest::qWaitForWindowExposed(&app.ui.mainWindow()));
    QVERIFY(app.ui.mainWindow().close());
    QVERIFY(app.ui.trayIcon().keepsRunning());

    auto *quitAction = app.ui.mainWindow().findChild<QAction *>(u"quitAction"_s);
    QVERIFY(quitAction);
    QCOMPARE(quitAction->shortcut(), QKeySequence(u"Ctrl+Q"_s));
    QTimer::singleShot(0, qApp, [&] {
        if (how == u"tray")
            app.action(u"trayQuitAction"_s)->trigger();
        else if (how == u"action")
            quitAction->trigger();
        else
            ::raise(SIGTERM);
    });
    // Only a quit ends the loop in time.
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
}

void tst_AppDesktop::startMinimized_data()
{
    QTest::addColumn<bool>("keepRunningInTray");
    QTest::addColumn<bool>("trayAvailable");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("into the tray") << true << true << true;
    QTest::newRow("no tray: minimized") << true << false << false;
    QTest::newRow("not kept in the tray: minimized") << false << true << false;
}

void tst_AppDesktop::startMinimized()
{
    QFETCH(bool, keepRunningInTray);
    QFETCH(bool, trayAvailable);
    QFETCH(bool, hidden);
    KVE_UserDefaults::writeBoolDefault(keepRunningInTray, keepRunningInTrayKey);
    App app;
    app.tray->available = trayAvailable;
    app.ui.awake(true);
    QCOMPARE(app.ui.mainWindow().isVisible(), !hidden);
    QCOMPARE(app.ui.mainWindow().isMinimized(), !hidden);
    QCOMPARE(QApplication::quitOnLastWindowClosed(), !hidden);
}

void tst_AppDesktop::secondStartRaisesTheWindow()
{
    KVE_UserDefaults::writeBoolDefault(true, keepRunningInTrayKey);
    App app;
    app.ui.awake(true);
    QVERIFY(!app.ui.mainWindow().isVisible());
    app.ui.raiseMainWindow();
    QVERIFY(app.ui.mainWindow().isVisible());
    QVERIFY(!app.ui.mainWindow().isMinimized());
    app.ui.mainWindow().showMinimized();
    app.ui.raiseMainWindow();
    QVERIFY(!app.ui.mainWindow().isMinimized());
}

void tst_AppDesktop::trayPreferenceGreyedWithoutTray()
{
    App app;
    auto *box = app.ui.prefsWindow().findChild<QCheckBox *>(u"keepRunningInTrayBox"_s);
    QVERIFY(box);
    QVERIFY(box->isEnabled());
    QVERIFY(box->toolTip().isEmpty());
    // Off by default; bound to the setting.
    QVERIFY(!box->isChecked());
    box->click();
    QCOMPARE(KVE_UserDefaults::readBoolDefault(keepRunningInTrayKey), true);

    // The tray goes: noticed when the preferences open.
    app.tray->available = false;
    app.action(u"trayPreferencesAction"_s)->trigger();
    QVERIFY(app.ui.prefsWindow().isVisible());
    QVERIFY(!box->isEnabled());
    QCOMPARE(box->toolTip(), u"The desktop has no tray to keep the monitor in."_s);

    // No tray backend at all.
    App bare(false);
    auto *bareBox = bare.ui.prefsWindow().findChild<QCheckBox *>(u"keepRunningInTrayBox"_s);
    QVERIFY(!bareBox->isEnabled());
    QVERIFY(!bare.ui.trayIcon().keepsRunning());
}

void tst_AppDesktop::startAtLoginWrittenAndReadBack()
{
    App app;
    PreferencesWindow &prefs = app.ui.prefsWindow();
    auto *box = prefs.findChild<QCheckBox *>(u"startAtLoginBox"_s);
    QVERIFY(box);
    QVERIFY(!box->isChecked());

    const QString exec = u"Exec=\""_s + QCoreApplication::applicationFilePath() + u'"';
    box->click();
    QVERIFY(Autostart::isEnabled());
    QFile entry(Autostart::filePath());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(entry.readAll()).contains(exec + u'\n'));
    entry.close();

    // Kept in the tray: the login start goes there as well.
    KVE_UserDefaults::writeBoolDefault(true, keepRunningInTrayKey);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(QString::fromUtf8(entry.readAll()).contains(exec + u" --minimized\n"));
    entry.close();

    box->click();
    QVERIFY(!QFile::exists(Autostart::filePath()));
    // Changing the tray setting does not bring the entry back.
    KVE_UserDefaults::writeBoolDefault(false, keepRunningInTrayKey);
    QVERIFY(!QFile::exists(Autostart::filePath()));

    // Changed outside (another tool, the desktop's own settings): read back
    // each time the preferences open.
    QVERIFY(Autostart::enable(u"/usr/bin/corvane-skype-monitor"_s, {}, u"x"_s));
    prefs.show();
    QVERIFY(box->isChecked());
    prefs.hide();
    QVERIFY(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    entry.close();
    prefs.show();
    QVERIFY(!box->isChecked());
}

void tst_AppDesktop::startAtLoginFailureIsShown()
{
    // The autostart folder cannot be made: a file stands in its way.
    const QString folder = Autostart::filePath().section(u'/', 0, -2);
    QVERIFY(QDir(folder).removeRecursively());
    QFile blocker(folder);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    App app;
    PreferencesWindow &prefs = app.ui.prefsWindow();
    prefs.show();
    auto *box = prefs.findChild<QCheckBox *>(u"startAtLoginBox"_s);
    box->click();
    QVERIFY(!box->isChecked());
    QTRY_VERIFY(prefs.findChild<QMessageBox *>(u"startAtLoginError"_s));
    auto *message = prefs.findChild<QMessageBox *>(u"startAtLoginError"_s);
    QCOMPARE(message->text(), u"Start at login could not be changed."_s);
    QVERIFY(!message->informativeText().isEmpty());
    message->close();
    QVERIFY(QFile::remove(folder));
}

void tst_AppDesktop::callerText_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("callerName");
    QTest::newRow("name and number") << u"+1 555-555-0100"_s << u"Ann Lee"_s << u"Ann Lee (+1 555-555-0100)"_s
                                     << u"Ann Lee"_s;
    QTest::newRow("name Unknown") << u"+4930123456"_s << u"Unknown"_s << u"+4930123456"_s << u"+4930123456"_s;
    QTest::newRow("number Unknown") << u"Unknown"_s << u"Bob Builder"_s << u"Bob Builder"_s << u"Bob Builder"_s;
    QTest::newRow("both Unknown") << u"Unknown"_s << u"Unknown"_s << u"Unknown"_s << u"Unknown"_s;
    QTest::newRow("name is the number") << u"+4930123456"_s << u"+4930123456"_s << u"+4930123456"_s << u"+4930123456"_s;
    QTest::newRow("markup kept as text") << u"1"_s << u"<b>x</b> & y"_s << u"<b>x</b> & y (1)"_s << u"<b>x</b> & y"_s;
}

void tst_AppDesktop::callerText()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, callerName);
    QCOMPARE(CallNotifier::callerText(number, name), text);
    QCOMPARE(CallNotifier::callerName(number, name), callerName);
}

void tst_AppDesktop::notifierKeepsOnlyOpenCalls()
{
    // No bus: nothing is shown (one system-log line), the bookkeeping is the same.
    TestSupport::StderrCapture capture;
    DesktopNotifications notifications(u"app"_s, u"icon"_s, u"entry"_s, QDBusConnection(u"none"_s));
    AppController controller;
    controller.setScriptHandler({});
    CallNotifier notifier(&controller, &notifications);
    // Calls that never end for the controller (refused, busy) do not pile up.
    for (int call = 0; call < 100; ++call)
        controller.incomingCallDetected(u"+1555000%1"_s.arg(call), u"Caller"_s, u"id-%1"_s.arg(call), u"Skype"_s);
    QCOMPARE(notifier.trackedCalls(), CallNotifier::maxTrackedCalls);
    controller.incomingCallEnded(u"id-99"_s, 75);
    controller.incomingCallMissed(u"id-98"_s);
    QCOMPARE(notifier.trackedCalls(), CallNotifier::maxTrackedCalls - 2);
    // Long forgotten, or never notified: nothing to replace.
    controller.incomingCallEnded(u"id-0"_s, 5);
    controller.incomingCallMissed(u"no-such-call"_s);
    QCOMPARE(notifier.trackedCalls(), CallNotifier::maxTrackedCalls - 2);
    QCOMPARE(notifications.trackedCount(), 0);

    // Switched off: a new call is not notified, so not kept either.
    KVE_UserDefaults::writeBoolDefault(false, notifyCallsKey);
    controller.incomingCallDetected(u"+15550001"_s, u"Quiet"_s, u"quiet"_s, u"Skype"_s);
    QCOMPARE(notifier.trackedCalls(), CallNotifier::maxTrackedCalls - 2);
    QCOMPARE(capture.entries().size(), 1);
}

QTEST_MAIN(tst_AppDesktop)
#include "tst_AppDesktop.moc"
