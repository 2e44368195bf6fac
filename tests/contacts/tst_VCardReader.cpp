// SPDX-License-Identifier: MIT
// The vCard reader on real exports (tests/data/vcard, the names their
// SOURCES rows give) and on the syntax they and the RFCs use.
#include "TestSupport.h"
#include "VCardReader.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each card as "name = number, number / address": what the reader gave.
QStringList cardsOf(std::string_view data, QString *problem = nullptr)
{
    // Filled by the callback while read() runs, so every string must be a copy: nothing in the
    // returned list points into data, which may be a temporary of the caller.
    QStringList cards;
    const VCardReader::Result result = VCardReader::read(data, [&](const VCardReader::Card &card) {
        QStringList numbers;
        for (const std::string &number : card.numbers)
            numbers << QString::fromStdString(number);
        // A card without numbers still gets its " = ", so its text ends in that separator unless
        // an address follows; realExports() filters on this ending.
        QString text = card.name + u" = "_s + numbers.join(u", "_s);
        if (!card.addresses.isEmpty())
            text += u" / "_s + card.addresses.join(u", "_s);
        cards << text;
    });
    // Written even when it is empty, so a caller's old text does not outlive the call.
    if (problem)
        *problem = result.problem;
    // The reader's own count has to agree with the callbacks made. A difference is logged here, as
    // QVERIFY cannot be used in a function that returns a value.
    if (result.cards != cards.size())
        qWarning("cards counted %lld, handed %lld", qlonglong(result.cards), qlonglong(cards.size()));
    return cards;
}

// Wraps property lines in a 3.0 card. Each line passed in must bring its own CRLF, or END:VCARD
// would run on from the last value. Rows about other versions, line ends or a missing VERSION
// spell out the whole card instead.
std::string card(const std::string &lines)
{
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n";
}

} // namespace

// Rows in a _data slot are run one by one by the slot of the same name. Real files and syntax rows
// must leave the problem text empty; the rows of problems() state the text they expect along with
// the cards that survive.
class tst_VCardReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void realExports_data();
    void realExports();
    void syntax_data();
    void syntax();
    void problems_data();
    void problems();
    void longName();
};

void tst_VCardReader::realExports_data()
{
    QTest::addColumn<QString>("file");
    // Only the cards that hold a number or an address.
    QTest::addColumn<QStringList>("cards");

    const QString eleven = QStringList(11, u"Ñ"_s).join(u' ');
    // The two spaces before "=" are meant: the first name ends in a space of its own, which the
    // reader keeps, and the separator adds another.
    QTest::newRow("Android 2.1, quoted-printable names with soft line breaks")
        << u"ezvcard-android-2.1.vcf"_s
        << QStringList { u"Ñ Ñ Ñ Ñ Ñ  = 123456789"_s, eleven + u" = 123456, 234567, 3456789, 45678901"_s };
    QTest::newRow("Evolution 3.0, folded number, quoted parameters")
        << u"ezvcard-evolution-3.0.vcf"_s
        << QStringList { u"Mr. John Richter, James Doe Sr. = 905-666-1234, 905-555-1234"_s };
    QTest::newRow("Gmail, property groups")
        << u"ezvcard-gmail-3.0.vcf"_s << QStringList { u"Greg Dartmouth = 555 555 1111, 555 555 2222"_s };
    QTest::newRow("khard, TEL with VALUE=URI")
        << u"khard-tel-value-uri-3.0.vcf"_s << QStringList { u"bug 195 = 67545678"_s };
    QTest::newRow("khard, four numbers, repeated properties")
        << u"khard-multiple-values-3.0.vcf"_s
        << QStringList { u"Dr. Mark Schröder II = 0161 99999999, 090 11122200, 090 33344400, 090 55566600"_s };
    // No card is expected, yet the file must still read without a problem: a card that has no
    // number is not an error.
    QTest::newRow("4.0 group card without a number") << u"vobject-group-4.0.vcf"_s << QStringList();
}

void tst_VCardReader::realExports()
{
    QFETCH(QString, file);
    QFETCH(QStringList, cards);
    const QByteArray data = TestSupport::readDataFile(u"vcard/"_s + file);
    // Without this check an empty read would pass the group card's row, whose expected list is
    // empty too.
    QVERIFY(!data.isEmpty());
    QString problem;
    QStringList withNumbers;
    for (const QString &card : cardsOf(data.toStdString(), &problem)) {
        if (!card.endsWith(u" = "_s))
            withNumbers << card;
    }
    QCOMPARE(withNumbers, cards);
    QCOMPARE(problem, QString());
}

