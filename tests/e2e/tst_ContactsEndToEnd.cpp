// SPDX-License-Identifier: MIT
// Caller names from the user's address book, through the real chain: a
// CardDAV server (Radicale, on 127.0.0.1 at a free port, no authentication,
// its storage in the test's home), vdirsyncer syncing it into a folder,
// khard adding a contact to that folder, and a SIP call between two real
// baresip processes followed by the real monitor, with corvane-stub as
// osascript. The caller's service gives no name: the address book does.
// Editing the card on the server and syncing again renames the next call;
// a card deleted while the monitor runs names nobody.
#include "Baresip.h"
#include "E2eSupport.h"
#include "MonitorSandbox.h"
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <memory>

using namespace Qt::StringLiterals;
using BaresipSupport::Baresip;
using E2eSupport::deadline;
using E2eSupport::StubEntry;

namespace {

const QString number = u"+15555550150"_s;
const QString python = u"/usr/bin/python3"_s;
const QString radicaleModule = u"/usr/lib/python3/dist-packages/radicale/__main__.py"_s;
const QByteArray credentials = "test:unused";

QString detectedLine(const QString &name)
{
    return u"SIP detected incoming call from \""_s + number + u"\" (\""_s + name + u"\")."_s;
}

struct Run
{
    int exitCode = -1;
    QByteArray output;
};

} // namespace

class tst_ContactsEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void callerNamedFromTheAddressBook();

private:
    // A tool of the chain run to its end in the home, standard input given,
    // its output and standard error together.
    Run run(const QString &program, const QStringList &arguments, const QByteArray &input = {});
    bool startRadicale();
    // One request to Radicale as the user "test"; the reply's status and body.
    std::pair<int, QByteArray> request(
        const QByteArray &verb, const QString &path, const QByteArray &body = {}, const QByteArray &contentType = {});
    bool sync();
    // A call from the number, without a display name, answered and ended.
    bool call();
    bool waitForEntries(int count);
    QString home(const QString &name) const { return m_sandbox.homeFile(name); }

    MonitorSandbox m_sandbox;
    E2eSupport::Monitor m_monitor;
    QProcess m_radicale;
    QNetworkAccessManager m_network;
    QProcessEnvironment m_tools;
    std::unique_ptr<Baresip> m_user;
    quint16 m_userPort = 0, m_callerPort = 0, m_ctrlPort = 0, m_consPort = 0, m_radicalePort = 0;
};

void tst_ContactsEndToEnd::initTestCase()
{
    for (const char *name : { "CORVANE_SKYPE_MONITOR", "CORVANE_STUB" })
        QVERIFY2(!qEnvironmentVariableIsEmpty(name), name);
    QVERIFY2(!QStandardPaths::findExecutable(u"baresip"_s).isEmpty(),
        "baresip is missing: scripts/install-deps.sh installs baresip-core");
    QVERIFY2(QFile::exists(radicaleModule), "Radicale is missing: scripts/install-deps.sh installs python3-radicale");
    for (const char *tool : { "vdirsyncer", "khard" }) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromUtf8(tool)).isEmpty(),
            qPrintable(u"%1 is missing: scripts/install-deps.sh installs it"_s.arg(QString::fromUtf8(tool))));
    }
    QVERIFY(m_sandbox.start(qEnvironmentVariable("CORVANE_STUB")));
    QVERIFY(m_sandbox.newHome());
    QSet<quint16> taken;
    m_userPort = BaresipSupport::freePorts(taken, 2);
    m_callerPort = BaresipSupport::freePorts(taken, 2);
    m_ctrlPort = BaresipSupport::freePorts(taken);
    m_consPort = BaresipSupport::freePorts(taken);
    m_radicalePort = BaresipSupport::freePorts(taken);
    QCOMPARE(taken.size(), 7);

    // The tools talk to Radicale on loopback, never through a proxy.
    m_tools = m_sandbox.environment();
    for (const QString &name : { u"http_proxy"_s, u"https_proxy"_s, u"HTTP_PROXY"_s, u"HTTPS_PROXY"_s, u"all_proxy"_s })
        m_tools.remove(name);
    m_tools.insert(u"no_proxy"_s, u"127.0.0.1"_s);
    PrivateBus::endWithTest(m_radicale);
}

void tst_ContactsEndToEnd::cleanup()
{
    m_monitor.kill();
    m_user.reset();
    E2eSupport::killAndWait(m_radicale);
}

Run tst_ContactsEndToEnd::run(const QString &program, const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    PrivateBus::endWithTest(process);
    process.setProcessEnvironment(m_tools);
    process.setWorkingDirectory(m_sandbox.home());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    if (!process.waitForStarted(deadline))
        return result;
    process.write(input);
    process.closeWriteChannel();
    if (process.waitForFinished(deadline) && process.exitStatus() == QProcess::NormalExit)
        result.exitCode = process.exitCode();
    result.output = process.readAll();
    if (result.exitCode != 0)
        qWarning("%s %s: %s", qPrintable(program), qPrintable(arguments.join(u' ')), result.output.constData());
    return result;
}

