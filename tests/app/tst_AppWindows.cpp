// SPDX-License-Identifier: MIT
// The app's windows in process: settings bound to the preferences window,
// the preferences shortcut, frame autosave, the shipped string tables.
#include "AppController.h"
#include "CallSourceFixtures.h"
#include "FakeSkype.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "MainInterface.h"
#include "MainWindow.h"
#include "PreferencesWindow.h"
#include "SettingGuard.h"
#include "SleepWatcher.h"
#include "UiText.h"
#include "WindowFrameAutosave.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;
using TestSupport::SettingGuard;

// Works the app's own windows inside the test process: a test sets or clears a setting, builds a
// window, drives it with synthetic clicks and keys, then reads both the widgets and the settings
// store back. Where a SettingGuard is used it is declared before the windows, so C++ destroys the
// window first and the guard last. The frame tests check the text form alone and then whole
// windows that save, restore, centre and fit themselves. The last tests put the controller behind
// the windows, with a fake Skype and a fake phone feeding it states.
class tst_AppWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void preferencesFollowAndWriteSettings_data();
    void preferencesFollowAndWriteSettings();
    void preferencesShortcut();
    void parseFrame_data();
    void parseFrame();
    void frameIsSavedAndRestored();
    void windowWithoutFrameIsCentred();
    void restoredFrameFitsTheScreen_data();
    void restoredFrameFitsTheScreen();
    void preferencesExplainThemselves();
    void preferencesShowEachSourceState();
    void stringTablesAreShipped();
    void interfaceWiresTheController();
};

void tst_AppWindows::initTestCase()
{
    // QtTest calls this once ahead of the tests; they build windows and controllers without any
    // set-up of their own.
    AppController::initialize();
}

void tst_AppWindows::preferencesFollowAndWriteSettings_data()
{
    // The control column holds a widget's object name. One click must turn initial into changed
    // for a check box, so those rows hold opposites; a text row starts empty, so that typing "+1"
    // yields exactly "+1".
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("changed");

    QTest::newRow("shouldLog") << u"shouldLog"_s << u"shouldLogBox"_s << QVariant(false) << QVariant(true);
    QTest::newRow("startOnLaunch") << u"startOnLaunch"_s << u"startOnLaunchBox"_s << QVariant(true)
                                   << QVariant(false);
    QTest::newRow("stripPrefix") << u"stripPrefix"_s << u"stripPrefixField"_s << QVariant(u""_s)
                                 << QVariant(u"+1"_s);
    QTest::newRow("addPrefix") << u"addPrefix"_s << u"addPrefixField"_s << QVariant(u""_s) << QVariant(u"0"_s);
    QTest::newRow("formatPhoneNumbers") << u"formatPhoneNumbers"_s << u"formatPhoneNumbersBox"_s << QVariant(false)
                                        << QVariant(true);
}

void tst_AppWindows::preferencesFollowAndWriteSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, changed);

    // The invalid QVariant stands for no stored value, which lets the registered default show
    // through when the window is built on the next line.
    const SettingGuard unset(key, QVariant());
    PreferencesWindow window(KVE_UserDefaultsController::shared());
    // The name is looked up as both widget types. findChild gives null for the wrong one, so the
    // pointer that is set picks the branch in the lambda and below.
    auto *box = window.findChild<QCheckBox *>(control);
    auto *field = window.findChild<QLineEdit *>(control);
    QVERIFY(box || field);
    const auto shown = [&]() -> QVariant { return box ? QVariant(box->isChecked()) : QVariant(field->text()); };

    // The registered default shows first.
    QCOMPARE(shown(), initial);
    // A change in the control is written at once.
    if (box) {
        box->click();
    } else {
        field->setFocus();
        QTest::keyClicks(field, changed.toString());
    }
    QCOMPARE(KVE_UserDefaults::readDefault(key), changed);
    // A change made elsewhere shows in the control.
    KVE_UserDefaultsController::shared()->setValue(key, initial);
    QCOMPARE(shown(), initial);
}

