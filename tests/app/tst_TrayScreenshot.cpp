// SPDX-License-Identifier: MIT
// The tray for real: a private X server (Xvfb) with an XEmbed tray from
// Debian (trayer), where QSystemTrayIcon embeds the monitor's icon and opens
// its menu on a right click. The picture is left in the build folder (the
// README shows a copy, docs/tray-menu.png).
#include "AppController.h"
#include "FakeSkype.h"
#include "KVE_UserDefaults.h"
#include "MainInterface.h"
#include "TestSupport.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>


using namespace Qt::StringLiterals;

namespace {

bool xvfbMissing = false;

// Qt's own window for an icon embedded in an XEmbed tray: a small top-level
// widget that is none of the app's.
QWidget *embeddedIcon(const QList<QWidget *> &ours)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (!ours.contains(widget) && !qobject_cast<QMenu *>(widget) && widget->isVisible() && widget->width() <= 128
            && widget->height() <= 128)
            return widget;
    }
    return nullptr;
}

// Text drawn in the picture: some pixels are dark.
bool hasDarkPixels(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 96)
                return true;
    return false;
}

// Runs xdotool; for getwindowgeometry, the window's position on the screen.
QPoint xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return { -1, -1 };
    static const QRegularExpression position(u"Position: (\\d+),(\\d+)"_s);
    const QRegularExpressionMatch match = position.match(QString::fromUtf8(process.readAllStandardOutput()));
    return match.hasMatch() ? QPoint(match.captured(1).toInt(), match.captured(2).toInt()) : QPoint(0, 0);
}

} // namespace

class tst_TrayScreenshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void trayMenuUnderAnXEmbedTray();
};

void tst_TrayScreenshot::trayMenuUnderAnXEmbedTray()
{
    if (xvfbMissing)
        QSKIP("xvfb-run is not installed");
    const QString trayer = QStandardPaths::findExecutable(u"trayer"_s);
    if (trayer.isEmpty() || QStandardPaths::findExecutable(u"xdotool"_s).isEmpty())
        QSKIP("trayer or xdotool is not installed");
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);

    QProcess tray;
    tray.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray.start(trayer,
        { u"--edge"_s, u"top"_s, u"--align"_s, u"center"_s, u"--widthtype"_s, u"request"_s, u"--heighttype"_s,
            u"pixel"_s, u"--height"_s, u"32"_s, u"--SetDockType"_s, u"true"_s, u"--transparent"_s, u"true"_s,
            u"--alpha"_s, u"0"_s, u"--tint"_s, u"0x2e3440"_s });
    QVERIFY(tray.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 30000);

    KVE_UserDefaults::writeBoolDefault(true, u"keepRunningInTray"_s);
    FakeSkype skype;
    skype.otherReply = u"OK"_s;
    MainInterface ui(&skype, nullptr, MainInterface::Desktop { nullptr, makeSystemTrayBackend() });
    ui.controller().setScriptHandler({});
    ui.awake();
    ui.mainWindow().resize(620, 360);
    ui.mainWindow().move(60, 150);
    ui.controller().skypeAttachResponse(1);
    // A call as Skype tells of it.
    for (const QString &line : { u"CALL 12 STATUS RINGING"_s, u"CALL 12 TYPE INCOMING_PSTN"_s,
             u"CALL 12 PSTN_NUMBER +15555550100"_s, u"CALL 12 PARTNER_DISPNAME Ann Lee"_s })
        ui.controller().skypeNotificationReceived(line);
    QVERIFY(QTest::qWaitForWindowExposed(&ui.mainWindow()));
    QCOMPARE(ui.trayIcon().state(), TrayIcon::State::On);
    QVERIFY(ui.trayIcon().isAvailable());
    // With a tray, keeping the monitor there can be chosen.
    QVERIFY(ui.prefsWindow().findChild<QCheckBox *>(u"keepRunningInTrayBox"_s)->isEnabled());

    // The icon sits in the tray's panel at the top of the screen, as
    // the X server has it (Qt's own coordinates of an embedded window are
    // relative to the tray).
    QWidget *icon = nullptr;
    const QList<QWidget *> ours { &ui.mainWindow(), &ui.prefsWindow() };
    QTRY_VERIFY_WITH_TIMEOUT((icon = embeddedIcon(ours)) != nullptr, 30000);
    QPoint iconPosition;
    QTRY_VERIFY_WITH_TIMEOUT(
        (iconPosition = xdotool({ u"getwindowgeometry"_s, QString::number(icon->winId()) })).y() >= 0, 30000);
    const QRect screenArea = icon->screen()->geometry();
    QVERIFY2(iconPosition.y() < 40 && iconPosition.x() > screenArea.width() / 3,
        qPrintable(u"icon at %1,%2"_s.arg(iconPosition.x()).arg(iconPosition.y())));

    // A right click opens the menu, as the user would (near the icon's lower
    // edge, so that the menu leaves the icon in sight).
    QMenu *menu = ui.trayIcon().menu();
    const QPoint click = iconPosition + QPoint(icon->width() / 2, icon->height() - 2);
    xdotool(
        { u"mousemove"_s, u"--sync"_s, QString::number(click.x()), QString::number(click.y()), u"click"_s, u"3"_s });
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QStringList texts;
    for (QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts, (QStringList { u"Hide Window"_s, u"Stop"_s, u"Preferences…"_s, u"Quit"_s }));
    // What the X server shows: the window, the tray and the open menu, once
    // the menu's text has reached the screen.
    QScreen *screen = ui.mainWindow().screen();
    QTRY_VERIFY_WITH_TIMEOUT(
        hasDarkPixels(screen->grabWindow(0, menu->x(), menu->y(), menu->width(), menu->height()).toImage()), 30000);
    const QRect shown = (ui.mainWindow().frameGeometry() | menu->geometry() | QRect(iconPosition, icon->size()))
                            .adjusted(-20, 0, 20, 20)
                            .intersected(screenArea);
    const QImage shot = screen->grabWindow(0, shown.x(), 0, shown.width(), shown.bottom() + 1).toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(QStringLiteral(CORVANE_SCREENSHOT_PATH)));
    qInfo("screenshot: %s", CORVANE_SCREENSHOT_PATH);
    menu->hide();
    tray.terminate();
    tray.waitForFinished(10000);
}

int main(int argc, char **argv)
{
    // Always a private X server of its own, never the user's display, and no
    // session bus: Qt then embeds the icon the XEmbed way.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    xvfbMissing = !TestSupport::runUnderXvfb(argc, argv, "-screen 0 1024x600x24 -wr");
    QApplication app(argc, argv);
    tst_TrayScreenshot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayScreenshot.moc"
