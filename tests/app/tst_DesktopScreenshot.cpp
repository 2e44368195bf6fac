// SPDX-License-Identifier: MIT
// The windows as a German desktop user at scale 2 sees them: a private X
// server (Xvfb, 1600x1000) with a window manager (openbox), QT_SCALE_FACTOR=2,
// a German locale with Qt's own translations. Frames saved on a larger screen
// come back inside this one; the menus, shortcuts and Qt's dialogs speak
// German. The pictures are left in the build folder.
#include "AppController.h"
#include "CallSourcesBox.h"
#include "FakeSkype.h"
#include "KVE_LoggingScrollView.h"
#include "KVE_UserDefaults.h"
#include "LogSavePanel.h"
#include "LogTextStore.h"
#include "LogTextView.h"
#include "MainInterface.h"
#include "TestSupport.h"
#include "UiText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

using namespace Qt::StringLiterals;

namespace {

bool xvfbMissing = false;

// The window manager has taken the root window's check property.
bool windowManagerRuns()
{
    QProcess xprop;
    xprop.start(u"xprop"_s, { u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s });
    return xprop.waitForFinished(30000) && xprop.readAllStandardOutput().contains("window id");
}

// Where the X server has the window (not where Qt asked it to be), in
// device pixels.
QRect serverGeometry(const QWidget &window)
{
    QProcess xwininfo;
    xwininfo.start(u"xwininfo"_s, { u"-id"_s, QString::number(window.winId()) });
    if (!xwininfo.waitForFinished(30000))
        return {};
    const QString out = QString::fromUtf8(xwininfo.readAllStandardOutput());
    const auto value = [&out](const QString &name) {
        const qsizetype at = out.indexOf(name);
        return at < 0 ? -1 : out.mid(at + name.size()).section(u'\n', 0, 0).trimmed().toInt();
    };
    return QRect(value(u"Absolute upper-left X:"_s), value(u"Absolute upper-left Y:"_s), value(u"Width:"_s),
        value(u"Height:"_s));
}

// The window inside the screen's area as the X server shows it, with the
// frame the window manager put around it.
bool frameFits(const QWidget &window)
{
    if (!window.isVisible())
        return false;
    const qreal scale = window.devicePixelRatioF();
    const QRect area = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    const QRect server = serverGeometry(window);
    const QRect shown(
        QPoint(qRound(server.x() / scale), qRound(server.y() / scale)) - (inner.topLeft() - frame.topLeft()),
        frame.size());
    return server.width() > 0 && area.contains(shown) && area.contains(frame);
}

QString describe(const QWidget &window)
{
    const QRect server = serverGeometry(window);
    const QRect frame = window.frameGeometry();
    const QSize minimum = window.minimumSizeHint();
    return u"frame %1,%2 %3x%4, minimum %5x%6, on the server %7,%8 %9x%10"_s.arg(frame.x())
        .arg(frame.y())
        .arg(frame.width())
        .arg(frame.height())
        .arg(minimum.width())
        .arg(minimum.height())
        .arg(server.x())
        .arg(server.y())
        .arg(server.width())
        .arg(server.height());
}

QString picture(const char *name)
{
    return QStringLiteral(CORVANE_SCREENSHOT_DIR "/") + QString::fromLatin1(name);
}

QImage frameImage(QWidget &window)
{
    const QRect frame = window.frameGeometry();
    return window.screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

// What the X server shows of the window holds text: some pixels are dark.
bool painted(QWidget &window)
{
    const QImage image = frameImage(window);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (qGray(image.pixel(x, y)) < 64)
                return true;
    return false;
}

bool saveScreen(QWidget &window, const char *name)
{
    QScreen *screen = window.screen();
    const QImage shot = screen->grabWindow(0).toImage();
    const bool saved = !shot.isNull() && shot.save(picture(name));
    qInfo("screenshot: %s", qPrintable(picture(name)));
    return saved;
}

QStringList menuTitles(const QMenuBar *bar)
{
    QStringList titles;
    for (const QAction *menu : bar->actions())
        titles << menu->text();
    return titles;
}

} // namespace

class tst_DesktopScreenshot : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void germanAtScaleTwo();

private:
    QProcess m_windowManager;
};

void tst_DesktopScreenshot::initTestCase()
{
    if (xvfbMissing)
        QSKIP("xvfb-run is not installed");
    const QString openbox = QStandardPaths::findExecutable(u"openbox"_s);
    if (openbox.isEmpty() || QStandardPaths::findExecutable(u"xprop"_s).isEmpty()
        || QStandardPaths::findExecutable(u"xwininfo"_s).isEmpty())
        QSKIP("openbox, xprop or xwininfo is not installed");
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    m_windowManager.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_windowManager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager.start(openbox, { u"--sm-disable"_s });
    QVERIFY(m_windowManager.waitForStarted(10000));
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerRuns(), 30000);
}

void tst_DesktopScreenshot::cleanupTestCase()
{
    if (m_windowManager.state() != QProcess::NotRunning) {
        m_windowManager.terminate();
        m_windowManager.waitForFinished(10000);
    }
}

