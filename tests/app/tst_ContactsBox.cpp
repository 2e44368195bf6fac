// SPDX-License-Identifier: MIT
// The preferences' "Contacts" group in the app as the user finds it: the
// folders read with their counts, the user's own added and removed, the
// region and preferContactNames bound, the note on shared numbers; the
// directory reads again as the settings change.
#include "ContactDirectory.h"
#include "ContactSettings.h"
#include "ContactsBox.h"
#include "KVE_UserDefaults.h"
#include "KVE_UserDefaultsController.h"
#include "MainInterface.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

using namespace Qt::StringLiterals;

namespace {

// The longest a read of the folders may take before a test fails; the waits end earlier when it is
// done.
constexpr int deadline = 30000;

// The settings' names are char16_t constants, while the defaults take a QString.
QString key(const char16_t *name)
{
    return QString::fromUtf16(name);
}

// Writes a card with one name and one number, making the folders on the way. A failed open or a
// short write gives false, so callers wrap it in QVERIFY. The file is closed on return, before
// anything reads it.
bool writeCard(const QString &path, const QString &name, const QString &number)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray card
        = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nTEL:" + number.toUtf8() + "\r\nEND:VCARD\r\n";
    return file.open(QIODevice::WriteOnly) && file.write(card) == card.size();
}

// Each row as "group: folder count", the home shown as "~".
QStringList rows(const QTreeWidget &list)
{
    QStringList shown;
    for (int g = 0; g < list.topLevelItemCount(); ++g) {
        const QTreeWidgetItem *group = list.topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i)
            shown << group->text(0) + u": "_s + group->child(i)->text(0) + u' ' + group->child(i)->text(1);
    }
    return shown;
}

} // namespace

// Each test starts the whole MainInterface on a fresh home, with the cards written beforehand so
// that the first read finds them.
class tst_ContactsBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void foldersAddedAndRemoved();
    void regionAndPreferenceBound();

private:
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
};

void tst_ContactsBox::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    KVE_UserDefaults::resetDefaults();
}

// Runs after a failed test as well, so a folder or region set by one test does not leak into the
// next.
void tst_ContactsBox::cleanup()
{
    for (const char16_t *name : { ContactSettings::contactFoldersKey, ContactSettings::contactRegionKey,
             ContactSettings::preferContactNamesKey })
        KVE_UserDefaults::removeDefault(key(name));
    m_home.reset();
}

void tst_ContactsBox::foldersAddedAndRemoved()
{
    const QString data = m_home->dataPath();
    QVERIFY(writeCard(data + u"/kpeoplevcard/kdeconnect-phone/a.vcf"_s, u"Ann"_s, u"+15555550100"_s));
    QVERIFY(writeCard(data + u"/kpeoplevcard/kdeconnect-phone/b.vcf"_s, u"Bob"_s, u"+15555550101"_s));
    // Cid has the same number as Ann, in a folder that is not read until it is added. This makes
    // the one shared number in the note further down.
    QVERIFY(writeCard(m_home->path() + u"/books/work/c.vcf"_s, u"Cid"_s, u"+15555550100"_s));

    MainInterface app(nullptr, nullptr);
    ContactDirectory &contacts = app.contacts();
    QSignalSpy read(&contacts, &ContactDirectory::indexChanged);
    // The first read ends in the event loop, after the constructor has returned, so a spy set up
    // now still sees it.
    QVERIFY(read.wait(deadline));
    auto *box = app.prefsWindow().findChild<ContactsBox *>();
    QVERIFY(box);
    auto *list = box->findChild<QTreeWidget *>(u"contactFoldersList"_s);
    auto *note = box->findChild<QLabel *>(u"contactsNote"_s);
    auto *remove = box->findChild<QPushButton *>(u"removeContactFolderButton"_s);
    QVERIFY(list && note && remove);
    QCOMPARE(rows(*list), QStringList { u"Read always: ~/.local/share/kpeoplevcard/kdeconnect-phone 2"_s });
    QCOMPARE(note->text(), u"Contacts with a number: 2."_s);

    // Added: the setting holds it, the directory reads it, the list shows it.
    box->addFolder(m_home->path() + u"/books/"_s);
    box->addFolder(m_home->path() + u"/books"_s);
    box->addFolder(m_home->path() + u"/gone"_s);
    QCOMPARE(ContactSettings::userFolders(KVE_UserDefaults::readDefault(key(ContactSettings::contactFoldersKey))),
        QStringList({ m_home->path() + u"/books"_s, m_home->path() + u"/gone"_s }));
    // The rows alone are not enough: the counts and names are final only when the directory has
    // stopped reading.
    QVERIFY(QTest::qWaitFor([&] { return rows(*list).size() == 3 && !contacts.isReading(); }, deadline));
    QCOMPARE(rows(*list),
        QStringList({ u"Read always: ~/.local/share/kpeoplevcard/kdeconnect-phone 2"_s, u"Added by you: ~/books 1"_s,
            u"Added by you: ~/gone missing"_s }));
    // Ann's card is a.vcf and Cid's is c.vcf, so the first by file name wins and the folder added
    // later does not change the name.
    QCOMPARE(contacts.nameFor(u"+15555550100"_s), u"Ann"_s);
    QCOMPARE(note->text(),
        u"Contacts with a number: 3. Numbers that contacts of different names share: 1; the first contact by file "
        "name names the caller."_s);

    // Only the user's own can be removed.
    list->topLevelItem(0)->child(0)->setSelected(true);
    QVERIFY(!remove->isEnabled());
    list->clearSelection();
    // The second group holds the user's folders in the order added, so child 1 is the missing one;
    // removing it must leave "books".
    list->topLevelItem(1)->child(1)->setSelected(true);
    QVERIFY(remove->isEnabled());
    remove->click();
    QCOMPARE(ContactSettings::userFolders(KVE_UserDefaults::readDefault(key(ContactSettings::contactFoldersKey))),
        QStringList { m_home->path() + u"/books"_s });
    QVERIFY(QTest::qWaitFor([&] { return rows(*list).size() == 2 && !contacts.isReading(); }, deadline));
}

