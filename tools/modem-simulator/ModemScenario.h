// SPDX-License-Identifier: MIT
#pragma once

#include "StandInScenario.h"

// The steps of modem-simulator's scenarios (tools/scenarios/modem/README.md)
// beside the common ones (StandInScenario.h):
//
//   modem M MODEL...             a modem with voice appears
//   remove-modem M               the modem goes
//   ring C M NUMBER|-            an incoming call rings in ("-": no number yet)
//   ring-plain C M NUMBER        an incoming call announced by a plain RING: the number
//                                comes with ModemManager's first AT+CLCC poll
//   waiting C M NUMBER|-         an incoming call waits (another is active)
//   outgoing C M NUMBER          an outgoing call, dialling
//   number C NUMBER              the caller's number arrives
//   state C STATE [REASON]       ringing-in, ringing-out, active, held, waiting, terminated;
//                                the MMCallStateReason (unknown, outgoing-started, incoming-new,
//                                accepted, terminated, refused-or-busy, error, audio-setup-failed,
//                                transferred, deflected), by default terminated for terminated
//                                and accepted otherwise
//   delete C                     the call is deleted
//   spoof C STATE                another connection sends the call's StateChanged
//   overtake STATE               the next read of a call's properties is overtaken by its
//                                change to STATE: the StateChanged goes out first, the answer
//                                still says the state before it
//
// For state, spoof and overtake, the step's number is the MMCallState.
enum class ModemStep : int { Modem, RemoveModem, Ring, Waiting, Outgoing, Number, State, Delete, Spoof, Overtake,
                             RingPlain };

QHash<QString, StandInStepForm> modemStepForms();
// Reads the state of a step that names one; why it cannot, or nothing.
QString checkModemStep(StandInStep &step);
// The MMCallStateReason named (as in the state step), or -1.
int modemStateReason(const QString &name);
