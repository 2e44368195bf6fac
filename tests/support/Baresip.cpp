// SPDX-License-Identifier: MIT
#include "Baresip.h"

#include "E2eSupport.h"
#include "PrivateBus.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QUdpSocket>

using namespace Qt::StringLiterals;
using E2eSupport::deadline;

namespace BaresipSupport {

namespace {

    // The lowest port the kernel hands out for outgoing connections and
    // unbound sockets.
    int ephemeralLow()
    {
        QFile range(u"/proc/sys/net/ipv4/ip_local_port_range"_s);
        // The kernel separates the two bounds with a tab, which simplified() turns into the space
        // that split() needs: "32768\t60999" gives 32768. A file that can't be opened or parsed
        // gives 0, and the fallback below takes over.
        const int low = range.open(QIODevice::ReadOnly) ? range.readAll().simplified().split(' ').value(0).toInt() : 0;
        return low > 0 ? low : 32768;
    }

    bool freeOnLoopback(quint16 port)
    {
        // Both sockets close on return, so the answer holds only for this moment; the port is
        // released again for baresip to bind.
        QTcpServer tcp;
        QUdpSocket udp;
        return tcp.listen(QHostAddress::LocalHost, port) && udp.bind(QHostAddress::LocalHost, port);
    }

} // namespace

quint16 freePorts(QSet<quint16> &taken, int count)
{
    constexpr int from = 10000;
    const int low = ephemeralLow();
    // bounded() excludes its upper end. With low 32768 and count 2, first is at most 32765 and the
    // run ends at 32766, below the ephemeral range. When low leaves too little room above 10000,
    // the limit becomes 65536 - count, which still keeps first + i within quint16.
    const int to = low - count > from + 1000 ? low - count : 65536 - count;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const quint16 first = quint16(QRandomGenerator::global()->bounded(from, to));
        bool free = true;
        for (int i = 0; i < count && free; ++i)
            free = !taken.contains(quint16(first + i)) && freeOnLoopback(quint16(first + i));
        // Ports enter taken only once the whole run is free, so a failed attempt reserves nothing.
        if (free) {
            for (int i = 0; i < count; ++i)
                taken.insert(quint16(first + i));
            return first;
        }
    }
    return 0;
}

QString config(quint16 sipPort, const QString &folder, const QString &extra)
{
    // Each setting ends its own line, so extra starts on a fresh one and is appended as it stands.
    return u"poll_method epoll\n"
           u"sip_listen 127.0.0.1:"_s
        + QString::number(sipPort)
        + u"\n"
          u"net_interface 127.0.0.1\n"
          u"dns_server 127.0.0.1:53\n"
          u"audio_source ausine,440\n"
          u"audio_player aufile,"_s
        + folder
        + u"/play.wav\n"
          u"audio_alert aufile,"_s
        + folder
        + u"/alert.wav\n"
          u"module_path "_s
        + modules
        + u"\n"
          u"module opus.so\n"
          u"module ausine.so\n"
          u"module aufile.so\n"
          u"module_tmp account.so\n"
          u"module_app menu.so\n"_s
        + extra;
}

Baresip::Baresip(const QString &folder, const QString &config, const QString &accounts)
    : m_folder(folder)
{
    // The folder has to exist before write(), which creates files but no directories.
    QDir().mkpath(folder);
    write(u"config"_s, config);
    write(u"accounts"_s, accounts);
    write(u"contacts"_s, QString());
    PrivateBus::endWithTest(m_process);
    // output() reads standard output alone; merging the channels lets waitFor() see what baresip
    // prints to standard error too.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

Baresip::~Baresip()
{
    kill();
}

bool Baresip::start(const QProcessEnvironment &environment, const QStringList &arguments)
{
    // Output of an earlier run must go first, or its "baresip is ready." would end the wait at
    // once.
    m_output.clear();
    m_process.setProcessEnvironment(environment);
    m_process.start(QStandardPaths::findExecutable(u"baresip"_s), QStringList { u"-f"_s, m_folder } + arguments);
    // The order matters: onLoopbackOnly() searches the output collected so far and does not wait
    // for the address line itself.
    return m_process.waitForStarted(deadline) && waitFor("baresip is ready.") && onLoopbackOnly();
}

bool Baresip::onLoopbackOnly()
{
    static const QRegularExpression line(u"^Local network address:(.*)$"_s, QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromUtf8(output()));
    const bool only = match.hasMatch() && match.captured(1).simplified() == u"IPv4=lo|127.0.0.1"_s;
    if (!only)
        qWarning("baresip uses more than 127.0.0.1: %s", qPrintable(match.captured(0)));
    return only;
}

bool Baresip::waitFor(const QByteArray &text)
{
    // Searches everything since start(), so text printed before this call counts as well.
    // qWaitFor() runs the event loop, which lets new output arrive between checks.
    return QTest::qWaitFor([&] { return output().contains(text); }, deadline);
}

bool Baresip::waitForExit()
{
    return QTest::qWaitFor([&] { return m_process.state() == QProcess::NotRunning; }, deadline);
}

void Baresip::kill()
{
    // Does nothing once the process has ended, so the destructor may follow an explicit kill().
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(deadline);
    }
}

QByteArray Baresip::output()
{
    // readAll() hands over each byte once; collecting them in m_output lets several searches see
    // the same text.
    m_output += m_process.readAll();
    return m_output;
}

int Baresip::reportedDuration()
{
    static const QRegularExpression pattern(u"terminated \\(duration: (\\d+) secs?\\)"_s);
    int seconds = -1;
    // The last match wins: calls of 3 and then 12 seconds give 12.
    for (const QRegularExpressionMatch &match : pattern.globalMatch(QString::fromUtf8(output())))
        seconds = match.captured(1).toInt();
    return seconds;
}

void Baresip::write(const QString &name, const QString &text)
{
    // WriteOnly truncates, so a file left in the folder by an earlier instance is replaced, not
    // extended.
    QFile file(m_folder + u'/' + name);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

} // namespace BaresipSupport
