// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A scenario of modem-simulator, one step per line (tools/scenarios/modem/README.md):
//
//   # comment                    blank lines and comments are skipped
//   modem M MODEL...             a modem with voice appears
//   remove-modem M               the modem goes
//   ring C M NUMBER|-            an incoming call rings in ("-": no number yet)
//   waiting C M NUMBER|-         an incoming call waits (another is active)
//   outgoing C M NUMBER          an outgoing call, dialling
//   number C NUMBER              the caller's number arrives
//   state C STATE                ringing-in, ringing-out, active, held, waiting, terminated
//   delete C                     the call is deleted
//   spoof C STATE                another connection sends the call's StateChanged
//   overtake STATE               the next read of a call's properties is overtaken by its
//                                change to STATE: the StateChanged goes out first, the answer
//                                still says the state before it
//   pause MS                     MS milliseconds of scenario time pass
//   attach                       wait until a client has read the modems and their calls
//   quit                         ModemManager leaves the bus
//   start                        ModemManager comes back under a new unique name, with its modems
//   scale FACTOR                 real time = scenario time x FACTOR
struct ModemStep
{
    enum class Kind { Modem, RemoveModem, Ring, Waiting, Outgoing, Number, State, Delete, Spoof, Overtake, Pause,
                      Attach, Quit, Start, Scale };
    Kind kind = Kind::Pause;
    QStringList words; // the step's arguments, as written
    double number = 0; // pause, scale; the state for state, spoof and overtake
    int lineNumber = 0;
};

struct ModemScenario
{
    QString fileName;
    QList<ModemStep> steps;
};

// Reads a scenario; on a malformed line, error says where and why.
std::optional<ModemScenario> parseModemScenario(const QString &fileName, const QByteArray &contents, QString *error);
// The MMCallState of a state's name, or -1.
int modemCallState(const QString &name);
