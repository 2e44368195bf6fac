// SPDX-License-Identifier: MIT
#include "CallBack.h"

#include "CallSource.h"

#include <QDesktopServices>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Turns a caller's number or SIP address into a URI that calls it back, and learns from xdg-mime
// whether the desktop has a handler for it. CallBack::uri() tries the text as a number first, then
// as an address checked piece by piece. refresh() starts one background process for each scheme
// listed here, and callBackUri() looks up the answers by the scheme of the URL, so a scheme that
// uri() can build must stand in this list.
const QStringList schemes { u"tel"_s, u"sip"_s };

bool isHostName(QStringView host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QStringView label : host.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return false;
        for (const QChar c : label) {
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-')
                return false;
        }
    }
    return true;
}

// host[:port] of a SIP address: an IPv4 address, an IPv6 one in brackets, or
// a host name; the port 1-65535. The text to write, or empty.
QString hostPart(QStringView text)
{
    QStringView host = text;
    QStringView port;
    if (text.startsWith(u'[')) {
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return {};
        // For "[::1]:5080" the bracket closes at index 4, which gives the host "::1" and the rest
        // ":5080".
        host = text.sliced(1, close - 1);
        const QStringView rest = text.sliced(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return {};
        // A null view means no port was written, while "[::1]:" gives an empty view that is not
        // null, which the port check below refuses.
        port = rest.isEmpty() ? QStringView() : rest.sliced(1);
        if (QHostAddress(host.toString()).protocol() != QAbstractSocket::IPv6Protocol)
            return {};
    } else {
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0) {
            host = text.first(colon);
            port = text.sliced(colon + 1);
            if (port.isEmpty())
                return {};
        }
        if (!isHostName(host))
            return {};
    }
    if (!port.isNull()) {
        // toInt() would also take a sign, hence the test for digits; five of them at most cannot
        // overflow an int.
        if (port.isEmpty() || port.size() > 5
            || !std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return {};
        const int number = port.toInt();
        if (number < 1 || number > 65535)
            return {};
    }
    return text.toString().toLower();
}

bool isUserChar(QChar c)
{
    // RFC 3261's unreserved characters, less those that would need a
    // reading of their own: what SIP users are made of in practice.
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || QStringView(u"-_.!~*'()+").contains(c);
}

} // namespace

namespace CallBack {

QUrl uri(const QString &number)
{
    const QString trimmed = number.trimmed();
    const QString digits = CallSource::withoutSeparators(trimmed);
    if (CallSource::isDialable(digits)) {
        // "#" would start a fragment: it goes encoded, as RFC 3966 asks.
        return QUrl(u"tel:"_s + QString::fromLatin1(digits.toLatin1().toPercentEncoding("+*")), QUrl::StrictMode);
    }
    // Read from the trimmed text and not from digits, whose separators are gone: a dot or hyphen
    // may belong to the address.
    QStringView address = trimmed;
    if (address.startsWith(u"sip:"_s, Qt::CaseInsensitive))
        address = address.sliced(4);
    const qsizetype at = address.indexOf(u'@');
    // Refuses text without "@", with nothing before it, or with a second one.
    if (at <= 0 || address.indexOf(u'@', at + 1) >= 0)
        return QUrl();
    const QStringView user = address.first(at);
    if (!std::all_of(user.begin(), user.end(), isUserChar))
        return QUrl();
    const QString host = hostPart(address.sliced(at + 1));
    if (host.isEmpty())
        return QUrl();
    // The user is known to be ASCII here, so toLatin1() loses nothing.
    const QString encoded = QString::fromLatin1(user.toLatin1().toPercentEncoding("+"));
    const QUrl url(u"sip:"_s + encoded + u'@' + host, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

} // namespace CallBack

CallBackHandlers::CallBackHandlers(QObject *parent)
    : QObject(parent)
{ }

CallBackHandlers::~CallBackHandlers()
{
    for (QProcess *process : std::as_const(m_queries)) {
        // Disconnected before the kill, so that finish() cannot change m_queries during this loop.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(1000);
    }
}

void CallBackHandlers::refresh()
{
    for (const QString &scheme : schemes)
        query(scheme);
}

QUrl CallBackHandlers::callBackUri(const QString &number) const
{
    const QUrl url = CallBack::uri(number);
    return url.isValid() && hasHandler(url.scheme()) ? url : QUrl();
}

bool CallBackHandlers::open(const QUrl &url)
{
    return url.isValid() && QDesktopServices::openUrl(url);
}

void CallBackHandlers::query(const QString &scheme)
{
    if (m_queries.contains(scheme))
        return;
    const QString program = QStandardPaths::findExecutable(u"xdg-mime"_s);
    if (program.isEmpty()) {
        // A scheme never answered reads as false, so changed() is sent here just when an earlier
        // yes becomes a no.
        if (m_handlers.value(scheme)) {
            m_handlers.insert(scheme, false);
            Q_EMIT changed();
        }
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({ u"query"_s, u"default"_s, u"x-scheme-handler/"_s + scheme });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    m_queries.insert(scheme, process);
    const auto finish = [this, scheme, process] {
        // The entry in m_queries marks the question as open. Once it is gone, or belongs to a
        // newer process, this answer is ignored.
        if (m_queries.value(scheme) != process)
            return;
        m_queries.remove(scheme);
        const bool found = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0
            && !process->readAllStandardOutput().trimmed().isEmpty();
        process->deleteLater();
        m_handlers.insert(scheme, found);
        Q_EMIT changed();
    };
    connect(process, &QProcess::finished, this, finish);
    // A process that fails to start sends no finished(), so the question is closed here.
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish();
    });
    // The process is the timer's context, so the timer lapses with it. A killed process does not
    // exit normally and counts as no handler.
    QTimer::singleShot(queryTimeoutMs, process, [process] { process->kill(); });
    process->start();
}
