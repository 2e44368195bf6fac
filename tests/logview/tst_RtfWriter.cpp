// SPDX-License-Identifier: MIT
#include "LogFile.h"
#include "LogTextStore.h"
#include "RtfWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QFont font(const QString &family, qreal points)
{
    // The size is a qreal because RTF counts fonts in half points: 11 gives \fs22 and 9.5 gives
    // \fs19, which an integer size could not reach.
    QFont f(family);
    f.setPointSizeF(points);
    return f;
}

} // namespace

// Checks RTF made from a text and its runs, then the file writes that carry it. A run is a length
// in UTF-16 units, a font and a background, where an invalid QColor means none. The in-memory
// results of rtfFromText and plainTextData serve as the yardstick for the streamed saves. Files
// live in a QTemporaryDir per test, so a directory listing shows whether a write left something
// behind.
class tst_RtfWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void documentShape();
    void escapes_data();
    void escapes();
    void coloursAndFonts();
    void runsAndTextOfDifferentLengths();
    void atomicWrite();
    void failedWriteKeepsTheOldFile();
    void streamedSavesWriteTheSameBytes_data();
    void streamedSavesWriteTheSameBytes();
    void failedStreamedSaveKeepsTheOldFile();
};

void tst_RtfWriter::documentShape()
{
    const QByteArray rtf = RtfWriter::rtfFromText(u"hello\n"_s, {{6, font(u"Mono"_s, 11), QColor()}});
    QVERIFY(rtf.startsWith("{\\rtf1\\ansi"));
    QVERIFY(rtf.trimmed().endsWith('}'));
    QCOMPARE(rtf.count('{'), rtf.count('}'));
    QVERIFY(rtf.contains("{\\fonttbl\\f0\\fnil\\fcharset0 Mono;}"));
    QVERIFY(rtf.contains("\\f0\\fs22 hello\\par"));
    // No background: no colour in the table and no \cb.
    QVERIFY(rtf.contains("{\\colortbl;}"));
    QVERIFY(!rtf.contains("\\cb"));
}

void tst_RtfWriter::escapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("braces and backslash") << u"a{b}\\c"_s << QByteArray("a\\{b\\}\\\\c");
    QTest::newRow("tab") << u"a\tb"_s << QByteArray("a\\tab b");
    QTest::newRow("carriage return ends a paragraph") << u"a\rb"_s << QByteArray("a\\par\nb");
    QTest::newRow("accented letter") << u"Ren\u00e9e"_s << QByteArray("Ren\\u233?e");
    QTest::newRow("unit above 0x7FFF is negative") << u"\uFFFD"_s << QByteArray("\\u-3?");
    // U+1F600 is stored as 0xD83D 0xDE00, and each half is written by itself: 55357 - 65536 =
    // -10179 and 56832 - 65536 = -8704.
    QTest::newRow("surrogate pair as two units") << u"\U0001F600"_s << QByteArray("\\u-10179?\\u-8704?");
    QTest::newRow("control character") << u"a\u0001"_s << QByteArray("a\\u1?");
}

void tst_RtfWriter::escapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, body);
    const QByteArray rtf = RtfWriter::rtfFromText(text, {{text.size(), font(u"Mono"_s, 11), QColor()}});
    // The font size before the body and the brace after it pin both ends, so a stray character at
    // either side fails the row.
    QVERIFY2(rtf.contains(QByteArray("\\fs22 " + body + '}')), rtf.constData());
}

void tst_RtfWriter::coloursAndFonts()
{
    // Each fraction is scaled to 255 and rounded: 0.941 gives 240, 0.627 gives 160 and 0.714 gives
    // 182, the numbers expected in the colour table.
    const QColor red = QColor::fromRgbF(0.941f, 0.627f, 0.627f);
    const QColor blue = QColor::fromRgbF(0.647f, 0.714f, 0.796f);
    QFont bold = font(u"Mono"_s, 9.5);
    bold.setBold(true);
    // The lengths 4, 4, 6 and 5 count the newline of each line, so every run covers one whole
    // line.
    const QByteArray rtf = RtfWriter::rtfFromText(
        u"one\ntwo\nthree\nfour\n"_s,
        {{4, font(u"Mono"_s, 11), red}, {4, font(u"Mono"_s, 11), QColor()}, {6, bold, blue},
         {5, font(u"Other Face"_s, 11), red}});
    // The empty entry before the first semicolon is colour 0, so red is \cb1 and blue \cb2. Red is
    // used by two runs but is listed once.
    QVERIFY2(rtf.contains("{\\colortbl;\\red240\\green160\\blue160;\\red165\\green182\\blue203;}"), rtf.constData());
    QVERIFY(rtf.contains("\\f0\\fnil\\fcharset0 Mono;\\f1\\fnil\\fcharset0 Other Face;"));
    QVERIFY(rtf.contains("{\\f0\\fs22\\cb1\\chcbpat1 one\\par\n}"));
    QVERIFY(rtf.contains("{\\f0\\fs22 two\\par\n}"));
    QVERIFY(rtf.contains("{\\f0\\fs19\\b\\cb2\\chcbpat2 three\\par\n}"));
    QVERIFY(rtf.contains("{\\f1\\fs22\\cb1\\chcbpat1 four\\par\n}"));
}