void tst_AppWindows::preferencesShortcut()
{
    // No controller stands behind this window, so the request can be seen only as the signal, and
    // the button keeps its idle text.
    MainWindow window;
    auto *action = window.findChild<QAction *>(u"preferencesAction"_s);
    QVERIFY(action);
    QCOMPARE(action->shortcut(), QKeySequence(u"Ctrl+,"_s));
    QSignalSpy requested(&window, &MainWindow::preferencesRequested);
    window.show();
    // Qt matches a window shortcut against the active window, so the window has to be on screen
    // before the key is sent.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Comma, Qt::ControlModifier);
    // Exactly one: an action connected twice would give two requests for one press.
    QCOMPARE(requested.size(), 1);
    QCOMPARE(window.toggleButton()->text(), u"Start"_s);
}

void tst_AppWindows::parseFrame_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QRect>("frame");
    // The four numbers are x, y, width and height. In the invalid rows the rectangle is a filler
    // that the test does not compare.
    QTest::newRow("four integers") << u"10 20 300 200"_s << true << QRect(10, 20, 300, 200);
    QTest::newRow("negative origin, other screen") << u"-1200 -30 640 480"_s << true << QRect(-1200, -30, 640, 480);
    // Runs of spaces count as one separator, and those at either end are ignored.
    QTest::newRow("extra spaces") << u"  1  2 3   4 "_s << true << QRect(1, 2, 3, 4);
    QTest::newRow("three numbers") << u"10 20 300"_s << false << QRect();
    QTest::newRow("five numbers") << u"1 2 3 4 5"_s << false << QRect();
    // The number is well formed here; it is the empty width that makes the frame unusable.
    QTest::newRow("zero width") << u"10 20 0 200"_s << false << QRect();
    QTest::newRow("not a number") << u"10 20 wide 200"_s << false << QRect();
    // A fraction is refused, not rounded to 300 or 301.
    QTest::newRow("fractions") << u"10 20 300.5 200"_s << false << QRect();
    QTest::newRow("empty") << QString() << false << QRect();
}

void tst_AppWindows::parseFrame()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QRect, frame);
    const std::optional<QRect> parsed = WindowFrameAutosave::parseFrame(text);
    QCOMPARE(parsed.has_value(), valid);
    if (valid) {
        QCOMPARE(*parsed, frame);
        // Compares rectangles, not texts, so "  1  2 3   4 " may come back with single spaces.
        // Since both sides are optionals, a formatted text that fails to parse fails the
        // comparison too.
        QCOMPARE(WindowFrameAutosave::parseFrame(WindowFrameAutosave::formatFrame(*parsed)), parsed);
    }
}

void tst_AppWindows::frameIsSavedAndRestored()
{
    // The key is a fixed prefix followed by the window's autosave name, here "Main"; the name is
    // checked below so that the two stay in step.
    const QString key = u"NSWindow Frame Main"_s;
    const SettingGuard unset(key, QVariant());
    {
        // The inner scope ends this window before the next is built, so the next can have its
        // place only from the setting.
        MainWindow window;
        QCOMPARE(window.frameAutosaveName(), u"Main"_s);
        window.show();
        // The window must have been shown before its frame is saved; the next block checks that a
        // hidden one saves nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.resize(650, 410);
        window.move(33, 44);
        window.saveFrame();
        // Position first, then size: move(33, 44) and resize(650, 410) become "33 44 650 410".
        QCOMPARE(KVE_UserDefaults::readDefault(key).toString(), u"33 44 650 410"_s);
    }
    {
        // Never shown: nothing is saved over the frame.
        MainWindow hidden;
        // Nothing has moved or resized this window, so the values read below come from the restore
        // during its construction.
        hidden.saveFrame();
        QCOMPARE(hidden.pos(), QPoint(33, 44));
        QCOMPARE(hidden.size(), QSize(650, 410));
    }
    // Read after the hidden window is gone, so its destruction is shown to leave the setting alone
    // as well.
    QCOMPARE(KVE_UserDefaults::readDefault(key).toString(), u"33 44 650 410"_s);
    // Placed at launch: a saved frame is kept as it is.
    MainWindow again;
    // The same call centres a window that has no saved frame, as windowWithoutFrameIsCentred
    // checks; with one it must change nothing.
    KVE_UserDefaults::positionWindowOnLaunch(&again);
    QCOMPARE(again.pos(), QPoint(33, 44));
}

