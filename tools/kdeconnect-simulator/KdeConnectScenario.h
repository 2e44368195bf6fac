// SPDX-License-Identifier: MIT
#pragma once

#include "StandInScenario.h"

// The steps of kdeconnect-simulator's scenarios
// (tools/scenarios/kdeconnect/README.md) beside the common ones
// (StandInScenario.h):
//
//   phone D NAME...            a paired phone appears, reachable
//   stranger D NAME...         a phone appears, reachable but not paired
//   pair D, unpair D           the phone is paired, unpaired
//   reachable D, unreachable D the phone comes into reach, goes out of it
//   forget D                   the daemon forgets the phone (deviceRemoved)
//   ring D NUMBER|- [NAME...]  the phone rings ("-": no number); without a
//                              name the daemon gives the number as the name
//   missed D NUMBER|- [NAME...] the phone tells of a missed call
//   spoof D NUMBER [NAME...]   another connection sends the ring
enum class KdeConnectStep : int { Phone, Stranger, Pair, Unpair, Reachable, Unreachable, Forget, Ring, Missed, Spoof };

QHash<QString, StandInStepForm> kdeConnectStepForms();
