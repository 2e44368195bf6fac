// SPDX-License-Identifier: MIT
// The contact index: numbers in their forms compared through libphonenumber,
// contacts that share a number, the folders read, and reading again only
// what changed.
#include "ContactDirectory.h"
#include "ContactIndex.h"
#include "ContactNumbers.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <phonenumbers/phonenumberutil.h>

using namespace Qt::StringLiterals;

namespace {

// Takes whole property lines, so a test can choose TEL, IMPP or X-SIP with their parameters. An
// empty list makes a card with a name and no number.
QByteArray card(const QString &name, const QStringList &properties)
{
    QByteArray data = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\n";
    for (const QString &property : properties)
        data += property.toUtf8() + "\r\n";
    return data + "END:VCARD\r\n";
}

// Creates the parent folders as needed, and rewrites an existing file in place, keeping its inode.
// readsAgainOnlyWhatChanged() depends on that to tell a rewritten file from a replaced one.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Gives each folder the flags that foldersRead() uses for the folders reported as "added". Without
// previous every card file is read; with it, unchanged files are taken over from that index, which
// must stay alive during the call.
std::shared_ptr<const ContactIndex> build(
    const QStringList &folders, const QString &region = u"US"_s, const ContactIndex *previous = nullptr)
{
    QList<ContactIndex::Source> sources;
    for (const QString &folder : folders)
        sources << ContactIndex::Source { folder, true, false };
    return ContactIndex::build(sources, region, previous);
}

} // namespace

// Each test of the index writes card files to a temporary folder, builds an index and asks it for
// names. An index is const once built, so a change on disk shows only in the next build, and the
// tests keep the older index to pass it on as previous.
class tst_ContactIndex : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberForms_data();
    void numberForms();
    void sameFormAsLibphonenumber_data();
    void sameFormAsLibphonenumber();
    void sharedNumbers();
    void foldersRead();
    void readsAgainOnlyWhatChanged();
    void regionChangeReadsEverything();
};

// Each row has one property line of a card, the region that national numbers are read in, the
// number calling, and whether the two are the same.
void tst_ContactIndex::numberForms_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("region");
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("matches");

    // In region DE the leading 0 of 030 1234567 gives way to 49, so the card becomes 49301234567,
    // the same as the caller.
    QTest::newRow("national card, international caller (DE)")
        << u"TEL:030 1234567"_s << u"DE"_s << u"+49301234567"_s << true;
    // The region applies to the caller as well: 0301234567 becomes 49301234567.
    QTest::newRow("international card, national caller (DE)")
        << u"TEL:+49 30 1234567"_s << u"DE"_s << u"0301234567"_s << true;
    // From Germany 00 stands for +, so 0049 30 and +49 30 start the same number.
    QTest::newRow("00 for the international prefix")
        << u"TEL:0049 30 1234567"_s << u"DE"_s << u"+49301234567"_s << true;
    QTest::newRow("separators (US)") << u"TEL:(555) 555-0100"_s << u"US"_s << u"+15555550100"_s << true;
    // The caller's ten digits get the US country code, 1, before they are compared.
    QTest::newRow("dots, caller without country code") << u"TEL:555.555.0100"_s << u"US"_s << u"5555550100"_s << true;
    // The same card as in the first row, but region US gives it no German country code, so it must
    // not match.
    QTest::newRow("a national number of another region")
        << u"TEL:030 1234567"_s << u"US"_s << u"+49301234567"_s << false;
    // The region is DE on purpose: a number with its own +1 must not depend on it.
    QTest::newRow("a tel: URI") << u"TEL;VALUE=uri:tel:+1-555-555-0100"_s << u"DE"_s << u"+15555550100"_s << true;
    // The extension is left out of the comparison, so a call from the main number still finds the
    // contact.
    QTest::newRow("an extension ;ext=") << u"TEL:+1 555 555 0100;ext=12"_s << u"US"_s << u"+15555550100"_s << true;
    QTest::newRow("an extension ext.") << u"TEL:+1 555 555 0100 ext. 12"_s << u"US"_s << u"+15555550100"_s << true;
    // On the keypad FLOWERS is 3569377, which gives 18003569377.
    QTest::newRow("letters for digits") << u"TEL:1-800-FLOWERS"_s << u"US"_s << u"+18003569377"_s << true;
    // An Italian 0 belongs to the number, unlike the German one: the card is 390612345678, and the
    // caller's 00 39 gives the same.
    QTest::newRow("Italy keeps its leading zero")
        << u"TEL:+39 06 1234 5678"_s << u"DE"_s << u"0039 0612345678"_s << true;
    QTest::newRow("without it, another number") << u"TEL:+39 06 1234 5678"_s << u"DE"_s << u"+39612345678"_s << false;
    QTest::newRow("another number") << u"TEL:+1 555 555 0101"_s << u"US"_s << u"+15555550100"_s << false;
    // Service codes like this one are compared as written, signs included; the next row shows that
    // the digits alone do not match.
    QTest::newRow("a short code, exactly") << u"TEL:*100#"_s << u"DE"_s << u"*100#"_s << true;
    QTest::newRow("a short code is not its digits") << u"TEL:*100#"_s << u"DE"_s << u"100"_s << false;
    // The two differ in case and in the ;transport=tcp parameter, and neither counts.
    QTest::newRow("SIP: case, scheme and parameters")
        << u"IMPP:sip:Alice@Example.org"_s << u"US"_s << u"sip:alice@example.org;transport=tcp"_s << true;
    QTest::newRow("SIP: X-SIP without a scheme")
        << u"X-SIP:bob@example.org"_s << u"US"_s << u"bob@example.org"_s << true;
    QTest::newRow("SIP: a URI in TEL") << u"TEL:sip:carol@example.org"_s << u"US"_s << u"carol@example.org"_s << true;
    // The part before the @ is a user name even when it is all digits, so the phone number 5550100
    // must not find this contact.
    QTest::newRow("SIP: an address is no number")
        << u"IMPP:sip:5550100@example.org"_s << u"US"_s << u"5550100"_s << false;
}

