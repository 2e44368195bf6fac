// SPDX-License-Identifier: MIT
// The preferences' "Call sources" group: bound to its four settings, and an
// address that cannot be used marked as such.
#include "AppController.h"
#include "BaresipSource.h"
#include "BaresipSettings.h"
#include "CallSourceRegistry.h"
#include "CallSourcesBox.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "PreferencesWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;

// Checks the call source controls from both sides: settings are written and the widgets read, then
// widgets are clicked or typed into and the settings read. Some tests put the group in a
// PreferencesWindow, others build a CallSourcesBox alone on the shared defaults controller. Tests
// write settings freely, since cleanup() removes the group's keys after each of them. The German
// test goes further and runs a real SIP source and a controller to check the messages they
// produce.
class tst_CallSourcesBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void followsAndWritesSettings_data();
    void followsAndWritesSettings();
    void unusableAddressIsMarked_data();
    void unusableAddressIsMarked();
    void sourceStateShowsBesideItsSwitch_data();
    void sourceStateShowsBesideItsSwitch();
    void addressFollowsTheSwitch();
    void shownWindowIsDestroyedCleanly();
    void germanTexts();
};

void tst_CallSourcesBox::initTestCase()
{
    AppController::initialize();
}

void tst_CallSourcesBox::cleanup()
{
    // QtTest runs this after every data row too, and after a failure, so each row starts from the
    // registered defaults.
    for (const QString &key : {u"skypeEnabled"_s, u"sipEnabled"_s, u"sipAddress"_s, u"sipAllowRemoteAddress"_s,
                               u"modemEnabled"_s, u"kdeConnectEnabled"_s})
        KVE_UserDefaults::removeDefault(key);
}

void tst_CallSourcesBox::followsAndWritesSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("changed");
    QTest::newRow("skypeEnabled") << u"skypeEnabled"_s << u"skypeEnabledBox"_s << QVariant(true) << QVariant(false);
    QTest::newRow("sipEnabled") << u"sipEnabled"_s << u"sipEnabledBox"_s << QVariant(true) << QVariant(false);
    // One more digit gives port 44445, still within the 65535 limit. That matters because an
    // address that cannot be used is not saved, and the test expects this one to be stored.
    QTest::newRow("sipAddress") << u"sipAddress"_s << u"sipAddressField"_s << QVariant(u"127.0.0.1:4444"_s)
                                << QVariant(u"127.0.0.1:4444"_s + u"5"_s);
    QTest::newRow("sipAllowRemoteAddress") << u"sipAllowRemoteAddress"_s << u"sipAllowRemoteAddressBox"_s
                                           << QVariant(false) << QVariant(true);
    // A build without the modem source has no switch for it.
    if (CallSourceRegistry::row(u"modem"))
        QTest::newRow("modemEnabled") << u"modemEnabled"_s << u"modemEnabledBox"_s << QVariant(true) << QVariant(false);
    QTest::newRow("kdeConnectEnabled") << u"kdeConnectEnabled"_s << u"kdeConnectEnabledBox"_s << QVariant(true)
                                       << QVariant(false);
}

void tst_CallSourcesBox::followsAndWritesSettings()
{
    QFETCH(QString, key);
    QFETCH(QString, control);
    QFETCH(QVariant, initial);
    QFETCH(QVariant, changed);
    // In the preferences window, as the user finds it.
    PreferencesWindow window(KVE_UserDefaultsController::shared());
    QVERIFY(window.findChild<CallSourcesBox *>());
    // One of the two lookups gives null, as the name belongs to a check box or to a text field;
    // the other decides how the control is worked.
    auto *box = window.findChild<QCheckBox *>(control);
    auto *field = window.findChild<QLineEdit *>(control);
    QVERIFY(box || field);
    const auto shown = [&]() -> QVariant { return box ? QVariant(box->isChecked()) : QVariant(field->text()); };

    QCOMPARE(shown(), initial);
    if (box) {
        box->click();
    } else {
        field->setFocus();
        // Puts the cursor behind the last character with nothing selected, so that the 5 is
        // appended and does not replace the address.
        field->end(false);
        QTest::keyClick(field, Qt::Key_5);
    }
    QCOMPARE(KVE_UserDefaults::readDefault(key), changed);
    // Sets the value back from outside the window, so a control that does not listen would still
    // show the changed one.
    KVE_UserDefaultsController::shared()->setValue(key, initial);
    QCOMPARE(shown(), initial);
}

void tst_CallSourcesBox::unusableAddressIsMarked_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowRemote");
    QTest::addColumn<QString>("problem"); // how the reason starts; empty: usable
    QTest::newRow("default") << u"127.0.0.1:4444"_s << false << QString();
    QTest::newRow("no port") << u"127.0.0.1"_s << false << u"\"127.0.0.1\" is not an address of the form host:port."_s;
    QTest::newRow("off this computer") << u"192.168.1.20:4444"_s << false
                                       << u"192.168.1.20:4444 is not on this computer"_s;
    // The same address as in the row before: the switch alone makes it usable.
    QTest::newRow("off this computer, allowed") << u"192.168.1.20:4444"_s << true << QString();
}

