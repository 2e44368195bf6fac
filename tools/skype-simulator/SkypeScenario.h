// SPDX-License-Identifier: MIT
#pragma once

#include "StandInScenario.h"

// The steps of skype-simulator's scenarios (tools/scenarios/README.md)
// beside the common ones (StandInScenario.h):
//
//   <- TEXT                   Notify(TEXT) to the attached client
//   answer CALL ID PROP [V]   GET CALL ID PROP answers this line
//   expect COMMAND            wait until the client has sent COMMAND
//   name-reply TEXT           what NAME answers from now on ("OK")
//   name-delay MS             NAME answers after MS milliseconds (the prompt)
//   reply-delay MS            GET CALL answers after MS milliseconds (a busy Skype)
//   spoof TEXT                Notify(TEXT) from another connection; it must be refused
//   ignore COMMAND            commands that begin with COMMAND get no reply at all
//
// Each takes the rest of its line as its text, escapes read (\x20 keeps a
// trailing space).
enum class SkypeStep : int { Notify, Answer, Expect, NameReply, NameDelay, ReplyDelay, Spoof, Ignore };

StandInFormat skypeScenarioFormat();