void tst_VCardReader::syntax_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("cards");

    const auto row = [](const char *name, const std::string &data, const QStringList &cards) {
        QTest::newRow(name) << QByteArray::fromStdString(data) << cards;
    };
    // Unfolding takes away the line break and one white-space character. The name's second space
    // stays and gives "Ann Lee", while the number has only the one to lose, so 555 and 555 close
    // up.
    row("folded with CRLF and a space", card("FN:Ann\r\n  Lee\r\nTEL:+1 555\r\n 555 0100\r\n"),
        { u"Ann Lee = +1 555555 0100"_s });
    row("folded with LF and a tab", "BEGIN:VCARD\nVERSION:4.0\nFN:Ann L\n\tee\nTEL:1\n\t2\nEND:VCARD\n",
        { u"Ann Lee = 12"_s });
    // The same kind of fold in version 2.1 loses only the line break, so "Ann" and " Lee" join
    // with the space intact. The VERSION line decides between the two readings.
    row("2.1 folds keep their white space", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\n Lee\r\nTEL:1\r\nEND:VCARD\r\n",
        { u"Ann Lee = 1"_s });
    row("CR line ends", "BEGIN:VCARD\rVERSION:3.0\rFN:Ann\rTEL:1\rEND:VCARD\r", { u"Ann = 1"_s });
    row("lower-case names, property groups", "begin:vcard\r\nfn:Ann\r\nitem1.tel:1\r\nitem2.TEL:2\r\nend:vcard\r\n",
        { u"Ann = 1, 2"_s });
    row("2.1 parameters without names", "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ann\r\nTEL;CELL;PREF:123\r\nEND:VCARD\r\n",
        { u"Ann = 123"_s });
    // The value starts at the first colon outside quotes; splitting at the first colon of the line
    // would give a name beginning with c.
    row("quoted parameter values holding ; and :", card("FN;X-A=\"a;b:c\":Ann\r\nTEL;X-B=\"x:y\";TYPE=CELL:5\r\n"),
        { u"Ann = 5"_s });
    row("value escapes", card("FN:Doe\\, John\\; Jr. \\\\ \\:\r\nTEL:1\r\n"), { u"Doe, John; Jr. \\ : = 1"_s });
    row("a line break in a name reads as a space", card("FN:Ann\\nLee\r\nTEL:1\r\n"), { u"Ann Lee = 1"_s });
    row("control characters read as spaces", card("FN:Ann\x07Lee\r\nTEL:1\r\n"), { u"Ann Lee = 1"_s });
    // In ISO-8859-1 F6 is ö and FC is ü. The "=20" keeps a space before the lone "=" that ends the
    // line, and that "=" joins the next line on.
    row("quoted-printable with a soft line break and a charset",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:J=F6rg=20=\r\nM=FCller\r\n"
        "TEL:1\r\nEND:VCARD\r\n",
        { u"Jörg Müller = 1"_s });
    // Folds are undone first, giving J=F6rg= and M=FCller, and then the soft break joins the two.
    // No encoded space stands between them, hence "JörgMüller".
    row("a folded quoted-printable line going on in a folded line",
        card("FN;ENCODING=QUOTED-PRINTABLE;CHARSET=ISO-8859-1:J=F6\r\n rg=\r\nM=FC\r\n ller\r\nTEL:1\r\n"),
        { u"JörgMüller = 1"_s });
    // TEL:9 is the rest of the note, not a number. Soft breaks must therefore be followed even in
    // properties whose value is thrown away.
    row("2.1's bare QUOTED-PRINTABLE, soft break in an ignored property",
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;QUOTED-PRINTABLE:Ann=20Lee\r\nNOTE;QUOTED-PRINTABLE:x=\r\nTEL:9\r\nTEL:1\r\n"
        "END:VCARD\r\n",
        { u"Ann Lee = 1"_s });
    row("a UTF-8 byte order mark, several cards",
        "\xEF\xBB\xBF" + card("FN:Ann\r\nTEL:1\r\n") + card("FN:Bob\r\nTEL:2\r\n"), { u"Ann = 1"_s, u"Bob = 2"_s });
    // N lists the family name first, so the parts are turned round for display.
    row("N when there is no FN", card("N:Lee;Ann;;;\r\nTEL:1\r\n"), { u"Ann Lee = 1"_s });
    row("N with a family name only", card("N:Lee;;;;\r\nTEL:1\r\n"), { u"Lee = 1"_s });
    row("a blank FN gives way to N", card("FN: \r\nN:Lee;Ann\r\nTEL:1\r\n"), { u"Ann Lee = 1"_s });
    // An N of nothing but separators counts as no name. The escaped comma belongs to the unit, and
    // the plain semicolon ends it before "Sales".
    row("ORG's first unit when there is no name", card("N:;;;;\r\nORG:Acme\\, Inc.;Sales\r\nTEL:1\r\n"),
        { u"Acme, Inc. = 1"_s });
    row("the first FN", card("FN:Ann\r\nFN:Bob\r\nTEL:1\r\n"), { u"Ann = 1"_s });
    row("no name at all", card("TEL:1\r\n"), { u" = 1"_s });
    // Semicolons after the value's colon are data, so ";ext=12" stays, and so does the "tel:"
    // prefix.
    row("a tel: URI",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ann\r\nTEL;VALUE=uri;TYPE=\"voice,cell\":tel:+1-555-555-0100;ext=12\r\n"
        "END:VCARD\r\n",
        { u"Ann = tel:+1-555-555-0100;ext=12"_s });
    row("SIP addresses: IMPP sip:, X-SIP; other IMPP left out",
        card("FN:Ann\r\nIMPP:sip:alice@example.org\r\nIMPP:xmpp:ann@example.org\r\nX-SIP:ann@example.net\r\n"),
        { u"Ann =  / sip:alice@example.org, ann@example.net"_s });
    // The inner END:VCARD closes only Bob's card; TEL:1 after it still counts for Ann.
    row("an agent's card inside is not the card's own",
        card("FN:Ann\r\nAGENT:\r\nBEGIN:VCARD\r\nFN:Bob\r\nTEL:2\r\nEND:VCARD\r\nTEL:1\r\n"), { u"Ann = 1"_s });
    row("lines outside cards and without a colon",
        "junk\r\n" + card("FN:Ann\r\nnot a property\r\nTEL:1\r\n") + "junk:1\r\n", { u"Ann = 1"_s });
    row("an empty file", "", {});
}