void tst_AppWindows::windowWithoutFrameIsCentred()
{
    // Must go before the constructor, which would otherwise restore an earlier frame.
    KVE_UserDefaults::removeDefault(u"NSWindow Frame Preferences"_s);
    PreferencesWindow window(KVE_UserDefaultsController::shared());
    QCOMPARE(window.frameAutosaveName(), u"Preferences"_s);
    KVE_UserDefaults::positionWindowOnLaunch(&window);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame(window.pos(), window.size());
    // One pixel of slack, because an uneven remainder cannot be halved: a window 421 wide in an
    // area of 800 leaves 379, which splits into 189 and 190.
    QVERIFY2(qAbs(frame.center().x() - area.center().x()) <= 1 && qAbs(frame.center().y() - area.center().y()) <= 1,
             qPrintable(WindowFrameAutosave::formatFrame(frame)));
}

void tst_AppWindows::restoredFrameFitsTheScreen_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved");
    // False does not demand that the frame changed, only that the result lies inside the screen;
    // true demands the saved frame back unchanged.
    QTest::addColumn<bool>("kept");
    // Saved at scale 1 on a large screen (a frame in device pixels, as a
    // window manager reports it), restored at scale 2 on a small one.
    QTest::newRow("main, too large and off the edge") << u"Main"_s << u"741 540 1720 960"_s << false;
    QTest::newRow("preferences, off-screen") << u"Preferences"_s << u"2400 1300 420 300"_s << false;
    QTest::newRow("main, above and left of the screen") << u"Main"_s << u"-900 -700 500 300"_s << false;
    // Reaches to x 540 and y 330, so the screen the test runs on must have at least that much room
    // available.
    QTest::newRow("main, fits") << u"Main"_s << u"40 30 500 300"_s << true;
}

void tst_AppWindows::restoredFrameFitsTheScreen()
{
    QFETCH(QString, name);
    QFETCH(QString, saved);
    QFETCH(bool, kept);
    // Written before the window exists, since the constructor is what reads it.
    const SettingGuard frame(u"NSWindow Frame "_s + name, saved);
    std::unique_ptr<QWidget> window;
    if (name == u"Main"_s)
        window = std::make_unique<MainWindow>();
    else
        window = std::make_unique<PreferencesWindow>(KVE_UserDefaultsController::shared());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect restored(window->pos(), window->size());
    // The whole rectangle has to lie in the available area; an overlap is not enough.
    QVERIFY2(area.contains(restored), qPrintable(WindowFrameAutosave::formatFrame(restored)));
    if (kept)
        QCOMPARE(restored, *WindowFrameAutosave::parseFrame(saved));
    // The part that fitted keeps its place and size.
    QCOMPARE(
        WindowFrameAutosave::fittedFrame(QRect(-900, 50, 300, 200), QRect(0, 0, 800, 600)), QRect(0, 50, 300, 200));
    // 1720 by 960 exceeds 800 by 600 both ways, so the size is cut to the area and the origin
    // drops to 0, 0. The frame before it was small enough, so only its x moved, from -900 to 0.
    QCOMPARE(
        WindowFrameAutosave::fittedFrame(QRect(700, 100, 1720, 960), QRect(0, 0, 800, 600)), QRect(0, 0, 800, 600));
}

