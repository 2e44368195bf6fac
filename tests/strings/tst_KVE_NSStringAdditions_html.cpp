// SPDX-License-Identifier: MIT
// The HTML import, in a program with a QCoreApplication only: it must not
// need a GUI.
#include "KVE_NSStringAdditions.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

using OptionalString = std::optional<QString>;
// The declaration lets test data columns hold this type.
Q_DECLARE_METATYPE(OptionalString)

class tst_KVE_NSStringAdditions_html : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void plainText_data();
    void plainText();
    void receiverKept_data();
    void receiverKept();
    void deepNesting();
    void missingReceiver();
};

void tst_KVE_NSStringAdditions_html::initTestCase()
{
    // If the program were started with a GUI application, the rows would pass without showing that
    // the import works without one.
    QVERIFY(!qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
}

// Rows whose receiver both imports read the same way.
void tst_KVE_NSStringAdditions_html::plainText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    QTest::newRow("tags dropped") << u"<b>bold</b> <i>text</i>"_s << u"bold text"_s;
    // The references are a decimal one (233 is E9), a hexadecimal one and named ones.
    QTest::newRow("entities") << u"&lt;&amp;&gt; &#233;&#x20AC;&eacute;"_s << u"<&> \u00E9\u20AC\u00E9"_s;
    QTest::newRow("paragraphs and breaks") << u"<p>a</p><p>b<br>c</p>"_s << u"a\nb\nc"_s;
    QTest::newRow("script dropped") << u"<script>alert(1)</script>z"_s << u"z"_s;
    QTest::newRow("image dropped") << u"x<img src=\"a.png\">y"_s << u"xy"_s;
    QTest::newRow("stylesheet and image load nothing")
        << u"<html><head><link rel=\"stylesheet\" href=\"file:///etc/hostname\"></head>"
           "<body><p>t</p><img src=\"file:///etc/hostname\"></body></html>"_s
        << u"t"_s;

    // Monospaced elements crashed without a QGuiApplication.
    QTest::newRow("pre") << u"<pre>x</pre>"_s << u"x"_s;
    QTest::newRow("code") << u"a <code>b</code>"_s << u"a b"_s;
    QTest::newRow("tt") << u"<tt>t</tt>"_s << u"t"_s;

    // Table cells came with the document's frame marks U+FDD0 and U+FDD1.
    QTest::newRow("table cells on lines")
        << u"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>d"_s << u"a\nb\nc\nd"_s;
    // A cell outside a table still counts as one, and its text is kept.
    QTest::newRow("lone cell") << u"<td>x</td>"_s << u"x"_s;

    // References HTML maps to U+FFFD gave U+0000 or lone surrogates.
    QTest::newRow("reference to 0") << u"a&#0;b"_s << u"a\uFFFDb"_s;
    QTest::newRow("reference to a surrogate") << u"a&#xD800;b&#xdfff;"_s << u"a\uFFFDb\uFFFD"_s;
    // The second number has 20 digits and is beyond 64 bits, so reading it must not wrap round to
    // a valid character.
    QTest::newRow("reference beyond Unicode") << u"a&#x110000;b&#99999999999999999999;"_s << u"a\uFFFDb\uFFFD"_s;
    // 128512 is 0x1F600 in decimal. The second reference also shows that the semicolon may be left
    // out.
    QTest::newRow("reference outside the BMP") << u"&#x1F600;&#128512"_s << u"\U0001F600\U0001F600"_s;
    // Numbers from 0x80 to 0x9F are read as Windows-1252: 150 is 0x96, the en dash. 0x81 has no
    // character there and stays U+0081.
    QTest::newRow("reference in Windows-1252") << u"&#150;&#x80;&#x81;"_s << u"\u2013\u20AC\u0081"_s;
    // Without the x only decimal digits count, so "&#a" has none and stays text.
    QTest::newRow("reference without digits") << u"&#; &#x; &#a"_s << u"&#; &#x; &#a"_s;
    QTest::newRow("literal NUL") << (u"a"_s + QChar(0) + u"b"_s) << u"ab"_s;

    QTest::newRow("legacy name without ;") << u"&copy 2020 &amp x"_s << u"\u00A9 2020 & x"_s;
    // No name "notit" exists, so the longest known start, "not", is taken and "it;" stays as text.
    QTest::newRow("longest name wins") << u"&notin; &notit;"_s << u"\u2209 \u00ACit;"_s;
    // One name may stand for two code points, here a sign and a combining stroke.
    QTest::newRow("two characters") << u"&NotEqualTilde;"_s << u"\u2242\u0338"_s;
    QTest::newRow("unknown name") << u"&bogus; &"_s << u"&bogus; &"_s;

    QTest::newRow("blanks collapse") << u"  a \t\n b  "_s << u"a b"_s;
    // The line break right after the start tag is dropped, CRLF becomes LF, and the end of the
    // block puts "w" on a new line.
    QTest::newRow("pre keeps blanks") << u"<pre>\nx  y\r\n z</pre>w"_s << u"x  y\n z\nw"_s;
    QTest::newRow("nbsp kept") << u"a&nbsp;&nbsp;b"_s << u"a\u00A0\u00A0b"_s;
    QTest::newRow("empty blocks add no lines") << u"<div><div>a</div></div><p></p><p>b</p>"_s << u"a\nb"_s;
    // The end tag </br> counts as a line break of its own.
    QTest::newRow("each br a line") << u"a<br><br>b<br/>c</br>d"_s << u"a\n\nb\nc\nd"_s;
    QTest::newRow("lists") << u"<ul><li>one<li>two</ul>after"_s << u"one\ntwo\nafter"_s;
    QTest::newRow("title and style left out") << u"<title>T</title><style>p{}</style>body"_s << u"body"_s;

    // Text the old import lost.
    QTest::newRow("less-than as text") << u"a < b, 1<2"_s << u"a < b, 1<2"_s;
    QTest::newRow("> inside a quoted value") << u"<a href='x>y' title=\"<b>\">l</a>"_s << u"l"_s;

    // "<!-->" and "<!--->" are complete, empty comments, and "--!>" also closes one.
    QTest::newRow("comments") << u"a<!-- <b>x</b> -->b<!-->c<!--->d<!-- --!>e"_s << u"abcde"_s;
    QTest::newRow("doctype and processing instruction") << u"<!DOCTYPE html><?xml x?>t"_s << u"t"_s;
    // Only the script's own end tag ends it, in any case and with a blank before ">". The </p>
    // inside is script text.
    QTest::newRow("end tag in another case") << u"<SCRIPT>x</p></ScRiPt >y"_s << u"y"_s;
    QTest::newRow("script never closed") << u"a<script>b"_s << u"a"_s;
    QTest::newRow("comment never closed") << u"a<!-- b"_s << u"a"_s;
    // The quote is still open, so the ">" belongs to the value and the tag swallows the rest.
    QTest::newRow("tag never closed") << u"a<b title=\"x>"_s << u"a"_s;
    // Tags are text in here, but character references are still decoded.
    QTest::newRow("textarea is text") << u"<textarea><b>&lt;</b></textarea>"_s << u"<b><</b>"_s;
    // Here the references stay as written too, and the element starts a line of its own.
    QTest::newRow("plaintext to the end") << u"a<plaintext><b>&lt;"_s << u"a\n<b>&lt;"_s;
    QTest::newRow("empty end tag ignored") << u"a</>b"_s << u"ab"_s;
}