bool tst_ContactsEndToEnd::startRadicale()
{
    const QString config = u"[server]\nhosts = 127.0.0.1:%1\n[auth]\ntype = none\n[rights]\ntype = authenticated\n"
                           u"[storage]\nfilesystem_folder = %2\n[logging]\nlevel = warning\n"_s.arg(m_radicalePort)
                               .arg(home(u"radicale"_s));
    // Its own configuration only, not the system's.
    const QString file = m_sandbox.writeHomeFile(u"radicale.conf"_s, config.toUtf8());
    m_radicale.setProcessEnvironment(m_tools);
    m_radicale.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_radicale.start(python, { u"-m"_s, u"radicale"_s, u"--config"_s, file });
    if (!m_radicale.waitForStarted(deadline))
        return false;
    return QTest::qWaitFor(
        [&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_radicalePort);
            return socket.waitForConnected(200);
        },
        deadline);
}

std::pair<int, QByteArray> tst_ContactsEndToEnd::request(
    const QByteArray &verb, const QString &path, const QByteArray &body, const QByteArray &contentType)
{
    QNetworkRequest request(QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_radicalePort).arg(path)));
    request.setRawHeader("Authorization", "Basic " + credentials.toBase64());
    if (!contentType.isEmpty())
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb, body));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, deadline))
        return { 0, {} };
    return { reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll() };
}

bool tst_ContactsEndToEnd::sync()
{
    return run(u"vdirsyncer"_s, { u"-c"_s, home(u"vdirsyncer.conf"_s), u"sync"_s }).exitCode == 0;
}

bool tst_ContactsEndToEnd::call()
{
    const QString detected = u"SIP detected incoming call from \""_s + number;
    const int before = int(m_monitor.log().count(detected));
    const QString folder = home(u"caller"_s);
    Baresip caller(folder, BaresipSupport::config(m_callerPort, folder),
        u"<sip:"_s + number + u"@127.0.0.1:"_s + QString::number(m_callerPort) + u">;regint=0\n"_s);
    if (!caller.start(m_sandbox.environment(),
            { u"-e"_s, u"/dial sip:me@127.0.0.1:"_s + QString::number(m_userPort), u"-t"_s, u"3"_s })) {
        qWarning("the caller's baresip did not start: %s", caller.output().constData());
        return false;
    }
    if (!m_monitor.waitForLog(detected, before + 1)) {
        qWarning("no call detected; the monitor logged:\n%s\nthe caller's baresip:\n%s", qPrintable(m_monitor.log()),
            caller.output().constData());
        return false;
    }
    QUdpSocket console;
    return console.writeDatagram("a", QHostAddress::LocalHost, m_consPort) == 1 && caller.waitForExit();
}

bool tst_ContactsEndToEnd::waitForEntries(int count)
{
    return QTest::qWaitFor(
        [&] {
            const QList<StubEntry> found = E2eSupport::stubEntries(m_sandbox.environment());
            return found.size() == count && !found.last().end.isEmpty();
        },
        deadline);
}