void tst_AppWindows::preferencesExplainThemselves()
{
    // Taking "+1" off +15555550100 leaves 5555550100, and the added "0" makes 05555550100, the
    // text expected below.
    const SettingGuard strip(u"stripPrefix"_s, u"+1"_s);
    const SettingGuard add(u"addPrefix"_s, u"0"_s);
    PreferencesWindow window(KVE_UserDefaultsController::shared());
    auto *example = window.findChild<QLabel *>(u"prefixExampleLabel"_s);
    auto *help = window.findChild<QLabel *>(u"prefixHelpLabel"_s);
    QVERIFY(example && help && !help->text().isEmpty());
    QCOMPARE(example->text(), u"For example: +15555550100 \u2192 05555550100"_s);
    // It follows the fields as they are typed in, before anything else.
    auto *addField = window.findChild<QLineEdit *>(u"addPrefixField"_s);
    addField->setFocus();
    // The field already holds "0", so this makes it "00" and the example gains one more zero.
    QTest::keyClicks(addField, u"0"_s);
    QCOMPARE(example->text(), u"For example: +15555550100 \u2192 005555550100"_s);

    // Escape and Ctrl+W close it, as a dialog closes.
    for (const QKeySequence &keys : { QKeySequence(Qt::Key_Escape), QKeySequence(u"Ctrl+W"_s) }) {
        // Shown again on each pass, as the previous key closed it. Closing must leave the object
        // usable, because it lives on the stack.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTest::keySequence(&window, keys);
        QVERIFY2(!window.isVisible(), qPrintable(keys.toString()));
    }
}

void tst_AppWindows::preferencesShowEachSourceState()
{
    // With the SIP and modem switches off, the test can look at Skype and the phone alone.
    const SettingGuard onlyOthers(u"sipEnabled"_s, false);
    const SettingGuard modem(u"modemEnabled"_s, false);
    FakeSkype skype;
    skype.running = false;
    MainInterface ui(&skype, nullptr);
    CallSourceFixtures::FakeCallSource phone(nullptr, u"KDE Connect"_s);
    // The fake is registered under the phone's settings key, and that key decides which label its
    // state reaches.
    ui.controller().addCallSource(&phone, u"kdeConnectEnabled"_s);
    // A state label is named after its settings key plus "State". A missing one reads "(none)",
    // which fails the comparison with a clear text instead of crashing.
    const auto shown = [&ui](const QString &key) {
        auto *label = ui.prefsWindow().findChild<QLabel *>(key + u"State"_s);
        return label ? label->text() : u"(none)"_s;
    };
    QCOMPARE(shown(u"skypeEnabled"_s), u"off"_s);
    QCOMPARE(shown(u"kdeConnectEnabled"_s), u"off"_s);
    // Skype is not there: it is waited for beside the phone's service.
    ui.awake();
    QCOMPARE(shown(u"skypeEnabled"_s), u"waiting"_s);
    QCOMPARE(shown(u"kdeConnectEnabled"_s), u"waiting"_s);
    phone.connectService();
    QCOMPARE(shown(u"kdeConnectEnabled"_s), u"connected"_s);
    // Setting the flag tells nobody; the controller learns of it from the next call. Even then the
    // label stays at "waiting" until the attach response arrives.
    skype.running = true;
    ui.controller().skypeBecameAvailable({});
    QCOMPARE(shown(u"skypeEnabled"_s), u"waiting"_s);
    ui.controller().skypeAttachResponse(1);
    QCOMPARE(shown(u"skypeEnabled"_s), u"connected"_s);
    ui.controller().stopMonitoring();
    QCOMPARE(shown(u"skypeEnabled"_s), u"off"_s);
    QCOMPARE(shown(u"kdeConnectEnabled"_s), u"off"_s);
    // The phone was declared after the interface and so is destroyed before it; the interface is
    // shut down while both still exist.
    ui.terminate();
}

