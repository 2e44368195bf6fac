// SPDX-License-Identifier: MIT
// The contact directory as the monitor runs it: read on its own thread,
// following changes on disk, the user's folders and region; cards written by
// the real tools (khard, python3-vobject).
#include "ContactDirectory.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A step that takes well under a second on an idle machine.
constexpr int deadline = 30000;

// Builds one complete vCard 3.0 with CRLF line ends. The name and number go in as they are,
// without vCard escaping, so pass text that needs none.
QByteArray card(const QString &name, const QString &number)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + name.toUtf8() + "\r\nTEL:" + number.toUtf8() + "\r\nEND:VCARD\r\n";
}

// Makes the missing parent folders first, so a test can name a path in a folder that does not
// exist yet. WriteOnly empties a file that exists and keeps its inode, which is the in-place write
// followsChangesOnDisk() needs. A short write gives false.
bool writeFile(const QString &path, const QByteArray &contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// Runs a program to its end; its output, or a null array when it failed.
QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // A tool that asks a question reads end of file at once instead of waiting for input until the
    // deadline.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not start. The exit status comes
    // before the exit code, because the code means nothing after a crash.
    if (!process.waitForFinished(deadline) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return QByteArray();
    }
    const QByteArray output = process.readAllStandardOutput();
    // A program that succeeds without printing may leave a null array, which would read as a
    // failure. The literal "" gives an empty array that is not null, so callers can test isNull()
    // alone.
    return output.isNull() ? QByteArray("") : output;
}

} // namespace

// Each test writes cards into a home of its own, calls configure() and then waits, either for
// indexChanged or for nameFor() to give the expected name. The waits run the event loop.
class tst_ContactDirectory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void readsOnItsOwnThread();
    void followsChangesOnDisk();
    void userFoldersAndRegion();
    void cardsWrittenByTheTools();
    void destroyedWhileReading();

private:
    // Waits until number gives name.
    bool waitForName(const QString &number, const QString &name)
    {
        // qWaitFor() handles events between its checks, which a plain sleep would not. An empty
        // name waits until the number is unknown; before the first read that holds at once, so
        // wait for a known name first.
        return QTest::qWaitFor([&] { return m_directory->nameFor(number) == name; }, deadline);
    }
    QString data() const { return m_home->dataPath(); }

    // Declared before m_directory, so the home outlives the directory even when the members are
    // destroyed without cleanup().
    std::unique_ptr<TestSupport::TemporaryHome> m_home;
    std::unique_ptr<ContactDirectory> m_directory;
};

void tst_ContactDirectory::init()
{
    m_home = std::make_unique<TestSupport::TemporaryHome>();
    QVERIFY(m_home->isValid());
    m_directory = std::make_unique<ContactDirectory>();
}

void tst_ContactDirectory::cleanup()
{
    // The directory goes while its home still exists. After destroyedWhileReading() the pointer is
    // already empty, and reset() does nothing.
    m_directory.reset();
    m_home.reset();
}

void tst_ContactDirectory::readsOnItsOwnThread()
{
    QVERIFY(writeFile(data() + u"/contacts/ann.vcf"_s, card(u"Ann"_s, u"+15555550100"_s)));
    // The spy is in place before configure(), so the signal cannot come before anyone listens.
    QSignalSpy changed(m_directory.get(), &ContactDirectory::indexChanged);
    m_directory->configure({}, QString());
    // A call before the first read keeps the service's name.
    QVERIFY(m_directory->isReading());
    QCOMPARE(m_directory->nameFor(u"+15555550100"_s), QString());
    // The event loop has not run since configure(), and until the first read is delivered there is
    // no index at all, not an empty one. Callers must check for null.
    QVERIFY(!m_directory->index());
    QVERIFY(changed.wait(deadline));
    QCOMPARE(m_directory->nameFor(u"+15555550100"_s), u"Ann"_s);
    QVERIFY(!m_directory->isReading());
    // The time zone's region (TZ=UTC has none: "US").
    QCOMPARE(m_directory->region(), u"US"_s);
    // The same settings read nothing again.
    m_directory->configure({}, QString());
    // Checked straight after the call: a read that had started would show here.
    QVERIFY(!m_directory->isReading());
}