void tst_ContactsBox::regionAndPreferenceBound()
{
    // A number in national form, without a country code. It equals +49 30 1234567 only when read
    // as German, with the leading 0 dropped, so the lookups below show which region is in force.
    QVERIFY(writeCard(m_home->path() + u"/.contacts/book/a.vcf"_s, u"Ann"_s, u"030 1234567"_s));
    MainInterface app(nullptr, nullptr);
    ContactDirectory &contacts = app.contacts();
    // The index is null until a first read is done, so both conditions together mean that names
    // can be looked up.
    QVERIFY(QTest::qWaitFor([&] { return contacts.index() && !contacts.isReading(); }, deadline));
    auto *region = app.prefsWindow().findChild<QComboBox *>(u"contactRegionBox"_s);
    auto *prefer = app.prefsWindow().findChild<QCheckBox *>(u"preferContactNamesBox"_s);
    QVERIFY(region && prefer);
    // TZ=UTC has no region: "US".
    QCOMPARE(region->currentIndex(), 0);
    QCOMPARE(region->currentText(), u"From the time zone (US)"_s);
    // Read under the US rules the card's number is not the German one, so the lookup finds no
    // name.
    QCOMPARE(contacts.nameFor(u"+49301234567"_s), QString());

    const int germany = region->findData(u"DE"_s);
    QVERIFY(germany > 0);
    QCOMPARE(region->itemText(germany), u"Germany (DE)"_s);
    QSignalSpy read(&contacts, &ContactDirectory::indexChanged);
    region->setCurrentIndex(germany);
    // A combo box emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the test emits it to stand in for the click.
    Q_EMIT region->activated(germany);
    QCOMPARE(KVE_UserDefaults::readDefault(key(ContactSettings::contactRegionKey)).toString(), u"DE"_s);
    // The new region makes the directory read the cards again; the name can be found only after
    // that.
    QVERIFY(read.wait(deadline));
    QCOMPARE(contacts.nameFor(u"+49301234567"_s), u"Ann"_s);

    // Set elsewhere, shown here.
    KVE_UserDefaultsController::shared()->setValue(key(ContactSettings::contactRegionKey), u"FR"_s);
    QCOMPARE(region->currentData().toString(), u"FR"_s);
    // A region the list does not know falls back to the first entry, the one taken from the time
    // zone.
    KVE_UserDefaultsController::shared()->setValue(key(ContactSettings::contactRegionKey), u"nonsense"_s);
    QCOMPARE(region->currentIndex(), 0);

    QVERIFY(!prefer->isChecked());
    // The binding goes both ways: the click must reach the stored setting, and a change of the
    // setting must reach the box.
    prefer->click();
    QVERIFY(KVE_UserDefaults::readBoolDefault(key(ContactSettings::preferContactNamesKey)));
    KVE_UserDefaultsController::shared()->setValue(key(ContactSettings::preferContactNamesKey), false);
    QVERIFY(!prefer->isChecked());
}

QTEST_MAIN(tst_ContactsBox)
#include "tst_ContactsBox.moc"