void tst_AppWindows::stringTablesAreShipped()
{
    for (const QString &table : {u"ui"_s, u"global"_s, u"Localizable"_s})
        QVERIFY2(UiText::hasTable(table), qPrintable(table));
    // The source-language tables translate nothing: the key comes back.
    QCOMPARE(UiText::lookup(UiText::ui, u"Stop"_s), u"Stop"_s);

    // Installed before the window further down is built, so that its title is looked up in German.
    QTranslator german;
    QVERIFY(german.load(u":/i18n/ui_de.qm"_s));
    QCoreApplication::installTranslator(&german);
    QCOMPARE(UiText::lookup(UiText::ui, u"Stop"_s), u"Stopp"_s);
    QCOMPARE(UiText::lookup(UiText::ui, u"Corvane Skype Monitor launched."_s), u"Corvane Skype Monitor gestartet."_s);
    // A missing entry yields the key; another table's context does not leak.
    QCOMPARE(UiText::lookup(UiText::ui, u"No such text"_s), u"No such text"_s);
    // "Stop" has a German text in the ui table, as checked above, yet asking the global table for
    // it must return the key.
    QCOMPARE(UiText::lookup(UiText::global, u"Stop"_s), u"Stop"_s);
    // The windows' texts come from the "ui" table too.
    PreferencesWindow window(KVE_UserDefaultsController::shared());
    QCOMPARE(window.windowTitle(), u"Einstellungen"_s);
    // The next test expects "Start" and "Stop" in English, so the translator must not stay
    // installed.
    QCoreApplication::removeTranslator(&german);
}

void tst_AppWindows::interfaceWiresTheController()
{
    // Without a stored value the default applies, and ui.awake() is then expected to connect by
    // itself.
    KVE_UserDefaults::removeDefault(u"startOnLaunch"_s);
    FakeSkype skype;
    skype.otherReply = u"OK"_s;
    // No bus: the watcher follows nothing, but its signals still reach the controller.
    SleepWatcher sleepWatcher(QDBusConnection(u"none"_s));
    MainInterface ui(&skype, &sleepWatcher);
    ui.awake();
    QVERIFY(ui.mainWindow().isVisible());
    QVERIFY(!ui.prefsWindow().isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&ui.mainWindow()));
    // startOnLaunch is on by default.
    QCOMPARE(skype.calls, QStringList{u"connect"_s});
    QCOMPARE(ui.mainWindow().toggleButton()->text(), u"Stop"_s);

    // The button toggles.
    QTest::mouseClick(ui.mainWindow().toggleButton(), Qt::LeftButton);
    QCOMPARE(skype.calls.last(), u"disconnect"_s);
    QCOMPARE(ui.mainWindow().toggleButton()->text(), u"Start"_s);

    // Return in the console sends the command, upper-cased.
    QLineEdit *field = ui.mainWindow().commandField();
    field->setFocus();
    // Typed in lower case on purpose: both the command sent and the text left in the field must
    // turn up in capitals.
    QTest::keyClicks(field, u"get call 12 type"_s);
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(skype.calls.last(), u"GET CALL 12 TYPE"_s);
    QCOMPARE(field->text(), u"GET CALL 12 TYPE"_s);

    // Sleep and wake reach the controller: stopped before, nothing to restart.
    QTest::mouseClick(ui.mainWindow().toggleButton(), Qt::LeftButton);
    QVERIFY(ui.controller().isRunning());
    Q_EMIT sleepWatcher.systemWillSleep();
    QVERIFY(!ui.controller().isRunning());
    Q_EMIT sleepWatcher.systemDidWake();
    QVERIFY(ui.controller().isRunning());

    // Ctrl+, opens the preferences.
    QTest::keyClick(&ui.mainWindow(), Qt::Key_Comma, Qt::ControlModifier);
    QVERIFY(ui.prefsWindow().isVisible());

    // Quitting detaches.
    ui.terminate();
    QVERIFY(!ui.controller().isRunning());
    QCOMPARE(skype.calls.last(), u"disconnect"_s);
}

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_AppWindows)
#include "tst_AppWindows.moc"
