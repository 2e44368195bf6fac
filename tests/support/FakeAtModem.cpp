// SPDX-License-Identifier: MIT
#include "FakeAtModem.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QMap>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {

// What the modem answers besides its calls, as a GSM modem with voice, a
// ready SIM, registered at home. Voice needs ATH and AT+CLCC=? to succeed;
// without the ICCID (AT+CRSM on EF 0x2FE2) or the IMSI, Enable asks again
// each second for 4 s. The ICCID, IMSI and IMEI are test values (MCC 001).
struct Answer
{
    // Compared with the whole command after trimming and upper-casing, so entries must be in upper
    // case.
    const char *command;
    // Empty when OK alone is the answer.
    const char *lines; // information lines before OK, "\n" between them
};
constexpr Answer table[] = {
    { "AT", "" },
    { "ATE0", "" },
    { "ATV1", "" },
    { "AT+CMEE=1", "" },
    { "AT+GCAP", "+GCAP: +CGSM" },
    { "AT+CGMI", "Corvane Test" },
    { "AT+CGMR", "1.0" },
    { "AT+CGSN", "490154203237518" },
    { "AT+CPIN?", "+CPIN: READY" },
    { "AT+CFUN?", "+CFUN: 1" },
    { "AT+CRSM=176,12258,0,0,10", "+CRSM: 144,0,\"98101430121181157002\"" },
    { "AT+CIMI", "001010123456789" },
    { "AT+CREG=1", "" },
    { "AT+CREG?", "+CREG: 1,1" },
    { "AT+CLIP=1", "" },
    { "AT+CRC=1", "" },
    { "AT+CCWA=1", "" },
    { "AT+CLCC=?", "" },
};

// AT+CLCC's <stat>.
constexpr int statActive = 0;
constexpr int statIncoming = 4;

// Frames a line with CR LF on both sides, for answers and unsolicited lines alike.
QByteArray information(const QByteArray &line)
{
    return "\r\n" + line + "\r\n";
}

const QByteArray ok = information("OK");
const QByteArray error = information("ERROR");
const QByteArray noCarrier = information("NO CARRIER");

} // namespace

// The modem's side of the socket, in the modem's thread.
class FakeAtModemPort : public QObject
{
public:
    explicit FakeAtModemPort(const QString &model)
        : m_model(model.toUtf8())
    {
        connect(&m_server, &QLocalServer::newConnection, this, &FakeAtModemPort::onNewConnection);
    }

    bool listen(const QString &path) { return m_server.listen(path); }

    int ring(const QString &number, FakeAtModem::Caller caller)
    {
        // Leaves before a call is recorded, so a failed ring does not show up in AT+CLCC.
        if (m_sockets.isEmpty())
            return 0;
        int index = 1;
        // Takes the lowest free index: with calls 1 and 3 present, the new one is 2. An index is
        // therefore used again once its call has ended.
        while (m_calls.contains(index))
            ++index;
        m_calls.insert(index, Call { number.toUtf8(), caller, statIncoming });
        QByteArray ring
            = caller == FakeAtModem::Caller::Unannounced ? information("RING") : information("+CRING: VOICE");
        // For "+100" this gives +CLIP: "+100",145,,,,0.
        if (caller == FakeAtModem::Caller::Presented)
            ring += information("+CLIP: \"" + number.toUtf8() + "\"," + numberType(number.toUtf8()) + ",,,,0");
        else if (caller == FakeAtModem::Caller::Withheld)
            ring += information("+CLIP: \"\",128,,,,1");
        send(ring);
        return index;
    }

    bool callerHangsUp(int index)
    {
        if (!m_calls.remove(index))
            return false;
        // The line names no call; which one ended shows only in the next AT+CLCC.
        send(noCarrier);
        return true;
    }

    // Closes everything here, in the modem's thread: the sockets' notifiers
    // belong to it.
    void shutDown()
    {
        m_server.close();
        m_sockets.clear();
        m_buffers.clear();
        // The server is the parent of the sockets it hands out, so its direct children are those
        // not yet deleted.
        qDeleteAll(m_server.findChildren<QLocalSocket *>(Qt::FindDirectChildrenOnly));
    }

private:
    struct Call
    {
        QByteArray number;
        FakeAtModem::Caller caller;
        int stat;
    };

    static QByteArray numberType(const QByteArray &number)
    {
        // International with a leading "+", else unknown.
        return number.startsWith('+') ? "145" : "129";
    }

