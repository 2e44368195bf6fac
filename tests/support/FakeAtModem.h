// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <memory>

class QThread;
class FakeAtModemPort;

// A voice modem speaking AT commands on a UNIX socket, for Debian's
// ModemManager in its "fake" test profile (RealModemManager.h). It answers
// ModemManager's probing, initialisation and enabling from a fixed table as
// a modem with voice support and a ready SIM does, keeps its calls for
// AT+CLCC, and plays the network's side of an incoming call: the ring, the
// caller's number, the caller hanging up. ATA answers the ringing call;
// ATH, AT+CHUP and AT+CHLD=1<n> end calls. Anything else is ERROR.
//
// It runs in a thread of its own, so that a test blocked in a D-Bus call to
// ModemManager (Enable, Accept, Hangup) still has its modem answer.
class FakeAtModem
{
public:
    // How the caller's number reaches ModemManager.
    enum class Caller {
        Presented, // +CRING: VOICE, then +CLIP with the number
        Withheld, // +CRING: VOICE, then +CLIP with the number withheld: never known
        Unannounced, // a plain RING and no +CLIP: only AT+CLCC gives the number
    };

    // model: what AT+CGMM answers, the modem's Model in ModemManager.
    explicit FakeAtModem(const QString &model);
    ~FakeAtModem();
    FakeAtModem(const FakeAtModem &) = delete;
    FakeAtModem &operator=(const FakeAtModem &) = delete;

    // Listens on a new socket at path; false when it cannot.
    bool listen(const QString &path);
    QString path() const { return m_path; }
    QString model() const { return m_model; }

    // A call comes in on the port ModemManager has open: its index in
    // AT+CLCC (from 1), or 0 when no port is open.
    int ring(const QString &number, Caller caller = Caller::Presented);
    // The caller hangs up: NO CARRIER, and AT+CLCC no longer lists the
    // call. False when there is no such call.
    bool callerHangsUp(int index);

private:
    QString m_model;
    QString m_path;
    std::unique_ptr<QThread> m_thread;
    FakeAtModemPort *m_port = nullptr; // lives in m_thread
};
