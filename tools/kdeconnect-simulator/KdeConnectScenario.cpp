// SPDX-License-Identifier: MIT
#include "KdeConnectScenario.h"

using namespace Qt::StringLiterals;

// Maps each step word of a scenario to its kind and to how many words may follow it, where -1 sets
// no upper limit because names may have several words.
QHash<QString, StandInStepForm> kdeConnectStepForms()
{
    // The kind travels as an int, and runStep casts it back. The minimum of two lets runStep read
    // a ring's number unchecked.
    const auto form = [](KdeConnectStep kind, int minWords, int maxWords) {
        return StandInStepForm{int(kind), minWords, maxWords};
    };
    return {
        {u"phone"_s, form(KdeConnectStep::Phone, 2, -1)},
        {u"stranger"_s, form(KdeConnectStep::Stranger, 2, -1)},
        {u"pair"_s, form(KdeConnectStep::Pair, 1, 1)},
        {u"unpair"_s, form(KdeConnectStep::Unpair, 1, 1)},
        {u"reachable"_s, form(KdeConnectStep::Reachable, 1, 1)},
        {u"unreachable"_s, form(KdeConnectStep::Unreachable, 1, 1)},
        {u"forget"_s, form(KdeConnectStep::Forget, 1, 1)},
        {u"ring"_s, form(KdeConnectStep::Ring, 2, -1)},
        {u"missed"_s, form(KdeConnectStep::Missed, 2, -1)},
        {u"spoof"_s, form(KdeConnectStep::Spoof, 2, -1)},
    };
}