void tst_VCardReader::syntax()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, cards);
    QString problem;
    QCOMPARE(cardsOf(data.toStdString(), &problem), cards);
    QCOMPARE(problem, QString());
}

void tst_VCardReader::problems_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QString>("problem");

    // Text without any card is a problem, whereas the empty file among the syntax rows is not.
    QTest::newRow("not a vCard") << QByteArray("<html>hello</html>\n") << QStringList() << u"not a vCard"_s;
    QTest::newRow("a card cut short keeps the cards before it")
        << QByteArray::fromStdString(card("FN:Ann\r\nTEL:1\r\n") + "BEGIN:VCARD\r\nFN:Bob\r\nTEL:+1555")
        << QStringList { u"Ann = 1"_s } << u"a card without END:VCARD skipped"_s;

    // FN and maxProperties TEL lines make 10001 properties, one over the limit. The expected text
    // spells the limit out, so a change of the constant has to be made there too.
    std::string many = "BEGIN:VCARD\r\nFN:Many\r\n";
    for (int i = 0; i < VCardReader::maxProperties; ++i)
        many += "TEL:1\r\n";
    many += "END:VCARD\r\n";
    QTest::newRow("a card of more than 10 000 properties, the next card read")
        << QByteArray::fromStdString(many + card("FN:Ann\r\nTEL:1\r\n")) << QStringList { u"Ann = 1"_s }
        << u"1 card(s) of more than 10000 properties skipped"_s;

    QByteArray large = QByteArray::fromStdString(card("FN:Ann\r\nTEL:1\r\n"));
    // Pads the valid card with line feeds to exactly one byte over the limit. That Ann is missing
    // from the result shows the size is judged before any card is handed on.
    large += QByteArray(VCardReader::maxFileSize - large.size() + 1, '\n');
    QTest::newRow("a file larger than 10 MB") << large << QStringList() << u"larger than 10485760 bytes, not read"_s;
}

void tst_VCardReader::problems()
{
    QFETCH(QByteArray, data);
    QFETCH(QStringList, cards);
    QFETCH(QString, problem);
    QString found;
    QCOMPARE(cardsOf(data.toStdString(), &found), cards);
    QCOMPARE(found, problem);
}

void tst_VCardReader::longName()
{
    // Cut at 1024 units, a surrogate pair kept whole, then "…".
    const QString emoji = u"\U0001F600"_s;
    // The emoji takes two UTF-16 units, numbers 1024 and 1025, so a plain cut at 1024 would leave
    // half of it. The expected name has the 1023 letters and no part of the pair.
    const QString name = QString(1023, u'a') + emoji + u"tail"_s;
    const std::string data = card("FN:" + name.toStdString() + "\r\nTEL:1\r\n");
    QString problem;
    const QStringList cards = cardsOf(data, &problem);
    QCOMPARE(cards, QStringList { QString(1023, u'a') + u"… = 1"_s });
    // A problem text does not mean a lost card: the shortened one was handed on above.
    QCOMPARE(problem, u"names longer than 1024 characters cut"_s);
}

QTEST_GUILESS_MAIN(tst_VCardReader)
#include "tst_VCardReader.moc"