void tst_ContactIndex::numberForms()
{
    QFETCH(QString, property);
    QFETCH(QString, region);
    QFETCH(QString, caller);
    QFETCH(bool, matches);
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(u"ann.vcf"_s), card(u"Ann Lee"_s, { property })));
    const auto index = build({ folder.path() }, region);
    QVERIFY(index);
    // Also checked in the rows that must not match: the card was read, so a missing name comes
    // from comparing the numbers and not from a card that was skipped.
    QCOMPARE(index->contactCount(), 1);
    QCOMPARE(index->nameFor(caller), matches ? u"Ann Lee"_s : QString());
}

void tst_ContactIndex::sameFormAsLibphonenumber_data()
{
    // The separators are taken out before libphonenumber sees a number: what
    // it makes of the number as written must not change.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("region");
    // The rows hold no expected values, because the test asks libphonenumber for them. Rows such
    // as "+" and "()" have no digits, and there both sides must agree that it is no number.
    const std::pair<const char *, const char *> rows[] = {
        { "+44 (0) 20 7946 0000", "GB" },
        { "020 7946 0000", "GB" },
        { "+49 (0)30 1234567", "DE" },
        { "030/1234567", "DE" },
        { "0049-30-1234567", "DE" },
        { "(555) 555-0100", "US" },
        { "1-555-555-0100", "US" },
        { "011 49 30 1234567", "US" },
        { "+39 06 1234 5678", "IT" },
        { "06.1234.5678", "IT" },
        { "+33 1 23 45 67 89", "FR" },
        { "01 23 45 67 89", "FR" },
        { "+7 (495) 123-45-67", "RU" },
        { "8 (495) 123-45-67", "RU" },
        { "+61 (0)2 9876 5432", "AU" },
        { "+800 1234 5678", "US" },
        { "+1 555 555 0100 / +1 555 555 0101", "US" },
        { "112", "DE" },
        { "0", "DE" },
        { "00", "DE" },
        { "+", "DE" },
        { "()", "US" },
        { "-", "US" },
        { "1+2", "US" },
        { "+1-800-FLOWERS", "US" },
        { "030 1234567 ext 5", "DE" },
    };
    // The number doubles as the row's name, so keep the numbers distinct.
    for (const auto &[number, region] : rows)
        QTest::newRow(number) << QString::fromUtf8(number) << QString::fromUtf8(region);
}

