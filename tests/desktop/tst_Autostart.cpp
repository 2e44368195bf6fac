// SPDX-License-Identifier: MIT
// Start at login: the XDG autostart entry in a temporary home.
#include "Autostart.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads the same as an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    // Everything before the last slash is the folder: "/h/autostart/x.desktop" gives
    // "/h/autostart". If it cannot be made, the open below fails and the caller gets false.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

} // namespace

// Apart from execValue(), which needs no files, each test makes its own TemporaryHome before it
// asks for a path, as filePath() follows the environment of the moment.
class tst_Autostart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void execValue_data();
    void execValue();
    void enableWritesAndDisableRemoves();
    void entryPassesTheDesktopValidator();
    void stateReadBack_data();
    void stateReadBack();
    void followsXdgConfigHome();
    void failuresAreReported();
};

void tst_Autostart::execValue_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("valid");
    const QStringList none;
    QTest::newRow("plain path, quoted all the same")
        << u"/usr/bin/corvane-skype-monitor"_s << none << u"\"/usr/bin/corvane-skype-monitor\""_s << true;
    // The program is quoted in every valid row, an argument only where its characters call for it.
    QTest::newRow("with --minimized") << u"/usr/bin/corvane-skype-monitor"_s << QStringList { u"--minimized"_s }
                                      << u"\"/usr/bin/corvane-skype-monitor\" --minimized"_s << true;
    QTest::newRow("spaces") << u"/opt/My Apps/monitor"_s << none << u"\"/opt/My Apps/monitor\""_s << true;
    // Inside quotes ", `, $ and \ take a backslash; the string escaping then
    // doubles every backslash.
    QTest::newRow("quote, backtick, dollar") << u"/x/a\"b`c$d"_s << none << u"\"/x/a\\\\\"b\\\\`c\\\\$d\""_s << true;
    // One backslash becomes two by the quoting and four by the string escaping; the C++ literal
    // doubles them once more to eight.
    QTest::newRow("backslash") << u"/x/a\\b"_s << none << u"\"/x/a\\\\\\\\b\""_s << true;
    // A single % starts a field code in an Exec value, so a literal one is written twice, in the
    // program and in arguments alike.
    QTest::newRow("percent is no field code")
        << u"/x/100%/m"_s << QStringList { u"50%"_s } << u"\"/x/100%%/m\" 50%%"_s << true;
    QTest::newRow("argument with a space is quoted")
        << u"/m"_s << QStringList { u"a b"_s } << u"\"/m\" \"a b\""_s << true;
    // This row and the two below have no value to compare: a relative program or a control
    // character yields an empty optional instead of a repaired string.
    QTest::newRow("relative program") << u"bin/monitor"_s << none << QString() << false;
    QTest::newRow("line feed in the path") << u"/x/a\nb"_s << none << QString() << false;
    QTest::newRow("control character in an argument") << u"/m"_s << QStringList { u"a\u0001"_s } << QString() << false;
}

void tst_Autostart::execValue()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QFETCH(bool, valid);
    const std::optional<QString> value = Autostart::execValue(program, arguments);
    // QCOMPARE leaves the function on a mismatch, so the value is read below only when there is
    // one.
    QCOMPARE(value.has_value(), valid);
    if (valid)
        QCOMPARE(*value, expected);
}

void tst_Autostart::enableWritesAndDisableRemoves()
{
    TestSupport::TemporaryHome home;
    const QString path = home.configPath() + u"/autostart/com.corvane.skypemonitor.desktop"_s;
    QCOMPARE(Autostart::filePath(), path);
    // In a fresh home there is no entry, and that counts as disabled.
    QVERIFY(!Autostart::isEnabled());
    // Removing what is not there succeeds.
    QVERIFY(Autostart::disable());

    QString error;
    QVERIFY2(Autostart::enable(
                 u"/usr/bin/corvane-skype-monitor"_s, { u"--minimized"_s }, u"Corvane Skype Monitor"_s, &error),
        qPrintable(error));
    QVERIFY(Autostart::isEnabled());
    const QByteArray entry = readFile(path);
    QVERIFY(entry.startsWith("[Desktop Entry]\n"));
    // Each line is matched with its line feed, so that nothing may follow the value; the order of
    // the keys is left open.
    for (const QByteArray &line : { QByteArray("Type=Application\n"), QByteArray("Name=Corvane Skype Monitor\n"),
             QByteArray("Exec=\"/usr/bin/corvane-skype-monitor\" --minimized\n"),
             QByteArray("Icon=com.corvane.skypemonitor\n") })
        QVERIFY2(entry.contains(line), entry.constData());

    // Written again, without the option.
    QVERIFY(Autostart::enable(u"/usr/bin/corvane-skype-monitor"_s, {}, u"Corvane Skype Monitor"_s));
    // The line feed right after the closing quote is what tells this entry from the earlier one
    // with --minimized.
    QVERIFY(readFile(path).contains("Exec=\"/usr/bin/corvane-skype-monitor\"\n"));

    QVERIFY(Autostart::disable(&error));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!Autostart::isEnabled());
}

