// SPDX-License-Identifier: MIT
#include "Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Checks the fixed metadata map and the resource folder lookup of Bundle in a program without a
// GUI. The two tests share no state, but resourcePath() briefly creates a folder beside the build
// directory, so it needs write access there.
class tst_Bundle : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void infoDictionary();
    void resourcePath();
};

void tst_Bundle::infoDictionary()
{
    const QVariantMap expected {
        { u"CFBundleName"_s, u"Corvane Skype Monitor"_s },
        { u"CFBundleIdentifier"_s, u"com.corvane.skypemonitor"_s },
        { u"CFBundleShortVersionString"_s, u"1.0.0"_s },
        { u"CFBundleExecutable"_s, u"corvane-skype-monitor"_s },
    };
    QCOMPARE(Bundle::infoDictionary(), expected);
    QCOMPARE(Bundle::infoValue(u"CFBundleName"_s), QVariant(u"Corvane Skype Monitor"_s));
    QVERIFY(!Bundle::infoValue(u"CFBundleVersion"_s).isValid());
}

void tst_Bundle::resourcePath()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QString installed = QDir::cleanPath(appDir + u"/../share/corvane-skype-monitor"_s);
    if (QFileInfo::exists(installed))
        QSKIP("this build tree has an installed resource folder next to bin/");
    QCOMPARE(Bundle::resourcePath(), appDir);

    // Installed: the share folder beside bin/ wins.
    QVERIFY(QDir().mkpath(installed));
    const QString found = Bundle::resourcePath();
    // The result is kept and compared after the cleanup, because a failing QCOMPARE returns at
    // once; the folder would stay behind and make the next run skip.
    QDir(installed).removeRecursively();
    QDir().rmdir(QDir::cleanPath(installed + u"/.."_s));
    QCOMPARE(found, installed);
}

QTEST_GUILESS_MAIN(tst_Bundle)
#include "tst_Bundle.moc"