void tst_ContactsEndToEnd::callerNamedFromTheAddressBook()
{
    // The server, with an address book made by the test.
    QVERIFY(startRadicale());
    const QByteArray mkcol = "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                             "<mkcol xmlns=\"DAV:\" xmlns:CR=\"urn:ietf:params:xml:ns:carddav\"><set><prop>"
                             "<resourcetype><collection/><CR:addressbook/></resourcetype>"
                             "<displayname>Book</displayname></prop></set></mkcol>";
    QCOMPARE(request("MKCOL", u"/test/book/"_s, mkcol, "application/xml").first, 201);

    // vdirsyncer: the server's address books into a folder, each in a
    // subfolder; discover asks whether to make the local one.
    const QString folder = home(u"dav"_s);
    const QString vdirsyncer
        = u"[general]\nstatus_path = \"%1/\"\n\n"
          u"[pair contacts]\na = \"local\"\nb = \"server\"\ncollections = [\"from a\", \"from b\"]\n\n"
          u"[storage local]\ntype = \"filesystem\"\npath = \"%2/\"\nfileext = \".vcf\"\n\n"
          u"[storage server]\ntype = \"carddav\"\nurl = \"http://127.0.0.1:%3/\"\n"
          u"username = \"test\"\npassword = \"unused\"\n"_s.arg(home(u"vdirsyncer-status"_s))
              .arg(folder)
              .arg(m_radicalePort);
    QVERIFY(!m_sandbox.writeHomeFile(u"vdirsyncer.conf"_s, vdirsyncer.toUtf8()).isEmpty());
    const Run discover = run(u"vdirsyncer"_s, { u"-c"_s, home(u"vdirsyncer.conf"_s), u"discover"_s }, "y\ny\ny\n");
    QCOMPARE(discover.exitCode, 0);
    QVERIFY2(QDir(folder + u"/book"_s).exists(), discover.output.constData());

    // khard adds the contact to the synced folder; the sync takes it up.
    const QString khard = u"[addressbooks]\n[[book]]\npath = %1/book\n[general]\neditor = /bin/false\n"
                          u"merge_editor = /bin/false\ndefault_action = list\n"_s.arg(folder);
    const QString khardConfig = m_sandbox.writeHomeFile(u"khard.conf"_s, khard.toUtf8());
    const QString yaml = m_sandbox.writeHomeFile(
        u"mia.yaml"_s, "First name : Mia\nLast name : Park\nPhone :\n    cell : +1 555-555-0150\n");
    QCOMPARE(run(u"khard"_s, { u"-c"_s, khardConfig, u"new"_s, u"-a"_s, u"book"_s, u"-i"_s, yaml }).exitCode, 0);
    const Run listed = run(u"khard"_s, { u"-c"_s, khardConfig, u"list"_s });
    QVERIFY2(
        listed.output.contains("Mia Park") && listed.output.contains("+1 555-555-0150"), listed.output.constData());
    QVERIFY(sync());
    const QStringList cards = QDir(folder + u"/book"_s).entryList({ u"*.vcf"_s }, QDir::Files);
    QCOMPARE(cards.size(), 1);
    const QString onServer = u"/test/book/"_s + cards.first();
    const auto [status, card] = request("GET", onServer);
    QCOMPARE(status, 200);
    QVERIFY2(card.contains("FN:Mia Park\r\n"), card.constData());

    // The monitor reads the folder; the call comes with no name.
    const QString userFolder = home(u"user"_s);
    m_user = std::make_unique<Baresip>(userFolder,
        BaresipSupport::config(m_userPort, userFolder,
            u"module cons.so\ncons_listen 127.0.0.1:%1\nmodule_app ctrl_tcp.so\nctrl_tcp_listen 127.0.0.1:%2\n"_s
                .arg(m_consPort)
                .arg(m_ctrlPort)),
        u"<sip:me@127.0.0.1:%1>;regint=0\n"_s.arg(m_userPort));
    QVERIFY(m_user->start(m_sandbox.environment()));
    QVariantMap settings = E2eSupport::onlySource(u"sipEnabled"_s);
    settings.insert(u"sipAddress"_s, QString(u"127.0.0.1:"_s + QString::number(m_ctrlPort)));
    settings.insert(u"contactFolders"_s, QVariantList { folder });
    QVERIFY(m_sandbox.writeSettings(settings));
    QVERIFY(m_monitor.start(m_sandbox.environment()));
    QVERIFY(m_monitor.waitForLog(u"Contacts: 1 with a number in 1 folder(s); 1 file(s) read"_s));
    QVERIFY(m_monitor.waitForLog(u"Connected to the SIP softphone"_s));
    QVERIFY(call());
    QVERIFY(m_monitor.waitForLog(detectedLine(u"Mia Park"_s)));
    QVERIFY(waitForEntries(1));
    QCOMPARE(E2eSupport::stubEntries(m_sandbox.environment()).last().number, number);
    QCOMPARE(E2eSupport::stubEntries(m_sandbox.environment()).last().name, u"Mia Park"_s);

    // The card edited on the server and synced again: the file that changed
    // is read again (one file), and the next call has the new name.
    QByteArray edited = card;
    edited.replace("FN:Mia Park\r\n", "FN:Mia Park-Lee\r\n");
    const int put = request("PUT", onServer, edited, "text/vcard").first;
    QVERIFY2(put == 201 || put == 204, qPrintable(QString::number(put)));
    const qsizetype reads = m_monitor.log().count(u"; 1 file(s) read"_s);
    QVERIFY(sync());
    QVERIFY(m_monitor.waitForLog(u"; 1 file(s) read"_s, int(reads) + 1));
    QVERIFY(call());
    QVERIFY(m_monitor.waitForLog(detectedLine(u"Mia Park-Lee"_s)));
    QVERIFY(waitForEntries(2));
    QCOMPARE(E2eSupport::stubEntries(m_sandbox.environment()).last().name, u"Mia Park-Lee"_s);

    // Deleted while the monitor runs: nobody names the caller.
    QVERIFY(QFile::remove(folder + u"/book/"_s + cards.first()));
    QVERIFY(m_monitor.waitForLog(u"Contacts: 0 with a number"_s));
    QVERIFY(call());
    QVERIFY(m_monitor.waitForLog(detectedLine(u"Unknown"_s)));
    QVERIFY(waitForEntries(3));
    QCOMPARE(E2eSupport::stubEntries(m_sandbox.environment()).last().name, u"Unknown"_s);
    QCOMPARE(m_monitor.quit(), 0);
}

QTEST_GUILESS_MAIN(tst_ContactsEndToEnd)
#include "tst_ContactsEndToEnd.moc"