void tst_Autostart::entryPassesTheDesktopValidator()
{
    TestSupport::TemporaryHome home;
    const QString path = Autostart::filePath();
    // What the desktop reads: Debian's validator accepts the entry, awkward
    // path and all.
    QVERIFY(Autostart::enable(
        u"/opt/Zo\u00eb's \"Apps\"/$HOME/100%/a\\b/monitor"_s, { u"--minimized"_s }, u"Corvane Skype Monitor"_s));
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    // Checked after enable(), so writing the awkward path is tested even where the validator is
    // missing.
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    QProcess validate;
    // Complaints on either channel end up in readAll(), so a mere warning fails the comparison
    // with empty output even at exit code 0.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, { path });
    QVERIFY(validate.waitForFinished(30000));
    QCOMPARE(validate.readAll(), QByteArray());
    QCOMPARE(validate.exitCode(), 0);
}

void tst_Autostart::stateReadBack_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("an entry") << QByteArray("[Desktop Entry]\nType=Application\nExec=/m\n") << true;
    // The file's presence means enabled unless Hidden=true stands in the [Desktop Entry] group.
    // Spaces around "=" do not matter, the same key in a later group does not count, and even an
    // empty file is enabled.
    QTest::newRow("Hidden=true") << QByteArray("[Desktop Entry]\nExec=/m\nHidden=true\n") << false;
    QTest::newRow("Hidden = true, spaced") << QByteArray("[Desktop Entry]\nHidden = true\n") << false;
    QTest::newRow("Hidden=false") << QByteArray("[Desktop Entry]\nHidden=false\n") << true;
    QTest::newRow("Hidden in another group")
        << QByteArray("[Desktop Entry]\nExec=/m\n[Desktop Action x]\nHidden=true\n") << true;
    QTest::newRow("empty file") << QByteArray() << true;
}

void tst_Autostart::stateReadBack()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, enabled);
    TestSupport::TemporaryHome home;
    QVERIFY(writeFile(Autostart::filePath(), content));
    QCOMPARE(Autostart::isEnabled(), enabled);
}

void tst_Autostart::followsXdgConfigHome()
{
    TestSupport::TemporaryHome home;
    {
        // The inner block ends this guard before the loop below sets the variable anew.
        TestSupport::EnvGuard config("XDG_CONFIG_HOME", QFile::encodeName(home.path() + u"/elsewhere"_s));
        QCOMPARE(Autostart::filePath(), home.path() + u"/elsewhere/autostart/com.corvane.skypemonitor.desktop"_s);
    }
    // Unset or relative: ~/.config.
    for (const QByteArray &value : { QByteArray(), QByteArray("relative/config") }) {
        TestSupport::EnvGuard config("XDG_CONFIG_HOME", value);
        // The XDG rules want an absolute path here and have a relative one ignored, so both values
        // lead to the same default folder.
        QCOMPARE(Autostart::filePath(), home.path() + u"/.config/autostart/com.corvane.skypemonitor.desktop"_s);
    }
}

void tst_Autostart::failuresAreReported()
{
    TestSupport::TemporaryHome home;
    QString error;
    QVERIFY(!Autostart::enable(u"relative/monitor"_s, {}, u"Name"_s, &error));
    QVERIFY(!error.isEmpty());
    // The program was refused before an entry came into being.
    QVERIFY(!Autostart::isEnabled());

    // The autostart folder cannot be made: a file stands in its place.
    QVERIFY(writeFile(home.configPath() + u"/autostart"_s, "not a folder"));
    // Emptied so that the check below cannot pass on the text of the first failure.
    error.clear();
    QVERIFY(!Autostart::enable(u"/usr/bin/m"_s, {}, u"Name"_s, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!Autostart::isEnabled());
}

QTEST_GUILESS_MAIN(tst_Autostart)
#include "tst_Autostart.moc"
