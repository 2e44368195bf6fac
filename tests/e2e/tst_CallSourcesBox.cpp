// SPDX-License-Identifier: MIT
// The preferences' "Call sources" group: bound to its four settings, and an
// address that cannot be used marked as such.
#include "AppController.h"
#include "CallSourcesBox.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "PreferencesWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

// Drives the group's controls, found by object name, against the process-wide settings, and checks
// both directions: what a click or a key writes, and what a control shows once the setting
// changes. AppController is initialized once, before the first test. Each test then builds its own
// window or box over the shared controller, and cleanup() removes the written settings after every
// data row, since later rows and tests count on finding the defaults. The address tests also
// follow the warning mark as the text and the two SIP switches change.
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
    void addressFollowsTheSwitch();
    void shownWindowIsDestroyedCleanly();
};

void tst_CallSourcesBox::initTestCase()
{
    AppController::initialize();
}

void tst_CallSourcesBox::cleanup()
{
    // Removed rather than set back, so that reading a key gives its default again. A setting that
    // a new test writes belongs in this list, or it leaks into the tests after it.
    for (const QString &key : {u"skypeEnabled"_s, u"sipEnabled"_s, u"sipAddress"_s, u"sipAllowRemoteAddress"_s,
                               u"modemEnabled"_s, u"kdeConnectEnabled"_s})
        KVE_UserDefaults::removeDefault(key);
}

void tst_CallSourcesBox::followsAndWritesSettings_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("control");
    // The value shown before anything is written, thus the default; a changed default has to be
    // changed here too.
    QTest::addColumn<QVariant>("initial");
    QTest::addColumn<QVariant>("changed");
    QTest::newRow("skypeEnabled") << u"skypeEnabled"_s << u"skypeEnabledBox"_s << QVariant(true) << QVariant(false);
    QTest::newRow("sipEnabled") << u"sipEnabled"_s << u"sipEnabledBox"_s << QVariant(true) << QVariant(false);
    // The test types one 5 at the end, so port 4444 becomes 44445, which is still a valid port.
    QTest::newRow("sipAddress") << u"sipAddress"_s << u"sipAddressField"_s << QVariant(u"127.0.0.1:4444"_s)
                                << QVariant(u"127.0.0.1:4444"_s + u"5"_s);
    QTest::newRow("sipAllowRemoteAddress") << u"sipAllowRemoteAddress"_s << u"sipAllowRemoteAddressBox"_s
                                           << QVariant(false) << QVariant(true);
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
    // The row names either a check box or a line edit, so one of these two is null and tells below
    // how to read and change the control.
    auto *box = window.findChild<QCheckBox *>(control);
    auto *field = window.findChild<QLineEdit *>(control);
    QVERIFY(box || field);
    const auto shown = [&]() -> QVariant { return box ? QVariant(box->isChecked()) : QVariant(field->text()); };

    QCOMPARE(shown(), initial);
    if (box) {
        box->click();
    } else {
        field->setFocus();
        // Puts the cursor at the end and drops any selection; typing over a selected address would
        // leave just "5".
        field->end(false);
        QTest::keyClick(field, Qt::Key_5);
    }
    // Read with the focus still in the field and no Return pressed: each edit has to reach the
    // settings at once.
    QCOMPARE(KVE_UserDefaults::readDefault(key), changed);
    // The other direction: the control has to follow before setValue() returns, as no event loop
    // runs between this line and the next.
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
    QTest::newRow("off this computer, allowed") << u"192.168.1.20:4444"_s << true << QString();
}

void tst_CallSourcesBox::unusableAddressIsMarked()
{
    QFETCH(QString, address);
    QFETCH(bool, allowRemote);
    QFETCH(QString, problem);
    // Written before the box is made, so the checks that follow cover the mark as first shown,
    // without any edit.
    KVE_UserDefaults::writeDefault(address, u"sipAddress"_s);
    KVE_UserDefaults::writeDefault(allowRemote, u"sipAllowRemoteAddress"_s);
    CallSourcesBox box(KVE_UserDefaultsController::shared());
    auto *field = box.findChild<QLineEdit *>(u"sipAddressField"_s);
    QVERIFY(field);
    // An unusable address is shown as stored, neither corrected nor cleared.
    QCOMPARE(field->text(), address);
    // The warning action stays in the field, and just its visibility changes; that is why the
    // pointer taken here still serves after the edits below.
    QCOMPARE(field->actions().size(), 1);
    const QAction *warning = field->actions().first();
    QCOMPARE(warning->isVisible(), !problem.isEmpty());
    QVERIFY2(box.addressProblem().startsWith(problem), qPrintable(box.addressProblem()));
    // Needed beside the line above, because every string starts with an empty one: a usable
    // address with a reason given would pass there.
    QCOMPARE(box.addressProblem().isEmpty(), problem.isEmpty());
    if (!problem.isEmpty()) {
        QCOMPARE(field->toolTip(), box.addressProblem());
        QCOMPARE(warning->toolTip(), box.addressProblem());
        // Mended by typing a good one; the mark goes at once.
        field->selectAll();
        // Replaces the selected text key by key. The halves typed on the way, such as "127", are
        // no usable addresses, so the mark is checked after the last key.
        QTest::keyClicks(field, u"127.0.0.1:5555"_s);
        QVERIFY(!warning->isVisible());
        QVERIFY(box.addressProblem().isEmpty());
    } else {
        QVERIFY(field->toolTip().contains(u"ctrl_tcp_listen"_s));
    }
    // Ticking the box changes what is usable.
    auto *allow = box.findChild<QCheckBox *>(u"sipAllowRemoteAddressBox"_s);
    // An address on another computer, usable only with the box ticked. The rows that start
    // unticked see the mark go with the click; the row that starts ticked sees it come.
    field->selectAll();
    QTest::keyClicks(field, u"10.0.0.5:4444"_s);
    QCOMPARE(warning->isVisible(), !allow->isChecked());
    allow->click();
    QCOMPARE(warning->isVisible(), !allow->isChecked());
}

void tst_CallSourcesBox::addressFollowsTheSwitch()
{
    CallSourcesBox box(KVE_UserDefaultsController::shared());
    auto *sip = box.findChild<QCheckBox *>(u"sipEnabledBox"_s);
    auto *field = box.findChild<QLineEdit *>(u"sipAddressField"_s);
    // Holds because sipEnabled is on by default and cleanup() has removed what earlier tests
    // wrote.
    QVERIFY(field->isEnabled());
    sip->click();
    QVERIFY(!field->isEnabled());
    // Switched on through the settings, not by a click: the field has to follow the setting
    // whichever way it changes.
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
    QVERIFY(KVE_UserDefaults::defaultExists(u"NSWindow Frame Preferences"_s));
    // Not among the keys cleanup() removes, so it is taken away here.
    KVE_UserDefaults::removeDefault(u"NSWindow Frame Preferences"_s);
}

QTEST_MAIN(tst_CallSourcesBox)
#include "tst_CallSourcesBox.moc"