void tst_DesktopScreenshot::germanAtScaleTwo()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    // 1600x1000 pixels at scale 2.
    QCOMPARE(screen->geometry().size(), QSize(800, 500));
    // A normal run at scale 1 on a large screen left these frames.
    KVE_UserDefaults::writeDefault(u"741 540 1720 960"_s, u"NSWindow Frame Main"_s);
    KVE_UserDefaults::writeDefault(u"1400 900 420 300"_s, u"NSWindow Frame Preferences"_s);
    KVE_UserDefaults::writeBoolDefault(false, u"startOnLaunch"_s);

    FakeSkype skype;
    skype.running = false;
    MainInterface ui(&skype, nullptr);
    ui.controller().setScriptHandler({});
    ui.awake();
    MainWindow &window = ui.mainWindow();
    // The log's tab: its texts and its Undo are what this picture shows.
    window.showActivityTab();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QString &line :
        { u"Error: Skype is not running."_s, u"Skype detected incoming call from \"+15555550100\" (\"Ann Lee\")."_s })
        ui.controller().log(line);
    QTRY_COMPARE(window.logView()->textView()->textStorage()->entryCount(), 3);

    // The menus in a Linux desktop's words, the shortcuts in Qt's German.
    QCOMPARE(menuTitles(window.menuBar()), (QStringList { u"&Datei"_s, u"&Bearbeiten"_s, u"&Ansicht"_s, u"&Hilfe"_s }));
    auto *saveLog = window.findChild<QAction *>(u"saveLogAction"_s);
    QCOMPARE(saveLog->shortcut().toString(QKeySequence::NativeText), u"Strg+S"_s);
    auto *split = window.findChild<QAction *>(u"splitLogAction"_s);
    QCOMPARE(split->text(), u"Protokoll aufteilen"_s);

    // Inside the screen, as the window manager framed it.
    QTRY_VERIFY2_WITH_TIMEOUT(frameFits(window), qPrintable(describe(window)), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(painted(window), 30000);
    QVERIFY(saveScreen(window, "desktop-de-scale2-main.png"));

    // The Edit menu, open, with Undo Clear Log after a clear.
    window.logView()->clearButton()->click();
    QMenu *edit = window.findChild<QMenu *>(u"editMenu"_s);
    window.menuBar()->setActiveAction(edit->menuAction());
    QTRY_VERIFY_WITH_TIMEOUT(edit->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(edit));
    QCOMPARE(edit->actions().first()->text(), u"Rückgängig: Protokoll leeren"_s);
    QTRY_VERIFY_WITH_TIMEOUT(painted(*edit), 30000);
    QVERIFY(saveScreen(window, "desktop-de-scale2-edit-menu.png"));
    edit->hide();
    window.logView()->undoClear();

    // The preferences, off-screen before, come back inside it too.
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    PreferencesWindow &prefs = ui.prefsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&prefs));
    QTRY_VERIFY2_WITH_TIMEOUT(frameFits(prefs), qPrintable(describe(prefs)), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(painted(prefs), 30000);
    QVERIFY(saveScreen(prefs, "desktop-de-scale2-preferences.png"));
    // Scrolled down to the call sources: each one's state beside its switch.
    auto *scroll = prefs.findChild<QScrollArea *>(u"preferencesScrollArea"_s);
    QVERIFY(scroll);
    const QImage before = frameImage(prefs);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QVERIFY(scroll->verticalScrollBar()->value() > 0);
    QCOMPARE(prefs.findChild<QLabel *>(u"skypeEnabledState"_s)->text(), u"aus"_s);
    QTRY_VERIFY_WITH_TIMEOUT(frameImage(prefs) != before, 30000);
    QVERIFY(saveScreen(prefs, "desktop-de-scale2-preferences-sources.png"));
    prefs.close();

    // Qt's own dialog in German: the save panel's buttons.
    window.activateWindow();
    window.logView()->save();
    LogSavePanel *panel = window.logView()->savePanel();
    QVERIFY(panel);
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    QStringList buttons;
    for (const QPushButton *button : panel->findChildren<QPushButton *>())
        buttons << button->text();
    QVERIFY2(buttons.contains(u"Abbrechen"_s), qPrintable(buttons.join(u", "_s)));
    QCOMPARE(panel->windowTitle(), u"Protokoll sichern"_s);
    QCOMPARE(panel->message(), u"Protokoll sichern unter:"_s);
    QTRY_VERIFY_WITH_TIMEOUT(frameFits(*panel), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(painted(*panel), 30000);
    QVERIFY(saveScreen(*panel, "desktop-de-scale2-save-panel.png"));
    panel->reject();

    // About: the version and the licence.
    window.showAbout();
    auto *about = window.findChild<QMessageBox *>(u"aboutBox"_s);
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QVERIFY(about->informativeText().contains(u"MIT-Lizenz"_s));
    QTRY_VERIFY_WITH_TIMEOUT(painted(*about), 30000);
    QVERIFY(saveScreen(*about, "desktop-de-scale2-about.png"));
    about->close();
    ui.terminate();
}

int main(int argc, char **argv)
{
    // A private X server of its own at 1600x1000, a German desktop at scale 2.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("QT_SCALE_FACTOR", "2");
    qputenv("LC_ALL", "de_DE.UTF-8");
    qputenv("LANGUAGE", "de");
    xvfbMissing = !TestSupport::runUnderXvfb(argc, argv, "-screen 0 1600x1000x24 -wr");
    QApplication app(argc, argv);
    UiText::installTranslators();
    tst_DesktopScreenshot test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DesktopScreenshot.moc"
