// SPDX-License-Identifier: MIT
#include "E2eSupport.h"

#include "PropertyList.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace E2eSupport {

// False means a folder, an open or a write failed, or the values gave no XML; an empty result is
// refused before the file is opened, so the settings already there survive it.
bool writeMonitorSettings(const QString &home, const QVariantMap &values)
{
    const QString folder = home + u"/.config/Library/Preferences"_s;
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray xml = PropertyList::writeXml(values);
    QFile file(folder + u"/com.corvane.skypemonitor.plist"_s);
    return !xml.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml) == xml.size();
}

// One pass from left to right, so a character made by one escape cannot start another: two
// backslashes and a t give one backslash and a t, not a tab. A lone backslash at the end stays.
static QString unescaped(const QString &field)
{
    QString out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field.at(i) != u'\\' || i + 1 == field.size()) {
            out += field.at(i);
            continue;
        }
        const QChar next = field.at(++i);
        out += next == u't' ? u'\t' : next == u'n' ? u'\n' : next == u'r' ? u'\r' : next;
    }
    return out;
}

QList<StubEntry> stubEntries(const QString &stub, const QProcessEnvironment &environment)
{
    QProcess list;
    list.setProcessEnvironment(environment);
    list.start(stub, { u"list"_s });
    if (!list.waitForFinished(30000) || list.exitStatus() != QProcess::NormalExit || list.exitCode() != 0)
        return {};
    QList<StubEntry> entries;
    const QStringList lines = QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        QStringList fields = line.split(u'\t');
        // Pads short lines so that the seven indexes below exist.
        while (fields.size() < 7)
            fields << QString();
        // Unescaped only after the split: a tab inside a note would otherwise count as a
        // separator.
        for (QString &field : fields)
            field = unescaped(field);
        entries.append({ fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6] });
    }
    return entries;
}

} // namespace E2eSupport