    void onNewConnection()
    {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            // Appending makes the newest connection the one send() writes to; when it closes, the
            // one before it takes over.
            m_sockets.append(socket);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                m_sockets.removeOne(socket);
                m_buffers.remove(socket);
                // Deleted later because the socket is still emitting this signal.
                socket->deleteLater();
            });
        }
    }

    void onReadyRead(QLocalSocket *socket)
    {
        // Data arrives in arbitrary pieces, so each socket keeps its unfinished command. After
        // "AT+CG" and then "MM\rAT", AT+CGMM is answered and "AT" waits for its own CR.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        for (;;) {
            const qsizetype end = buffer.indexOf('\r');
            if (end < 0)
                return;
            // Trimming also drops the LF that a CR LF ending leaves at the front of the next
            // command.
            const QByteArray command = buffer.left(end).trimmed();
            buffer.remove(0, end + 1);
            if (command.isEmpty())
                continue;
            socket->write(answer(command.toUpper()));
        }
    }

    QByteArray answer(const QByteArray &command)
    {
        if (command == "AT+CGMM")
            return information(m_model) + ok;
        if (command == "AT+CLCC") {
            QByteArray lines;
            // One line per call, in index order. A ringing call 1 from "+100" reads +CLCC:
            // 1,1,4,0,0,"+100",145; with no calls, only OK is sent.
            for (auto call = m_calls.cbegin(); call != m_calls.cend(); ++call) {
                QByteArray line
                    = "+CLCC: " + QByteArray::number(call.key()) + ",1," + QByteArray::number(call->stat) + ",0,0";
                if (call->caller != FakeAtModem::Caller::Withheld)
                    line += ",\"" + call->number + "\"," + numberType(call->number);
                lines += information(line);
            }
            return lines + ok;
        }
        if (command == "ATA") {
            // Answers the ringing call with the lowest index and leaves the others as they are;
            // with none ringing the answer is NO CARRIER.
            for (Call &call : m_calls) {
                if (call.stat == statIncoming) {
                    call.stat = statActive;
                    return ok;
                }
            }
            return noCarrier;
        }
        if (command == "ATH" || command == "AT+CHUP") {
            // Ends ringing and active calls together, and answers OK even when there were none.
            m_calls.clear();
            return ok;
        }
        // Releases one call: 1 and its index.
        if (command.startsWith("AT+CHLD=1") && command.size() > 9) {
            bool isNumber = false;
            // The prefix is nine characters long, so "AT+CHLD=12" releases call 2. The bare
            // "AT+CHLD=1" skips this branch, is not in the table either, and ends as ERROR.
            const int index = command.mid(9).toInt(&isNumber);
            return isNumber && m_calls.remove(index) ? ok : error;
        }
        for (const Answer &entry : table) {
            if (command == entry.command) {
                QByteArray lines;
                // Splitting an empty string still gives one empty piece, which must not be sent as
                // a blank line.
                for (const QByteArray &line : QByteArray(entry.lines).split('\n')) {
                    if (!line.isEmpty())
                        lines += information(line);
                }
                return lines + ok;
            }
        }
        return error;
    }

    // Unsolicited lines go to the port ModemManager opened last.
    void send(const QByteArray &lines)
    {
        if (!m_sockets.isEmpty())
            m_sockets.constLast()->write(lines);
    }

    QByteArray m_model;
    // Being a child of the port, the server moves with it in moveToThread(), and so its
    // connections are handled in the modem's thread.
    QLocalServer m_server { this };
    QList<QLocalSocket *> m_sockets;
    QHash<QLocalSocket *, QByteArray> m_buffers;
    QMap<int, Call> m_calls; // by AT+CLCC index
};

FakeAtModem::FakeAtModem(const QString &model)
    : m_model(model)
    , m_thread(std::make_unique<QThread>())
    , m_port(new FakeAtModemPort(model))
{
    // The port has no parent, as moveToThread() requires, which is why the destructor deletes it
    // by hand.
    m_port->moveToThread(m_thread.get());
    m_thread->start();
}

FakeAtModem::~FakeAtModem()
{
    // The order matters: the sockets are closed while their thread still runs its event loop, then
    // the thread ends, and only then is the port deleted from here.
    QMetaObject::invokeMethod(
        m_port, [this] { m_port->shutDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_port;
}

bool FakeAtModem::listen(const QString &path)
{
    bool listening = false;
    // Blocks until the modem's thread has run the lambda, so the captured local is still alive and
    // is set before it is read. Calling this from the modem's own thread would deadlock.
    QMetaObject::invokeMethod(
        m_port, [&] { listening = m_port->listen(path); }, Qt::BlockingQueuedConnection);
    // A failed attempt leaves the earlier path in place.
    if (listening)
        m_path = path;
    return listening;
}

int FakeAtModem::ring(const QString &number, Caller caller)
{
    int index = 0;
    // Running in the port's thread, in turn with the socket reads, is what lets m_calls do without
    // a lock.
    QMetaObject::invokeMethod(
        m_port, [&] { index = m_port->ring(number, caller); }, Qt::BlockingQueuedConnection);
    return index;
}

bool FakeAtModem::callerHangsUp(int index)
{
    bool done = false;
    QMetaObject::invokeMethod(
        m_port, [&] { done = m_port->callerHangsUp(index); }, Qt::BlockingQueuedConnection);
    return done;
}