void tst_ContactIndex::sameFormAsLibphonenumber()
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    QFETCH(QString, number);
    QFETCH(QString, region);
    // One instance shared by the whole process, owned by the library and not to be deleted.
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    PhoneNumber parsed;
    std::optional<quint64> expected;
    // When libphonenumber refuses the text, expected stays empty, and e164() must then return an
    // empty optional too.
    if (util->Parse(number.toStdString(), region.toStdString(), &parsed) == PhoneNumberUtil::NO_PARSING_ERROR) {
        std::string e164;
        util->Format(parsed, PhoneNumberUtil::E164, &e164);
        // The E164 format begins with +, which substr(1) drops: "+49301234567" becomes the integer
        // 49301234567.
        expected = std::stoull(e164.substr(1));
    }
    QCOMPARE(ContactNumbers::e164(number.toStdString(), region.toStdString()), expected);
}

void tst_ContactIndex::sharedNumbers()
{
    // The first by file name, then card order; a contact's own repeats and
    // two copies of one contact share nothing.
    QTemporaryDir folder;
    // b.vcf is written before a.vcf, so an index that followed the order of creation would give
    // Bob instead of Ann.
    QVERIFY(writeFile(folder.filePath(u"b.vcf"_s), card(u"Bob"_s, { u"TEL:+1 555 555 0100"_s })));
    // Ann has the same number twice in two forms, and Cid, later in the same file, has it again.
    QVERIFY(writeFile(folder.filePath(u"a.vcf"_s),
        card(u"Ann"_s, { u"TEL:555-555-0100"_s, u"TEL:(555) 555-0100"_s })
            + card(u"Cid"_s, { u"TEL:+15555550100"_s })));
    QVERIFY(writeFile(folder.filePath(u"c.vcf"_s), card(u"Dee"_s, { u"TEL:+15555550199"_s })));
    QVERIFY(writeFile(folder.filePath(u"phone/d.vcf"_s), card(u"Dee"_s, { u"TEL:555 555 0199"_s })));
    const auto index = build({ folder.path() });
    // a.vcf sorts before b.vcf, and Ann comes before Cid within it.
    QCOMPARE(index->nameFor(u"+15555550100"_s), u"Ann"_s);
    QCOMPARE(index->nameFor(u"+15555550199"_s), u"Dee"_s);
    // Only 5555550100 counts, once, though Ann, Cid and Bob all have it. 5555550199 belongs to two
    // cards that are both named Dee.
    QCOMPARE(index->sharedNumbers(), 1);
    // The copies are still counted as cards: Ann, Cid, Bob and Dee twice.
    QCOMPARE(index->contactCount(), 5);
    // Six TEL lines give five numbers, because Ann's repeat counts once, while each Dee card keeps
    // its own.
    QCOMPARE(index->numberCount(), 5);

    // The same on every build.
    QFile::remove(folder.filePath(u"a.vcf"_s));
    // With a.vcf gone, Bob's file is the first that has the number.
    QCOMPARE(build({ folder.path() })->nameFor(u"+15555550100"_s), u"Bob"_s);
}

