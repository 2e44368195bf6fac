// SPDX-License-Identifier: MIT
// The tray as a StatusNotifierItem host sees it (xfce4-panel, KDE, GNOME's
// AppIndicator extension): on a session bus of the test's own, a stand-in
// StatusNotifierWatcher (python3-dbusmock) takes the monitor's item, whose
// Title is what the host lists it by.
#include "MainInterface.h"
#include "TestSupport.h"
#include "TrayIcon.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTest>

#include <vector>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

bool xvfbMissing = false;

const QString watcherService = u"org.kde.StatusNotifierWatcher"_s;
const QString watcherPath = u"/StatusNotifierWatcher"_s;
const QString mockInterface = u"org.freedesktop.DBus.Mock"_s;
const QString systemPython = u"/usr/bin/python3"_s;

// A connection of the test's own, apart from the one Qt's tray uses.
QDBusConnection mockConnection()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"tst_TrayStatusNotifier"_s);
}

QDBusMessage mockCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(watcherService, watcherPath, mockInterface, method);
    call.setArguments(arguments);
    return mockConnection().call(call, QDBus::Block, 30000);
}

} // namespace

class tst_TrayStatusNotifier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void itemIsTitledWithTheApplicationsName();

private:
    QProcess m_watcher;
};

void tst_TrayStatusNotifier::initTestCase()
{
    if (xvfbMissing)
        QSKIP("xvfb-run is not installed");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("dbus-run-session is not installed");
    // Debian's python3-dbusmock belongs to the system's interpreter, which
    // need not be the first python3 on PATH.
    QProcess probe;
    probe.start(systemPython, { u"-c"_s, u"import dbusmock"_s });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        QSKIP("python3-dbusmock is not installed");
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);

    // The watcher, and a host registered with it: Qt then shows its icons
    // as StatusNotifierItems.
    m_watcher.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_watcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_watcher.start(systemPython, { u"-m"_s, u"dbusmock"_s, watcherService, watcherPath, watcherService });
    QVERIFY(m_watcher.waitForStarted(10000));
    QDBusConnection bus = QDBusConnection::sessionBus();
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(watcherService), 30000);
    // Plain calls, never an interface object: one would cache the watcher's
    // introspection before its properties exist, and Qt's tray would read that.
    const auto add = [](const QString &method, const QVariantList &arguments) {
        return mockCall(method, arguments).type() == QDBusMessage::ReplyMessage;
    };
    QVERIFY(add(u"AddMethod"_s, { watcherService, u"RegisterStatusNotifierItem"_s, u"s"_s, QString(), QString() }));
    QVERIFY(add(u"AddMethod"_s, { watcherService, u"RegisterStatusNotifierHost"_s, u"s"_s, QString(), QString() }));
    QVERIFY(add(u"AddProperty"_s,
        { watcherService, u"IsStatusNotifierHostRegistered"_s, QVariant::fromValue(QDBusVariant(true)) }));
    QVERIFY(add(u"AddProperty"_s, { watcherService, u"ProtocolVersion"_s, QVariant::fromValue(QDBusVariant(0)) }));
    QVERIFY(add(u"AddProperty"_s,
        { watcherService, u"RegisteredStatusNotifierItems"_s, QVariant::fromValue(QDBusVariant(QStringList {})) }));
}

void tst_TrayStatusNotifier::cleanupTestCase()
{
    if (m_watcher.state() != QProcess::NotRunning) {
        m_watcher.terminate();
        m_watcher.waitForFinished(10000);
    }
}

void tst_TrayStatusNotifier::itemIsTitledWithTheApplicationsName()
{
    // As main() names the application.
    MainInterface::nameApplication();
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    TrayIcon tray(makeSystemTrayBackend(), nullptr);

    // The item registers with the watcher under a bus name of its own.
    QString item;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const QDBusMessage reply = mockCall(u"GetMethodCalls"_s, { u"RegisterStatusNotifierItem"_s });
            const QDBusArgument calls = reply.arguments().value(0).value<QDBusArgument>();
            if (reply.type() != QDBusMessage::ReplyMessage)
                return false;
            calls.beginArray();
            while (!calls.atEnd()) {
                quint64 stamp = 0;
                QVariantList arguments;
                calls.beginStructure();
                calls >> stamp >> arguments;
                calls.endStructure();
                QVariant first = arguments.value(0);
                if (first.canConvert<QDBusVariant>())
                    first = first.value<QDBusVariant>().variant();
                item = first.toString();
            }
            calls.endArray();
            return !item.isEmpty();
        }(),
        30000);
    // An item's name, or a unique name with the object at /StatusNotifierItem.
    const QString service = item.section(u'/', 0, 0);
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, u"/StatusNotifierItem"_s, u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
    get << u"org.kde.StatusNotifierItem"_s << u"Title"_s;
    // The item lives in this process: its answer needs our event loop.
    QDBusPendingCall pending = mockConnection().asyncCall(get);
    QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), 30000);
    const QDBusReply<QDBusVariant> title = pending.reply();
    QVERIFY2(title.isValid(), qPrintable(title.error().message()));
    QCOMPARE(title.value().variant().toString(), u"Corvane Skype Monitor"_s);
}

int main(int argc, char **argv)
{
    // A session bus of its own (dbus-run-session), then a private X server.
    static const char underSession[] = "CORVANE_TEST_UNDER_SESSION";
    if (!qEnvironmentVariableIsSet(underSession)) {
        const QString runSession = QStandardPaths::findExecutable(u"dbus-run-session"_s);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        if (!runSession.isEmpty()) {
            qputenv(underSession, "1");
            std::vector<QByteArray> arguments { QFile::encodeName(runSession), "--" };
            for (int i = 0; i < argc; ++i)
                arguments.emplace_back(argv[i]);
            std::vector<char *> pointers;
            for (QByteArray &argument : arguments)
                pointers.push_back(argument.data());
            pointers.push_back(nullptr);
            ::execv(pointers.front(), pointers.data());
            std::perror("dbus-run-session");
            return 1;
        }
    }
    xvfbMissing = !TestSupport::runUnderXvfb(argc, argv, "-screen 0 1024x600x24");
    QApplication app(argc, argv);
    tst_TrayStatusNotifier test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TrayStatusNotifier.moc"
