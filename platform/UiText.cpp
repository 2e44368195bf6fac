// SPDX-License-Identifier: MIT
#include "UiText.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace UiText {

// A null key comes straight back null and no translator is asked. Any other key serves as both
// search key and fallback, since QCoreApplication::translate returns the source text when it finds
// no entry.
QString lookup(const char *table, const QString &key)
{
    if (key.isNull())
        return key;
    const QByteArray utf8 = key.toUtf8();
    return QCoreApplication::translate(table, utf8.constData());
}

// Scans left to right, copying the text between placeholders. With "50% of %@ (%ld)" and the
// values "A" and "7", the first "%" starts no placeholder, so "50%" is copied as it is; the result
// is "50% of A (7)". Values left over once the placeholders run out are dropped.
QString fill(const QString &format, std::initializer_list<QString> values)
{
    QString result;
    result.reserve(format.size());
    auto value = values.begin();
    qsizetype from = 0;
    while (value != values.end()) {
        const qsizetype at = format.indexOf(u'%', from);
        if (at < 0)
            break;
        const QStringView rest = QStringView(format).mid(at);
        const qsizetype length = rest.startsWith(u"%@") || rest.startsWith(u"%d") ? 2 : rest.startsWith(u"%ld") ? 3 : 0;
        if (length == 0) {
            result += QStringView(format).mid(from, at + 1 - from);
            from = at + 1;
            continue;
        }
        result += QStringView(format).mid(from, at - from);
        result += *value++;
        from = at + length;
    }
    result += QStringView(format).mid(from);
    return result;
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
    // Qt's own texts first (its dialogs' buttons, the key names of shortcuts:
    // "Strg+S"), from Debian's qt6-translations-l10n.
    auto *qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    for (const char *table : {ui, global, localizable}) {
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(), QString::fromLatin1(table), QStringLiteral("_"), QStringLiteral(":/i18n")))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

} // namespace UiText
