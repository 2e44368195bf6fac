// SPDX-License-Identifier: MIT
#include "ModemScenario.h"

using namespace Qt::StringLiterals;

// The functions here turn the words of a modem scenario into what ModemSimulator::runStep needs.
// modemStepForms() tells the common scenario reader each step's kind and how many words may follow
// its name, with -1 for no upper limit. checkModemStep() then reads the call state of a step that
// names one into step.number, so runStep works with numbers. modemStateReason() serves both the
// check and the later run, because a reason is checked here but not kept in the step.
QHash<QString, StandInStepForm> modemStepForms()
{
    const auto form = [](ModemStep kind, int minWords, int maxWords) {
        return StandInStepForm{int(kind), minWords, maxWords};
    };
    return {
        { u"modem"_s, form(ModemStep::Modem, 2, -1) },
        { u"remove-modem"_s, form(ModemStep::RemoveModem, 1, 1) },
        { u"ring"_s, form(ModemStep::Ring, 3, 3) },
        { u"waiting"_s, form(ModemStep::Waiting, 3, 3) },
        { u"outgoing"_s, form(ModemStep::Outgoing, 3, 3) },
        { u"number"_s, form(ModemStep::Number, 2, 2) },
        { u"state"_s, form(ModemStep::State, 2, 3) },
        { u"delete"_s, form(ModemStep::Delete, 1, 1) },
        { u"spoof"_s, form(ModemStep::Spoof, 2, 2) },
        { u"overtake"_s, form(ModemStep::Overtake, 1, 1) },
        { u"ring-plain"_s, form(ModemStep::RingPlain, 3, 3) },
    };
}

QString checkModemStep(StandInStep &step)
{
    static const QHash<QString, int> states{
        {u"unknown"_s, 0}, {u"dialing"_s, 1}, {u"ringing-out"_s, 2}, {u"ringing-in"_s, 3},
        {u"active"_s, 4},  {u"held"_s, 5},    {u"waiting"_s, 6},     {u"terminated"_s, 7},
    };
    const auto kind = ModemStep(step.kind);
    if (kind != ModemStep::State && kind != ModemStep::Spoof && kind != ModemStep::Overtake)
        return {};
    // Words are counted without the step's name: "state c1 active" has the state at 1 and gives
    // number 4, "overtake active" has it at 0.
    const QString &state = step.words.at(kind == ModemStep::Overtake ? 0 : 1);
    step.number = states.value(state, -1);
    if (step.number < 0)
        return u"unknown call state \""_s + state + u'"';
    if (kind == ModemStep::State && step.words.size() == 3 && modemStateReason(step.words.at(2)) < 0)
        return u"unknown call state reason \""_s + step.words.at(2) + u'"';
    return QString();
}

int modemStateReason(const QString &name)
{
    // A name's position is its value, so the order must stay: "accepted" is at 3, matching
    // reasonAccepted in the simulator.
    static const QStringList reasons {
        u"unknown"_s,
        u"outgoing-started"_s,
        u"incoming-new"_s,
        u"accepted"_s,
        u"terminated"_s,
        u"refused-or-busy"_s,
        u"error"_s,
        u"audio-setup-failed"_s,
        u"transferred"_s,
        u"deflected"_s,
    };
    return int(reasons.indexOf(name));
}