void tst_CallSourcesBox::unusableAddressIsMarked()
{
    QFETCH(QString, address);
    QFETCH(bool, allowRemote);
    QFETCH(QString, problem);
    // Value first, then key. Both settings are written before the box is built, so that it starts
    // out with the address under test.
    KVE_UserDefaults::writeDefault(address, u"sipAddress"_s);
    KVE_UserDefaults::writeDefault(allowRemote, u"sipAllowRemoteAddress"_s);
    CallSourcesBox box(KVE_UserDefaultsController::shared());
    auto *field = box.findChild<QLineEdit *>(u"sipAddressField"_s);
    QVERIFY(field);
    QCOMPARE(field->text(), address);
    // The field's one action is the warning mark; it stays attached, and only its visibility
    // changes.
    QCOMPARE(field->actions().size(), 1);
    const QAction *warning = field->actions().first();
    QCOMPARE(warning->isVisible(), !problem.isEmpty());
    // Every string starts with an empty one, so for usable addresses this line proves nothing; the
    // next one checks that there is no problem text.
    QVERIFY2(box.problem(u"sipAddress"_s).startsWith(problem), qPrintable(box.problem(u"sipAddress"_s)));
    QCOMPARE(box.problem(u"sipAddress"_s).isEmpty(), problem.isEmpty());
    if (!problem.isEmpty()) {
        // The tooltip may go on after the reason, so only its beginning is compared.
        QVERIFY(field->toolTip().startsWith(box.problem(u"sipAddress"_s)));
        QCOMPARE(warning->toolTip(), field->toolTip());
        // Mended by typing a good one; the mark goes at once.
        field->selectAll();
        QTest::keyClicks(field, u"127.0.0.1:5555"_s);
        QVERIFY(!warning->isVisible());
        QVERIFY(box.problem(u"sipAddress"_s).isEmpty());
    } else {
        QVERIFY(field->toolTip().contains(u"ctrl_tcp_listen"_s));
    }
    // Ticking the box changes what is usable.
    auto *allow = box.findChild<QCheckBox *>(u"sipAllowRemoteAddressBox"_s);
    const QVariant lastUsable = KVE_UserDefaults::readDefault(u"sipAddress"_s);
    field->selectAll();
    QTest::keyClicks(field, u"10.0.0.5:4444"_s);
    QCOMPARE(warning->isVisible(), !allow->isChecked());
    // What cannot be used is not saved: the setting keeps its last usable
    // value, and the field's tooltip says so.
    if (!allow->isChecked()) {
        QCOMPARE(KVE_UserDefaults::readDefault(u"sipAddress"_s), lastUsable);
        QVERIFY2(field->toolTip().contains(lastUsable.toString()), qPrintable(field->toolTip()));
    }
    // Flips the switch in either direction. Rows that began without permission now lose the mark
    // and have the address saved; the row that began with it gets the mark.
    allow->click();
    QCOMPARE(warning->isVisible(), !allow->isChecked());
    // Allowed now (or already): saved.
    if (allow->isChecked())
        QCOMPARE(KVE_UserDefaults::readDefault(u"sipAddress"_s), QVariant(u"10.0.0.5:4444"_s));
}

void tst_CallSourcesBox::sourceStateShowsBesideItsSwitch_data()
{
    // The enum travels as an int and is cast back where it is used.
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("shown");
    QTest::newRow("connected") << int(CallSource::State::Connected) << QString() << u"connected"_s;
    QTest::newRow("waiting") << int(CallSource::State::Waiting) << QString() << u"waiting"_s;
    QTest::newRow("stopped") << int(CallSource::State::Disconnected) << QString() << u"off"_s;
    // The same state as the row before; the reason alone turns "off" into "not working".
    QTest::newRow("cannot work") << int(CallSource::State::Disconnected) << u"no good address"_s << u"not working"_s;
}

void tst_CallSourcesBox::sourceStateShowsBesideItsSwitch()
{
    QFETCH(int, state);
    QFETCH(QString, reason);
    QFETCH(QString, shown);
    CallSourcesBox box(KVE_UserDefaultsController::shared());
    // Said where it is read.
    auto *takesEffect = box.findChild<QLabel *>(u"takesEffectLabel"_s);
    QVERIFY(takesEffect);
    QCOMPARE(takesEffect->text(), u"Changes take effect when monitoring next starts."_s);
    // The modem is left out, since a build without that source has no switch for it.
    for (const QString &key : { u"skypeEnabled"_s, u"sipEnabled"_s, u"kdeConnectEnabled"_s }) {
        auto *label = box.findChild<QLabel *>(key + u"State"_s);
        QVERIFY2(label, qPrintable(key));
        // Before a state is set the label already reads "off".
        QCOMPARE(label->text(), u"off"_s);
        box.setSourceState(key, CallSource::State(state), reason);
        QCOMPARE(label->text(), shown);
        // The tooltip carries the reason unchanged, so it is empty in the rows that have none.
        QCOMPARE(label->toolTip(), reason);
    }
}