void tst_KVE_NSStringAdditions_html::plainText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    const QString flat = S::flattenHTML(html);
    QCOMPARE(flat, text);
    QVERIFY(!flat.isNull());
    // Both imports must agree on these rows. Receivers on which they differ belong in
    // receiverKept_data().
    QCOMPARE(S::convertHTMLEntities(html), OptionalString(text));
}

// Rows where the receiver comes back unchanged from one import or both.
void tst_KVE_NSStringAdditions_html::receiverKept_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("flat");
    QTest::addColumn<OptionalString>("converted");

    QTest::newRow("short, Mac Roman") << u"<b>"_s << u""_s << OptionalString(u""_s);
    // Only flattenHTML goes through Mac OS Roman; the other import reads UTF-8.
    QTest::newRow("short, not Mac Roman") << u"\u20AD<a"_s << u"\u20AD<a"_s << OptionalString(u"\u20AD"_s);
    // flattenHTML() gives the receiver back with its tags, while convertHTMLEntities() reports no
    // value.
    QTest::newRow("lone surrogate") << (u"<b>x</b>"_s + QChar(0xDC00)) << (u"<b>x</b>"_s + QChar(0xDC00))
                                    << OptionalString();
    QTest::newRow("empty") << u""_s << u""_s << OptionalString(u""_s);
}

void tst_KVE_NSStringAdditions_html::receiverKept()
{
    QFETCH(QString, html);
    QFETCH(QString, flat);
    QFETCH(OptionalString, converted);
    QCOMPARE(S::flattenHTML(html), flat);
    QCOMPARE(S::convertHTMLEntities(html), converted);
}

// Hostile nesting must neither exhaust the stack nor lose the text; its time
// is measured in bench_strings_html.
void tst_KVE_NSStringAdditions_html::deepNesting()
{
    // There are two elements per level, so 200000 are open at the "x". An import that recursed
    // once per element would need as many stack frames.
    const int depth = 100000;
    const QString html = u"<div><b>"_s.repeated(depth) + u"x"_s + u"</b></div>"_s.repeated(depth) + u"y"_s;
    QCOMPARE(S::flattenHTML(html), u"x\ny"_s);
}

void tst_KVE_NSStringAdditions_html::missingReceiver()
{
    QVERIFY(S::flattenHTML(QString()).isNull());
    // No value here, while an empty receiver gives an empty string.
    QCOMPARE(S::convertHTMLEntities(QString()), std::nullopt);
}

// The guiless variant creates only a QCoreApplication, which initTestCase() checks.
QTEST_GUILESS_MAIN(tst_KVE_NSStringAdditions_html)
#include "tst_KVE_NSStringAdditions_html.moc"
