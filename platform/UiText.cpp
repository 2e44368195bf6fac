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

QString format(const QString &format, const QStringList &values)
{
    QString out;
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = format.indexOf(QStringLiteral("%@"), from);
        if (at < 0)
            break;
        out += QStringView(format).mid(from, at - from) + value;
        from = at + 2;
    }
    return out + QStringView(format).mid(from);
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