void tst_CallSourcesBox::addressFollowsTheSwitch()
{
    CallSourcesBox box(KVE_UserDefaultsController::shared());
    auto *sip = box.findChild<QCheckBox *>(u"sipEnabledBox"_s);
    auto *field = box.findChild<QLineEdit *>(u"sipAddressField"_s);
    QVERIFY(field->isEnabled());
    // Off by a click, then on again through the settings: the field has to follow both ways.
    sip->click();
    QVERIFY(!field->isEnabled());
    KVE_UserDefaultsController::shared()->setValue(u"sipEnabled"_s, true);
    QVERIFY(field->isEnabled());
}

void tst_CallSourcesBox::shownWindowIsDestroyedCleanly()
{
    // Hiding a shown window saves its frame, which is a setting: the window,
    // half destroyed by then, must not hear of it (the sanitizers stop here
    // when it does).
    auto *window = new PreferencesWindow(KVE_UserDefaultsController::shared());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    delete window;
    // The key exists only if the frame was saved on the way out, so this shows that the case
    // described above did take place.
    QVERIFY(KVE_UserDefaults::defaultExists(u"NSWindow Frame Preferences"_s));
    // cleanup() does not cover this key, so it is removed here.
    KVE_UserDefaults::removeDefault(u"NSWindow Frame Preferences"_s);
}

void tst_CallSourcesBox::germanTexts()
{
    QTranslator german;
    QVERIFY(german.load(u":/i18n/ui_de.qm"_s));
    QCoreApplication::installTranslator(&german);
    // Takes the translator out on an early return as well, as a failed check leaves the function
    // at once.
    const auto cleanup = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });

    CallSourcesBox box(KVE_UserDefaultsController::shared());
    QCOMPARE(box.title(), u"Anrufquellen"_s);

    // The texts as the source and the controller give them.
    BaresipSource sip;
    // Both %@ marks must survive translation; the controller's line further down shows them filled
    // in.
    QCOMPARE(sip.detectedFormat(), u"SIP meldet einen Anruf von \u201E%@\u201C (\u201E%@\u201C)."_s);
    QStringList messages;
    connect(&sip, &CallSource::message, this, [&](const QString &text) { messages << text; });
    // "nonsense" has no port, so start() reports the address instead of connecting.
    sip.setAddress(u"nonsense"_s, false);
    sip.start();
    QCOMPARE(messages.value(0),
        u"Die Adresse des SIP-Softphones wird nicht verwendet: \u201Enonsense\u201C ist keine "
        u"Adresse der Form Rechner:Port."_s);
    // A real listener on a port chosen by the system gives the source something to connect to.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QString at = u"127.0.0.1:"_s + QString::number(server.serverPort());
    sip.setAddress(at, false);
    sip.start();
    QVERIFY(QTest::qWaitFor([&] { return sip.state() == CallSource::State::Connected; }, 30000));
    QCOMPARE(messages.value(1), u"Mit dem SIP-Softphone unter "_s + at + u" verbunden."_s);

    // Overrides log() to collect the lines, so the controller's wording can be compared directly.
    struct Controller : AppController
    {
        void log(const QString &text) override { lines << text; }
        QStringList lines;
    } controller;
    controller.setScriptHandler({});
    controller.addCallSource(&sip, QString::fromUtf16(BaresipSettings::enabledKey));
    // Emitted by hand with the caller details left empty, so both places in the sentence read
    // "Unbekannt".
    Q_EMIT sip.incoming(u"1"_s, QString(), QString(), u"SIP"_s);
    // The call is still open at this point, which is why the second line counts one dropped call.
    sip.stop();
    QCOMPARE(controller.lines,
        (QStringList { u"SIP meldet einen Anruf von \u201EUnbekannt\u201C (\u201EUnbekannt\u201C)."_s,
            u"Offene SIP-Anrufe ohne Ende verworfen: 1."_s }));
    controller.lines.clear();
    // This controller was given the SIP source beside Skype; with both switched off nothing is
    // left to start, and toggling must say so in a single line.
    KVE_UserDefaults::writeDefault(false, u"skypeEnabled"_s);
    KVE_UserDefaults::writeDefault(false, u"sipEnabled"_s);
    controller.toggleMonitor();
    QCOMPARE(controller.lines,
        QStringList { u"Alle Anrufquellen sind ausgeschaltet; schalten Sie eine in den Einstellungen ein."_s });
}

QTEST_MAIN(tst_CallSourcesBox)
#include "tst_CallSourcesBox.moc"
