// SPDX-License-Identifier: MIT
// Calling back: the URI built from a call's number, and the desktop's
// handlers as xdg-mime tells of them (from the test's own XDG folders).
#include "CallBack.h"

#include "TestSupport.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using TestSupport::EnvGuard;

// Turns caller numbers into tel: or sip: URIs and checks which come out invalid, then follows the
// desktop's answer about who opens those schemes. uri() runs once for each row of uri_data() and
// needs nothing from the desktop. The handler test counts change signals across two rounds of
// refresh(), with a tel handler installed in between, so it needs xdg-mime and a running event
// loop.
class tst_CallBack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uri_data();
    void uri();
    void handlersFromXdgMime();
};

void tst_CallBack::uri_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("uri"); // empty: none
    QTest::newRow("E.164") << u"+15555550100"_s << u"tel:+15555550100"_s;
    QTest::newRow("separators dropped") << u"+1 (555) 555-0100"_s << u"tel:+15555550100"_s;
    // A bare hash would begin a URI's fragment and cut the number short, so it has to come out as
    // %23; the star may stay as it is.
    QTest::newRow("star and hash, hash encoded") << u"*31#5550100"_s << u"tel:*31%235550100"_s;
    QTest::newRow("local digits") << u"5550100"_s << u"tel:5550100"_s;
    QTest::newRow("SIP address as the source gives it") << u"alice@127.0.0.1:5080"_s << u"sip:alice@127.0.0.1:5080"_s;
    // The host loses its capitals and the user part keeps them, since SIP users are case-sensitive
    // and host names are not.
    QTest::newRow("SIP URI") << u"sip:Bob.Smith@Example.org"_s << u"sip:Bob.Smith@example.org"_s;
    QTest::newRow("IPv6 host") << u"carol@[::1]:5060"_s << u"sip:carol@[::1]:5060"_s;
    // The at sign decides, not the leading plus: this is a SIP user, not a phone number.
    QTest::newRow("user with a plus") << u"+1555@pbx.example.org"_s << u"sip:+1555@pbx.example.org"_s;
    QTest::newRow("the placeholder") << u"Unknown"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("a name") << u"Ann Lee"_s << QString();
    QTest::newRow("a plus alone") << u"+"_s << QString();
    QTest::newRow("plus inside") << u"1+2"_s << QString();
    QTest::newRow("letters in a number") << u"+1555CALLNOW"_s << QString();
    QTest::newRow("parameters") << u"alice@example.org;transport=tcp"_s << QString();
    QTest::newRow("headers") << u"alice@example.org?subject=x"_s << QString();
    QTest::newRow("two at signs") << u"a@b@example.org"_s << QString();
    QTest::newRow("no user") << u"@example.org"_s << QString();
    QTest::newRow("space in the user") << u"al ice@example.org"_s << QString();
    QTest::newRow("quote in the user") << u"al\"ice@example.org"_s << QString();
    QTest::newRow("non-ASCII host") << u"alice@exämple.org"_s << QString();
    // 99999 is above 65535, the highest port there is.
    QTest::newRow("bad port") << u"alice@example.org:99999"_s << QString();
    QTest::newRow("empty port") << u"alice@example.org:"_s << QString();
    QTest::newRow("host label with a dash at its end") << u"alice@example-.org"_s << QString();
    QTest::newRow("script text") << u"\"; do shell script \"id"_s << QString();
    QTest::newRow("another scheme") << u"javascript:alert(1)"_s << QString();
}

void tst_CallBack::uri()
{
    QFETCH(QString, number);
    QFETCH(QString, uri);
    const QUrl url = CallBack::uri(number);
    if (uri.isEmpty()) {
        QVERIFY2(!url.isValid(), qPrintable(url.toString()));
        return;
    }
    QVERIFY(url.isValid());
    QCOMPARE(url.toString(QUrl::FullyEncoded), uri);
}

void tst_CallBack::handlersFromXdgMime()
{
    QVERIFY2(!QStandardPaths::findExecutable(u"xdg-mime"_s).isEmpty(),
        "xdg-mime is missing: scripts/install-deps.sh installs xdg-utils");
    // xdg-mime's own reading of the folders, whatever desktop runs the tests.
    EnvGuard desktop("XDG_CURRENT_DESKTOP", QByteArray());
    EnvGuard session("DESKTOP_SESSION", QByteArray());
    CallBackHandlers handlers;
    QSignalSpy changed(&handlers, &CallBackHandlers::changed);
    handlers.refresh();
    // Two signals come even though no handler exists. Waiting for both makes the refusals below
    // real answers and not just the state before anything was asked.
    QVERIFY(QTest::qWaitFor([&] { return changed.size() == 2; }, 30'000));
    QVERIFY(!handlers.hasHandler(u"tel"_s));
    QVERIFY(!handlers.callBackUri(u"+15555550100"_s).isValid());

    QVERIFY(TestSupport::installSchemeHandler(u"tel"_s));
    handlers.refresh();
    // Asked once per scheme however often refresh() comes meanwhile.
    handlers.refresh();
    QVERIFY(QTest::qWaitFor([&] { return changed.size() == 4; }, 30'000));
    // One turn of the event loop delivers a signal that is already queued, so a fifth would show
    // up in the count.
    QTest::qWait(0);
    QCOMPARE(changed.size(), 4);
    QVERIFY(handlers.hasHandler(u"tel"_s));
    QVERIFY(!handlers.hasHandler(u"sip"_s));
    QCOMPARE(handlers.callBackUri(u"+1 555 555 0100"_s), QUrl(u"tel:+15555550100"_s));
    // A valid SIP address still gives no URI here, because nothing handles sip; the next line
    // fails earlier, as no URI can be built at all.
    QVERIFY(!handlers.callBackUri(u"alice@example.org"_s).isValid());
    QVERIFY(!handlers.callBackUri(u"Unknown"_s).isValid());
    TestSupport::removeSchemeHandlers();
}

QTEST_GUILESS_MAIN(tst_CallBack)
#include "tst_CallBack.moc"