void tst_ContactIndex::foldersRead()
{
    // Must come before defaultSources(), which finds its folders under this home.
    TestSupport::TemporaryHome home;
    const QString data = home.dataPath();
    QVERIFY(writeFile(data + u"/kpeoplevcard/kdeconnect-phone1/a.vcf"_s, card(u"Ann"_s, { u"TEL:1"_s })));
    // Nobody has no number and is not counted, so this folder reports 2 contacts from three cards.
    QVERIFY(writeFile(data + u"/kpeoplevcard/kdeconnect-phone2/b.vcf"_s,
        card(u"Bob"_s, { u"TEL:2"_s }) + card(u"Bea"_s, { u"TEL:3"_s }) + card(u"Nobody"_s, {})));
    // khard's and vdirsyncer's: one subfolder per address book.
    QVERIFY(writeFile(home.path() + u"/.contacts/personal/c.vcf"_s, card(u"Cid"_s, { u"TEL:4"_s })));
    // The ending .vcard is accepted as well as .vcf, in capitals too.
    QVERIFY(writeFile(home.path() + u"/.contacts/personal/C.VCARD"_s, card(u"Cal"_s, { u"TEL:5"_s })));
    QVERIFY(writeFile(home.path() + u"/.contacts/personal/bad.vcf"_s, "not a card\n"));
    // This card and the next two are valid and must still be left out: one has the wrong ending,
    // one lies in a hidden folder, and one is two levels below .contacts.
    QVERIFY(writeFile(home.path() + u"/.contacts/personal/notes.txt"_s, card(u"Txt"_s, { u"TEL:6"_s })));
    QVERIFY(writeFile(home.path() + u"/.contacts/.hidden/h.vcf"_s, card(u"Hid"_s, { u"TEL:7"_s })));
    QVERIFY(writeFile(home.path() + u"/.contacts/personal/deeper/d.vcf"_s, card(u"Deep"_s, { u"TEL:8"_s })));
    QVERIFY(writeFile(home.path() + u"/mine/m.vcf"_s, card(u"Mia"_s, { u"TEL:9"_s })));

    QList<ContactIndex::Source> sources = ContactDirectory::defaultSources();
    // The added folders are one that exists, one that is missing, and .contacts again, with a
    // trailing slash that must not hide that it is the same folder.
    sources << ContactIndex::Source { home.path() + u"/mine"_s, true, false }
            << ContactIndex::Source { home.path() + u"/gone"_s, true, false }
            << ContactIndex::Source { home.path() + u"/.contacts/"_s, true, false };
    // Starts capturing before the build, so that what it logs about bad.vcf is caught.
    TestSupport::StderrCapture log;
    const auto index = ContactIndex::build(sources, u"US"_s);

    QStringList folders;
    for (const ContactIndex::Folder &folder : index->folders()) {
        // Each folder becomes one line of text, relative to the home because that path differs on
        // every run. Flags and a skipped count appear only when set.
        folders << QDir(home.path()).relativeFilePath(folder.path) + u' ' + QString::number(folder.contacts)
                + (folder.skippedFiles ? u" skipped "_s + QString::number(folder.skippedFiles) : QString())
                + (folder.userAdded ? u" added"_s : QString()) + (folder.exists ? QString() : u" missing"_s)
                + (folder.duplicate ? u" duplicate"_s : QString());
    }
    // .contacts has Cid and Cal, with bad.vcf as its one skipped file; files left out by name or
    // depth are not counted as skipped. The duplicate reports 0 contacts, so nothing is counted
    // twice.
    QCOMPARE(folders,
        QStringList({ u".local/share/kpeoplevcard/kdeconnect-phone1 1"_s,
            u".local/share/kpeoplevcard/kdeconnect-phone2 2"_s, u".contacts 2 skipped 1"_s, u"mine 1 added"_s,
            u"gone 0 added missing"_s, u".contacts 0 added duplicate"_s }));
    const QStringList names { u"Ann"_s, u"Bob"_s, u"Bea"_s, u"Cid"_s, u"Cal"_s };
    // The names are in the order of their numbers: Ann has 1 and Cal has 5.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(index->nameFor(QString::number(i + 1)), names.at(i));
    QCOMPARE(index->nameFor(u"9"_s), u"Mia"_s);
    for (const QString &left : { u"6"_s, u"7"_s, u"8"_s })
        QCOMPARE(index->nameFor(left), QString());
    const QList<QByteArray> entries = log.entries();
    // Only the bad card is logged. The missing folder and the duplicate are reported through
    // folders() alone.
    QCOMPARE(entries.size(), 1);
    QVERIFY2(entries.first().endsWith("/.contacts/personal/bad.vcf: not a vCard"), entries.first().constData());

    // Each folder, its subfolders, and where missing ones would appear.
    const QStringList watched = index->watchFolders();
    for (const QString &path : QStringList { data + u"/kpeoplevcard"_s, data + u"/kpeoplevcard/kdeconnect-phone1"_s,
             home.path() + u"/.contacts/personal"_s, data, home.path() })
        QVERIFY2(watched.contains(path), qPrintable(path + u" in "_s + watched.join(u", "_s)));
}

