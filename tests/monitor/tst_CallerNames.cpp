// SPDX-License-Identifier: MIT
// Callers the service gives no name named from the user's contacts: in the
// detection script, the log line, what the notifications hear and the
// journal; Skype's calls and the other sources' alike.
#include "CallJournal.h"
#include "CallSourceFixtures.h"
#include "CallSourceReporter.h"
#include "ContactDirectory.h"
#include "ContactSettings.h"
#include "SettingGuard.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace CallSourceFixtures;

namespace {

// Checks which name a caller gets when the service's name and the user's contacts can both supply
// one. These two vCards are written to a temporary folder and read once into a ContactDirectory
// that the rows share. Each row then sends one call by Skype's text lines or through a fake
// source, and the same name has to turn up in the signal, the script and the log line, while the
// journal keeps the contact's name and the service's name apart.
const QByteArray contacts = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mia Park\r\nTEL:(555) 555-0150\r\nEND:VCARD\r\n"
                            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Alice\r\nIMPP:sip:alice@example.org\r\nEND:VCARD\r\n";

} // namespace

class tst_CallerNames : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void named_data();
    void named();

private:
    QTemporaryDir m_folder;
    std::unique_ptr<ContactDirectory> m_contacts;
};

void tst_CallerNames::initTestCase()
{
    QFile file(m_folder.filePath(u"contacts.vcf"_s));
    // Comparing the written size catches a short write. The file is closed before configure(), so
    // that its buffered content is on disk when the folder is read.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(contacts) == contacts.size());
    file.close();
    m_contacts = std::make_unique<ContactDirectory>();
    // The spy is connected before configure() starts the reading. If the index does not change
    // within 30 seconds, wait() returns false, this function fails and QtTest runs none of the
    // rows.
    QSignalSpy read(m_contacts.get(), &ContactDirectory::indexChanged);
    // The region lets national numbers meet international ones: the card's "(555) 555-0150" is
    // found for "+15555550150" and for "5555550150".
    m_contacts->configure({ m_folder.path() }, u"US"_s);
    QVERIFY(read.wait(30000));
}

void tst_CallerNames::named_data()
{
    QTest::addColumn<bool>("skype");
    QTest::addColumn<QString>("number");
    // Skype: PARTNER_DISPNAME's value; the others: the service's name.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("preferContactNames");
    QTest::addColumn<bool>("read"); // the contacts were read before the call
    QTest::addColumn<QString>("told"); // the name the script and the log carry
    QTest::addColumn<QString>("contactName"); // the journal's

    const QString mia = u"Mia Park"_s, unknown = u"Unknown"_s;
    QTest::newRow("Skype: no display name") << true << u"+15555550150"_s << QString() << false << true << mia << mia;
    // The PSTN number "+1 555" matches no card, so Mia Park can only be found through the number
    // in the display name.
    QTest::newRow("Skype: a display name of digits")
        << true << u"+1 555"_s << u"+15555550150"_s << false << true << mia << mia;
    QTest::newRow("Skype: its display name kept")
        << true << u"+15555550150"_s << u"Ann Lee"_s << false << true << u"Ann Lee"_s << QString();
    QTest::newRow("Skype: preferContactNames")
        << true << u"+15555550150"_s << u"Ann Lee"_s << true << true << mia << mia;
    QTest::newRow("Skype: before the contacts were read")
        << true << u"+15555550150"_s << QString() << false << false << unknown << QString();
    // Even with contact names preferred, a call without a number has nothing to match and stays
    // "Unknown".
    QTest::newRow("Skype-to-Skype: no number to look up")
        << true << QString() << QString() << true << true << unknown << QString();
    QTest::newRow("SIP: no display name, a national number")
        << false << u"5555550150"_s << QString() << false << true << mia << mia;
    QTest::newRow("SIP: the service's name kept")
        << false << u"+15555550150"_s << u"Ann Lee"_s << false << true << u"Ann Lee"_s << QString();
    QTest::newRow("SIP: preferContactNames")
        << false << u"+15555550150"_s << u"Ann Lee"_s << true << true << mia << mia;
    QTest::newRow("SIP: nobody has the number")
        << false << u"+15555550199"_s << QString() << false << true << unknown << QString();
    // The capital A shows that case does not matter in matching an address, nor does the "sip:" in
    // front of it on the card.
    QTest::newRow("SIP: an address in the contacts")
        << false << u"Alice@example.org"_s << QString() << false << true << u"Alice"_s << u"Alice"_s;
    QTest::newRow("SIP: no number") << false << QString() << QString() << true << true << unknown << QString();
}

void tst_CallerNames::named()
{
    QFETCH(bool, skype);
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(bool, preferContactNames);
    QFETCH(bool, read);
    QFETCH(QString, told);
    QFETCH(QString, contactName);

    const TestSupport::SettingGuard prefer(
        QString::fromUtf16(ContactSettings::preferContactNamesKey), preferContactNames);
    // Never configured, so its index is empty: it stands for the time before the contacts were
    // read. It is declared before the controller that may point to it, and so outlives it.
    ContactDirectory unread;
    QStringList events;
    RecordingController controller(&events);
    controller.setContacts(read ? m_contacts.get() : &unread);
    QSignalSpy detected(&controller, &AppController::callDetected);
    CallSourceReporter reporter(controller);
    FakeCallSource source;
    reporter.addSource(&source);

    if (skype) {
        // Skype tells of a call piece by piece, with the display name last. The single
        // callDetected checked below shows that the four lines together make one detection.
        for (const QString &line : QStringList { u"CALL 12 STATUS RINGING"_s, u"CALL 12 TYPE INCOMING_PSTN"_s,
                 u"CALL 12 PSTN_NUMBER "_s + number, u"CALL 12 PARTNER_DISPNAME "_s + name })
            controller.parseString(line);
    } else {
        source.ring(u"1"_s, number, name);
    }

    QCOMPARE(detected.size(), 1);
    QCOMPARE(detected.first().at(2).toString(), told);
    QCOMPARE(controller.scripts.size(), 1);
    // The closing quote and " device " pin the whole name, so a longer name that merely starts
    // with the expected one fails.
    QVERIFY2(controller.scripts.first().contains(u" name \""_s + told + u"\" device "_s),
        qPrintable(controller.scripts.first()));
    // With no matching line value(0) gives an empty string, so the check below fails cleanly
    // instead of reading past the list.
    const QString line = events.filter(u"detected incoming call"_s).value(0);
    QVERIFY2(line.endsWith(u"(\""_s + told + u"\")."_s), qPrintable(line));
    // The call is never ended, so it is still open in the journal and can be looked up by the
    // identifier of its script.
    const CallEntry *entry = controller.callJournal().openCall(controller.scriptCalls.first());
    QVERIFY(entry);
    QCOMPARE(entry->contactName, contactName);
    // The service's own name stays apart.
    QCOMPARE(entry->name, skype && name.startsWith(u'+') ? QString() : name);
}

QTEST_GUILESS_MAIN(tst_CallerNames)
#include "tst_CallerNames.moc"
