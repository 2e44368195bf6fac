// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

// Real baresip processes for the end-to-end suites, on 127.0.0.1 only: the
// configs bind there, the URIs are IP literals and the DNS server is
// 127.0.0.1:53.
namespace BaresipSupport {

// Where Debian's baresip-core keeps its modules.
inline const QString modules = QStringLiteral("/usr/lib/baresip/modules");

// count consecutive loopback ports free for TCP and UDP, none of them in
// taken (to which they are added); the first of them, or 0. baresip's SIP
// takes two: its port for UDP and TCP, the next one for TLS. They are taken
// below the ephemeral range, so that no connection made in the meantime (the
// monitor's, another program's) can hold one when baresip binds it.
quint16 freePorts(QSet<quint16> &taken, int count = 1);

// A configuration listening for SIP on sipPort, playing and ringing into
// files in folder; extra lines go at the end.
QString config(quint16 sipPort, const QString &folder, const QString &extra = QString());

// One baresip with its own configuration folder; its output is kept.
class Baresip
{
public:
    Baresip(const QString &folder, const QString &config, const QString &accounts);
    ~Baresip();

    // Starts it with arguments and waits until it is ready on loopback only.
    bool start(const QProcessEnvironment &environment, const QStringList &arguments = {});
    // baresip's own account of the addresses it uses: 127.0.0.1 alone.
    bool onLoopbackOnly();
    bool waitFor(const QByteArray &text);
    bool waitForExit();
    void kill();
    QByteArray output();
    // The duration baresip itself gives the call that ended last, in
    // seconds; -1 before any.
    int reportedDuration();

private:
    void write(const QString &name, const QString &text);

    QString m_folder;
    QProcess m_process;
    QByteArray m_output;
};

} // namespace BaresipSupport