void tst_ContactDirectory::followsChangesOnDisk()
{
    const QString contacts = data() + u"/contacts"_s;
    QVERIFY(writeFile(contacts + u"/ann.vcf"_s, card(u"Ann"_s, u"+15555550100"_s)));
    // Zed's card is never touched again. It shows at the end of the deletion step that reading one
    // change keeps the contacts of the other files.
    QVERIFY(writeFile(contacts + u"/zed.vcf"_s, card(u"Zed"_s, u"+15555550199"_s)));
    m_directory->configure({}, QString());
    // Once Ann is known index() is no longer null, so readAlone may use it without a check.
    QVERIFY(waitForName(u"+15555550100"_s, u"Ann"_s));
    // Each change is read alone: the file that changed at most.
    const auto readAlone = [this] { return m_directory->index()->filesRead() <= 1; };

    QVERIFY(writeFile(contacts + u"/bob.vcf"_s, card(u"Bob"_s, u"+15555550101"_s)));
    QVERIFY(waitForName(u"+15555550101"_s, u"Bob"_s));
    QVERIFY(readAlone());

    // khard and vdirsyncer replace a file (a new one renamed over it).
    QVERIFY(writeFile(contacts + u"/.ann.tmp"_s, card(u"Ann Lee"_s, u"+15555550100"_s)));
    // ::rename() replaces an existing target in one step, while QFile::rename() refuses to. The
    // temporary file lies in the same folder, so both names are on one file system.
    QVERIFY(::rename(qPrintable(contacts + u"/.ann.tmp"_s), qPrintable(contacts + u"/ann.vcf"_s)) == 0);
    QVERIFY(waitForName(u"+15555550100"_s, u"Ann Lee"_s));
    QVERIFY(readAlone());

    // KDE Connect writes in place.
    QVERIFY(writeFile(contacts + u"/bob.vcf"_s, card(u"Bob Roe"_s, u"+15555550101"_s)));
    QVERIFY(waitForName(u"+15555550101"_s, u"Bob Roe"_s));
    QVERIFY(readAlone());

    // A card deleted.
    QVERIFY(QFile::remove(contacts + u"/ann.vcf"_s));
    QVERIFY(waitForName(u"+15555550100"_s, QString()));
    // A deletion leaves nothing to read, so the count is exactly 0 where the other steps allow 1.
    QCOMPARE(m_directory->index()->filesRead(), 0);
    QCOMPARE(m_directory->nameFor(u"+15555550199"_s), u"Zed"_s);

    // A phone paired, and a first sync into ~/.contacts.
    QVERIFY(writeFile(data() + u"/kpeoplevcard/kdeconnect-phone/cid.vcf"_s, card(u"Cid"_s, u"+15555550102"_s)));
    // Neither this folder nor ~/.contacts existed at the first read, so the directory has to
    // notice new folders as well as new files.
    QVERIFY(waitForName(u"+15555550102"_s, u"Cid"_s));
    QVERIFY(writeFile(m_home->path() + u"/.contacts/book/dee.vcf"_s, card(u"Dee"_s, u"+15555550103"_s)));
    QVERIFY(waitForName(u"+15555550103"_s, u"Dee"_s));
    // The three are contacts, kdeconnect-phone and .contacts. The address book "book" counts as
    // part of .contacts, not as a folder of its own.
    QCOMPARE(m_directory->index()->folders().size(), 3);
}

void tst_ContactDirectory::userFoldersAndRegion()
{
    const QString mine = m_home->path() + u"/mine"_s;
    QVERIFY(writeFile(mine + u"/ann.vcf"_s, card(u"Ann"_s, u"030 1234567"_s)));
    QSignalSpy changed(m_directory.get(), &ContactDirectory::indexChanged);
    m_directory->configure({ mine }, u"DE"_s);
    QVERIFY(changed.wait(deadline));
    // With region DE the card's 030 1234567 loses its leading 0 and gains 49, which gives
    // +49301234567.
    QCOMPARE(m_directory->nameFor(u"+49301234567"_s), u"Ann"_s);
    // The default folders do not exist in this home and are not listed, so only the user's folder
    // remains.
    QCOMPARE(m_directory->index()->folders().size(), 1);
    QVERIFY(m_directory->index()->folders().first().userAdded);

    m_directory->configure({}, u"DE"_s);
    // wait() needs a further signal after the earlier one, so each configure() here is matched by
    // one wait().
    QVERIFY(changed.wait(deadline));
    QCOMPARE(m_directory->nameFor(u"+49301234567"_s), QString());

    // Back to the time zone's region: a German national number is no longer one.
    m_directory->configure({ mine }, QString());
    QVERIFY(changed.wait(deadline));
    QCOMPARE(m_directory->region(), u"US"_s);
    QCOMPARE(m_directory->nameFor(u"+49301234567"_s), QString());
}