void tst_ContactIndex::readsAgainOnlyWhatChanged()
{
    QTemporaryDir folder;
    const auto path = [&](const QString &name) { return folder.filePath(name); };
    QVERIFY(writeFile(path(u"ann.vcf"_s), card(u"Ann"_s, { u"TEL:+15555550100"_s })));
    QVERIFY(writeFile(path(u"bob.vcf"_s), card(u"Bob"_s, { u"TEL:+15555550101"_s })));
    QVERIFY(writeFile(path(u"cid.vcf"_s), card(u"Cid"_s, { u"TEL:+15555550102"_s, u"IMPP:sip:cid@example.org"_s })));
    const auto first = build({ folder.path() });
    QCOMPARE(first->filesRead(), 3);

    // Nothing on disk has changed, so every contact comes from first and no file is read.
    const auto same = build({ folder.path() }, u"US"_s, first.get());
    QCOMPARE(same->filesRead(), 0);
    // Contacts taken over keep their SIP addresses as well as their phone numbers.
    QCOMPARE(same->nameFor(u"cid@example.org"_s), u"Cid"_s);
    QCOMPARE(same->contactCount(), 3);

    // Written in place (same inode), replaced, removed, added.
    QVERIFY(writeFile(path(u"ann.vcf"_s), card(u"Ann Lee"_s, { u"TEL:+15555550100"_s })));
    QVERIFY(writeFile(path(u"new.tmp"_s), card(u"Bob Roe"_s, { u"TEL:+15555550101"_s })));
    // QFile::rename() does not replace an existing file, so bob.vcf has to be removed first.
    QVERIFY(QFile::remove(path(u"bob.vcf"_s)) && QFile::rename(path(u"new.tmp"_s), path(u"bob.vcf"_s)));
    QVERIFY(QFile::remove(path(u"cid.vcf"_s)));
    QVERIFY(writeFile(path(u"dee.vcf"_s), card(u"Dee"_s, { u"TEL:+15555550103"_s })));
    // Builds on same, which read no file itself, so what an index took over must serve the next
    // build as well as what it read.
    const auto changed = build({ folder.path() }, u"US"_s, same.get());
    // The three are ann.vcf, bob.vcf and dee.vcf. The removed cid.vcf costs no read.
    QCOMPARE(changed->filesRead(), 3);
    QCOMPARE(changed->nameFor(u"+15555550100"_s), u"Ann Lee"_s);
    QCOMPARE(changed->nameFor(u"+15555550101"_s), u"Bob Roe"_s);
    QCOMPARE(changed->nameFor(u"+15555550102"_s), QString());
    QCOMPARE(changed->nameFor(u"cid@example.org"_s), QString());
    QCOMPARE(changed->nameFor(u"+15555550103"_s), u"Dee"_s);
    QCOMPARE(changed->contactCount(), 3);
    // One number each for Ann Lee, Bob Roe and Dee: nothing of Cid's is left behind.
    QCOMPARE(changed->numberCount(), 3);
}

void tst_ContactIndex::regionChangeReadsEverything()
{
    QTemporaryDir folder;
    QVERIFY(writeFile(folder.filePath(u"ann.vcf"_s), card(u"Ann"_s, { u"TEL:030 1234567"_s })));
    const auto us = build({ folder.path() });
    QCOMPARE(us->nameFor(u"+49301234567"_s), QString());
    // The file is the same, but what its national number means depends on the region, so contacts
    // read for US cannot be taken over for DE.
    const auto de = build({ folder.path() }, u"DE"_s, us.get());
    // The one file is read again although it has not changed.
    QCOMPARE(de->filesRead(), 1);
    QCOMPARE(de->region(), u"DE"_s);
    QCOMPARE(de->nameFor(u"+49301234567"_s), u"Ann"_s);
}

QTEST_GUILESS_MAIN(tst_ContactIndex)
#include "tst_ContactIndex.moc"
