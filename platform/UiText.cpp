// SPDX-License-Identifier: MIT
#include "UiText.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

namespace UiText {

QString lookup(const char *table, const QString &key)
{
    if (key.isNull())
        return key;
    const QByteArray utf8 = key.toUtf8();
    return QCoreApplication::translate(table, utf8.constData());
}

bool hasTable(const QString &table)
{
    return QFile::exists(QStringLiteral(":/i18n/") + table + QStringLiteral(".qm"));
}

void installTranslators()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    for (const char *table : {ui, global, localizable}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(), QString::fromLatin1(table), QStringLiteral("_"), QStringLiteral(":/i18n")))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace UiText
