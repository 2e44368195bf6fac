// SPDX-License-Identifier: MIT
#include "Autostart.h"

#include "DesktopNames.h"
#include "SaveFile.h"
#include "UserLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// One argument of an Exec line, quoted as freedesktop.org desktop entries ask.
QString quotedArgument(const QString &argument, bool alwaysQuote)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    const bool quote = alwaysQuote || argument.isEmpty()
        || std::any_of(argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    QString out;
    if (quote)
        out += u'"';
    for (QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        // A lone % would start a field code.
        if (c == u'%')
            out += u'%';
        out += c;
    }
    if (quote)
        out += u'"';
    return out;
}

} // namespace

namespace Autostart {

QString filePath()
{
    // A folder that cannot be named has no file (its writes fail).
    const QString config = UserLibrary::configHome();
    return config.isEmpty()
        ? QString()
        : config + u"/autostart/"_s + QString::fromUtf16(DesktopNames::applicationId) + u".desktop"_s;
}

bool isEnabled()
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == u"[Desktop Entry]";
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && QStringView(line).left(equals).trimmed() == u"Hidden")
            return QStringView(line).mid(equals + 1).trimmed() != u"true";
    }
    return true;
}

std::optional<QString> execValue(const QString &program, const QStringList &arguments)
{
    if (!QDir::isAbsolutePath(program) || hasControlCharacter(program))
        return std::nullopt;
    QString line = quotedArgument(program, true);
    for (const QString &argument : arguments) {
        if (hasControlCharacter(argument))
            return std::nullopt;
        line += u' ' + quotedArgument(argument, false);
    }
    // The value is a string: its own backslashes are escaped once more.
    return line.replace(u'\\', u"\\\\"_s);
}

bool enable(const QString &program, const QStringList &arguments, const QString &name, QString *error)
{
    const std::optional<QString> exec = execValue(program, arguments);
    if (!exec || hasControlCharacter(name)) {
        if (error)
            *error = u"%1 cannot be started from an autostart entry"_s.arg(program);
        return false;
    }
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).path())) {
        if (error)
            *error = u"cannot create the folder %1"_s.arg(QFileInfo(path).path());
        return false;
    }
    const QString entry = u"[Desktop Entry]\n"
                          u"Type=Application\n"
                          u"Name="_s
        + QString(name).replace(u'\\', u"\\\\"_s) + u"\nExec="_s + *exec + u"\nIcon="_s
        + QString::fromUtf16(DesktopNames::applicationId)
        + u"\nTerminal=false\n"
          u"X-GNOME-Autostart-enabled=true\n"_s;
    return SaveFile::write(path, entry.toUtf8(), error);
}

bool disable(QString *error)
{
    QFile file(filePath());
    if (!file.exists() || file.remove())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace Autostart
