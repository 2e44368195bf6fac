// SPDX-License-Identifier: MIT
// The system-log entry on standard error: its frame, and control characters
// written so that no text can drive the terminal it is read in.
#include "SystemLog.h"
#include "TestSupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Sends one text per data row through SystemLog::write() with standard error captured, takes the
// frame off the entry and compares the rest byte for byte. The rows pair a QString with the UTF-8
// bytes expected for it, so both escaping and encoding are checked.
class tst_SystemLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlsEscaped_data();
    void controlsEscaped();
};

void tst_SystemLog::controlsEscaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("plain text unchanged") << u"Skype detected incoming call"_s << QByteArray("Skype detected incoming call");
    QTest::newRow("tab and line feed kept") << u"a\tb\nc"_s << QByteArray("a\tb\nc");
    // The input holds a real backslash, so it reads the same as an escaped ESC would; backslashes
    // are not doubled.
    QTest::newRow("backslash kept") << u"C:\\x1B"_s << QByteArray("C:\\x1B");
    QTest::newRow("ESC sequence") << u"Eve\x1b[2J\x1b]0;owned\x07"_s << QByteArray("Eve\\x1B[2J\\x1B]0;owned\\x07");
    QTest::newRow("carriage return") << u"Ann\rMallory"_s << QByteArray("Ann\\x0DMallory");
    // The length 3 is given because fromUtf16() would otherwise stop at the NUL and leave just
    // "a".
    static constexpr char16_t withNul[] = u"a\0b";
    QTest::newRow("NUL") << QString::fromUtf16(withNul, 3) << QByteArray("a\\x00b");
    QTest::newRow("DEL") << u"a\x7f"_s << QByteArray("a\\x7F");
    QTest::newRow("C1: CSI and NEL") << u"\u009b31m\u0085"_s << QByteArray("\\u{009B}31m\\u{0085}");
    QTest::newRow("first and last C1") << u"\u0080\u009f"_s << QByteArray("\\u{0080}\\u{009F}");
    QTest::newRow("non-ASCII kept") << u"Zo\u00eb \u00a0\u2028 \U0001F4DE"_s
                                    << QByteArray("Zo\xc3\xab \xc2\xa0\xe2\x80\xa8 \xf0\x9f\x93\x9e");
}

void tst_SystemLog::controlsEscaped()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);
    TestSupport::StderrCapture capture;
    SystemLog::write(text);
    const QByteArray entry = capture.take();
    static const QRegularExpression frame(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\S+\\[\\d+\\] "_s);
    const QRegularExpressionMatch match = frame.match(QString::fromUtf8(entry));
    QVERIFY2(match.hasMatch(), entry.constData());
    // The match is in UTF-16 units and the entry in bytes, so the frame is turned back to UTF-8 to
    // get its length.
    QCOMPARE(entry.mid(match.captured().toUtf8().size()), written + '\n');
}

QTEST_GUILESS_MAIN(tst_SystemLog)
#include "tst_SystemLog.moc"
