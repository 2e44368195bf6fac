// SPDX-License-Identifier: MIT
// The README's settings table names every setting the monitor registers, so
// that a source added to the registration table cannot go undocumented.
#include "AppController.h"
#include "DesktopSettings.h"
#include "KVE_UserDefaults.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

class tst_SettingsDocumented : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readmeListsEveryRegisteredKey();
};

void tst_SettingsDocumented::readmeListsEveryRegisteredKey()
{
    QFile readme(QStringLiteral(CORVANE_README));
    QVERIFY2(readme.open(QIODevice::ReadOnly), qPrintable(readme.fileName()));
    const QString text = QString::fromUtf8(readme.readAll());
    // A row of a settings table: "| `key` | default | what it does |".
    static const QRegularExpression row(u"^\\| `([A-Za-z]+)` \\|"_s, QRegularExpression::MultilineOption);
    QSet<QString> documented;
    for (const QRegularExpressionMatch &match : row.globalMatch(text))
        documented.insert(match.captured(1));

    // In an empty home, everything there is was registered.
    AppController::initialize();
    DesktopSettings::registerDefaults();
    const QStringList registered = KVE_UserDefaults::allDefaults().keys();
    QVERIFY(registered.contains(u"shouldLog"_s));
    QVERIFY(registered.contains(u"sipAddress"_s));
    QStringList missing;
    for (const QString &key : registered) {
        if (!documented.contains(key))
            missing << key;
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"not in the README: "_s + missing.join(u", "_s)));
}

QTEST_GUILESS_MAIN(tst_SettingsDocumented)
#include "tst_SettingsDocumented.moc"