void tst_ContactDirectory::cardsWrittenByTheTools()
{
    const QString khard = QStandardPaths::findExecutable(u"khard"_s);
    QVERIFY2(!khard.isEmpty(), "khard is missing: scripts/install-deps.sh installs it");
    QVERIFY2(QFile::exists(u"/usr/lib/python3/dist-packages/vobject/__init__.py"_s),
        "python3-vobject is missing: scripts/install-deps.sh installs it");

    // khard's own address book, one card made from its YAML template.
    const QString book = m_home->path() + u"/khard/book"_s;
    QVERIFY(QDir().mkpath(book));
    const QString config = m_home->path() + u"/khard.conf"_s;
    // With /bin/false as both editors, a khard that tries to open one fails at once instead of
    // hanging. Version 4.0 also covers a format that card() does not write.
    QVERIFY(writeFile(config,
        "[addressbooks]\n[[book]]\npath = " + book.toUtf8()
            + "\n[general]\neditor = /bin/false\nmerge_editor = /bin/false\ndefault_action = list\n"
              "[vcard]\npreferred_version = 4.0\n"));
    const QString yaml = m_home->path() + u"/zoe.yaml"_s;
    QVERIFY(writeFile(yaml,
        u"First name : Zoë\nLast name  : Ångström\nPhone :\n    cell : 030 1234567\n    work : +1 (555) 555-0150\n"_s
            .toUtf8()));
    // Only a null array means failure here; khard may succeed without printing.
    QVERIFY(!run(khard, { u"-c"_s, config, u"new"_s, u"-a"_s, u"book"_s, u"-i"_s, yaml }).isNull());
    QVERIFY(QString::fromUtf8(run(khard, { u"-c"_s, config, u"list"_s })).contains(u"Zoë Ångström"_s));

    // python3-vobject folds a long name at 75 octets.
    const QString longName = u"Maximilian-Alexander von Hohenzollern-Sigmaringen, Ärztekammer Ölberg Überlingen"_s;
    const QString vobjectFolder = m_home->path() + u"/vobject"_s;
    QVERIFY(QDir().mkpath(vobjectFolder));
    // The name travels as an argument, sys.argv[1], so it needs no quoting inside the script.
    const QByteArray serialized = run(u"/usr/bin/python3"_s,
        { u"-c"_s,
            u"import sys, vobject\n"
            "c = vobject.vCard()\n"
            "c.add('fn').value = sys.argv[1]\n"
            "c.add('n').value = vobject.vcard.Name(family='H', given='M')\n"
            "t = c.add('tel'); t.value = '+49 30 7654321'; t.type_param = 'CELL'\n"
            "sys.stdout.write(c.serialize())\n"_s,
            longName });
    // A line break followed by a space is a folded line. Without one, the name check below would
    // pass without testing that folded lines are joined. A failed run gives a null array and stops
    // here too.
    QVERIFY(serialized.contains("\r\n "));
    QVERIFY(writeFile(vobjectFolder + u"/long.vcf"_s, serialized));

    QSignalSpy changed(m_directory.get(), &ContactDirectory::indexChanged);
    // The first folder is the parent of khard's book, so its card must be found one level down.
    m_directory->configure({ m_home->path() + u"/khard"_s, vobjectFolder }, u"DE"_s);
    QVERIFY(changed.wait(deadline));
    QCOMPARE(m_directory->nameFor(u"+49301234567"_s), u"Zoë Ångström"_s);
    QCOMPARE(m_directory->nameFor(u"+15555550150"_s), u"Zoë Ångström"_s);
    // The card has +49 30 7654321 and the caller is in national form; with region DE both become
    // 49307654321.
    QCOMPARE(m_directory->nameFor(u"030 7654321"_s), longName);
}

void tst_ContactDirectory::destroyedWhileReading()
{
    // 2000 files make the read long enough to be under way when the directory is destroyed. Adding
    // 1000 keeps the numbers at one length, +15555551000 to +15555552999.
    for (int i = 0; i < 2000; ++i)
        QVERIFY(writeFile(data() + u"/contacts/%1.vcf"_s.arg(i), card(u"C%1"_s.arg(i), u"+1555555%1"_s.arg(1000 + i))));
    m_directory->configure({}, QString());
    QVERIFY(m_directory->isReading());
    // Nothing is compared afterwards: the test passes when the destructor returns without a crash
    // or a hang while the read is under way.
    m_directory.reset();
}

// A QCoreApplication is enough: the tests need an event loop but no display.
QTEST_GUILESS_MAIN(tst_ContactDirectory)
#include "tst_ContactDirectory.moc"