void tst_RtfWriter::runsAndTextOfDifferentLengths()
{
    // Runs past the text are cut; text past the runs keeps the last look.
    QByteArray rtf = RtfWriter::rtfFromText(u"ab"_s, {{10, font(u"Mono"_s, 11), Qt::red}});
    QVERIFY(rtf.contains("\\cb1\\chcbpat1 ab}"));
    rtf = RtfWriter::rtfFromText(u"abcd"_s, {{2, font(u"Mono"_s, 11), QColor()}});
    QVERIFY(rtf.contains(" ab}{\\f0\\fs22 cd}"));
    rtf = RtfWriter::rtfFromText(u""_s, {});
    QVERIFY(rtf.startsWith("{\\rtf1"));
    QCOMPARE(rtf.count('{'), rtf.count('}'));
}

void tst_RtfWriter::atomicWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"log.txt"_s);
    QVERIFY(LogFile::write(path, "old"));
    // The odd "\n\r" ending and the non-ASCII letters must come back byte for byte, so a newline
    // conversion on the way would fail here.
    const QString text = u"2026-01-02 03:04:05.678 Ren\u00e9e \u2605\n\r"_s;
    QVERIFY(LogFile::write(path, LogFile::plainTextData(text)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text.toUtf8());
    // Nothing left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"log.txt"_s});
}

void tst_RtfWriter::failedWriteKeepsTheOldFile()
{
    QTemporaryDir dir;
    QString error;
    QVERIFY(!LogFile::write(dir.filePath(u"missing/log.txt"_s), "x", &error));
    QVERIFY(!error.isEmpty());
    // A folder in the way: the write fails and the folder stays.
    QVERIFY(QDir(dir.path()).mkdir(u"taken"_s));
    QVERIFY(!LogFile::write(dir.filePath(u"taken"_s), "x", &error));
    QVERIFY(QFileInfo(dir.filePath(u"taken"_s)).isDir());
}

void tst_RtfWriter::streamedSavesWriteTheSameBytes_data()
{
    QTest::addColumn<int>("entries");
    QTest::newRow("empty log") << 0;
    QTest::newRow("a few entries") << 7;
    // Several chunks of the store, Latin-1 and UTF-16 ones.
    QTest::newRow("several chunks") << 9000;
}

void tst_RtfWriter::streamedSavesWriteTheSameBytes()
{
    QFETCH(int, entries);
    LogTextStore store;
    QFont bold = font(u"Mono"_s, 11);
    bold.setBold(true);
    for (int i = 0; i < entries; ++i) {
        const QString text = u"2026-01-02 03:04:05.678 {call} %1 Ren\u00e9e\t\\ %2\r\n"_s.arg(i).arg(
            i % 13 == 0 ? u"\u2605\U0001F600"_s : u"ok"_s);
        // Red wins where both divisors fit, as at entry 63; entry 9 is blue. Bold follows its own
        // cycle, so fonts and colours change at different places.
        store.appendAttributedString(text, i % 11 == 5 ? bold : font(u"Mono"_s, 11),
                                     i % 7 == 0 ? QColor(Qt::red) : i % 9 == 0 ? QColor(Qt::blue) : QColor());
    }
    QTemporaryDir dir;
    const QString txt = dir.filePath(u"log.txt"_s);
    const QString rtf = dir.filePath(u"log.rtf"_s);
    QVERIFY(LogFile::writePlainText(txt, store));
    QVERIFY(LogFile::writeRichText(rtf, store));
    QFile txtFile(txt);
    QVERIFY(txtFile.open(QIODevice::ReadOnly));
    QCOMPARE(txtFile.readAll(), LogFile::plainTextData(store.string()));
    QFile rtfFile(rtf);
    QVERIFY(rtfFile.open(QIODevice::ReadOnly));
    QCOMPARE(rtfFile.readAll(), RtfWriter::rtfFromText(store.string(), store.runs()));
}

void tst_RtfWriter::failedStreamedSaveKeepsTheOldFile()
{
    QTemporaryDir dir;
    LogTextStore store;
    store.appendAttributedString(u"entry\n"_s, QFont(), QColor());
    QString error;
    QVERIFY(QDir(dir.path()).mkdir(u"taken"_s));
    QVERIFY(!LogFile::writePlainText(dir.filePath(u"taken"_s), store, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!LogFile::writeRichText(dir.filePath(u"missing/log.rtf"_s), store, &error));
    QVERIFY(QFileInfo(dir.filePath(u"taken"_s)).isDir());
    // A producer that gives up leaves the old file as it was.
    const QString path = dir.filePath(u"old.txt"_s);
    QVERIFY(LogFile::write(path, "old"));
    // The producer has already written bytes when it returns false, so they must not have reached
    // the target yet.
    QVERIFY(!LogFile::writeStreamed(path, [](QIODevice &out) {
        out.write("partial");
        return false;
    }));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
    // The folder "taken" is not listed under QDir::Files, so one name means that no partial file
    // stayed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"old.txt"_s});
}

QTEST_GUILESS_MAIN(tst_RtfWriter)
#include "tst_RtfWriter.moc"
