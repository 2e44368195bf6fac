// SPDX-License-Identifier: MIT
#include "MonitorSandbox.h"

#include "PropertyList.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The surroundings of a monitor process are built here piece by piece and joined by environment().
// A home must exist before writeSettings(), writeHomeFile() or shareWith(), which return failure
// without one. newHome() also clears the variables and the extra PATH folder, so setVariable() and
// putFirstOnPath() belong after it. environment() returns a copy, so later changes do not reach a
// program already started with it.
bool MonitorSandbox::start(const QString &osascript)
{
    return m_sessionBus.start() && m_systemBus.start() && m_bin.isValid()
        && QFile::link(osascript, m_bin.filePath(u"osascript"_s));
}

void MonitorSandbox::allowUser(const QString &name)
{
    m_sessionBus.allowUser(name);
    m_systemBus.allowUser(name);
}

bool MonitorSandbox::shareWith(uid_t uid, gid_t gid) const
{
    // QTemporaryDir makes its folder for the owner alone; 0755 lets the other user look up and run
    // osascript in it. The home changes owner instead.
    if (::chmod(QFile::encodeName(m_bin.path()).constData(), 0755) != 0 || !m_home)
        return false;
    bool ok = ::chown(QFile::encodeName(m_home->path()).constData(), uid, gid) == 0;
    QDirIterator it(m_home->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    // lchown changes a symbolic link itself, not its target, which may lie outside the home. The
    // call stands before "&& ok", so one failure is remembered but the rest are still handed over.
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

bool MonitorSandbox::newHome()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_variables.clear();
    m_firstOnPath.clear();
    return m_home->isValid();
}

bool MonitorSandbox::writeSettings(const QVariantMap &values) const
{
    const QString folder = home() + u"/.config/Library/Preferences"_s;
    if (!m_home || !QDir().mkpath(folder))
        return false;
    const QByteArray xml = PropertyList::writeXml(values);
    QFile file(folder + u"/com.corvane.skypemonitor.plist"_s);
    // The empty check comes before open(), which truncates: values that give no XML leave the
    // earlier settings file as it was.
    return !xml.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(xml) == xml.size();
}

QString MonitorSandbox::home() const
{
    return m_home ? m_home->path() : QString();
}

QString MonitorSandbox::homeFile(const QString &name) const
{
    return m_home ? m_home->filePath(name) : QString();
}

QString MonitorSandbox::writeHomeFile(const QString &name, const QByteArray &contents) const
{
    QFile file(homeFile(name));
    return m_home && file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size() ? file.fileName()
                                                                                                : QString();
}

QProcessEnvironment MonitorSandbox::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = this->home();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    env.insert(u"XDG_DATA_HOME"_s, home + u"/.local/share"_s);
    env.insert(u"CORVANE_STUB_DB"_s, home + u"/calls.sqlite"_s);
    const QString path = m_bin.path() + u':' + env.value(u"PATH"_s);
    // With bin/ at /tmp/b, /tmp/x put first and a PATH of /usr/bin, this gives
    // /tmp/x:/tmp/b:/usr/bin.
    env.insert(u"PATH"_s, m_firstOnPath.isEmpty() ? path : m_firstOnPath + u':' + path);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_sessionBus.address());
    env.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, m_systemBus.address());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    // Applied last, so a test can override even HOME, PATH or a bus address set above.
    for (const QString &name : m_variables.keys())
        env.insert(name, m_variables.value(name));
    return env;
}

void MonitorSandbox::setVariable(const QString &name, const QString &value)
{
    m_variables.insert(name, value);
}

void MonitorSandbox::putFirstOnPath(const QString &folder)
{
    m_firstOnPath = folder;
}
