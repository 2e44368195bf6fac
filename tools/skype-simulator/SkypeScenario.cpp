// SPDX-License-Identifier: MIT
#include "SkypeScenario.h"

using namespace Qt::StringLiterals;

namespace {

// Describes the Skype simulator's scenario steps to the shared scenario reader.
// skypeScenarioFormat() maps each keyword to a step kind and names checkSkypeStep() as the check,
// which returns an empty string for a good step or the reason it is refused. For numeric steps the
// check also stores the parsed value in the step.
bool readNumber(StandInStep &step)
{
    bool ok = false;
    step.number = step.words.size() == 1 ? step.words.at(0).toDouble(&ok) : 0;
    return ok && step.number >= 0;
}

QString checkSkypeStep(StandInStep &step)
{
    // Common kinds and SkypeStep values share one int, so they must not overlap; equal case values
    // would not compile.
    switch (step.kind) {
    case StandInStep::Pause:
        return readNumber(step) ? QString() : u"pause needs milliseconds"_s;
    case StandInStep::Scale:
        return readNumber(step) ? QString() : u"scale needs a factor"_s;
    case int(SkypeStep::NameDelay):
        return readNumber(step) ? QString() : u"name-delay needs milliseconds"_s;
    case int(SkypeStep::ReplyDelay):
        return readNumber(step) ? QString() : u"reply-delay needs milliseconds"_s;
    case int(SkypeStep::Notify):
        return step.text.isEmpty() ? u"a notification needs a line"_s : QString();
    case int(SkypeStep::Spoof):
        return step.text.isEmpty() ? u"spoof needs a line"_s : QString();
    case int(SkypeStep::Expect):
        return step.text.trimmed().isEmpty() ? u"expect needs a command"_s : QString();
    case int(SkypeStep::NameReply):
        return step.text.trimmed().isEmpty() ? u"name-reply needs a reply"_s : QString();
    case int(SkypeStep::Ignore):
        return step.text.trimmed().isEmpty() ? u"ignore needs a command"_s : QString();
    case int(SkypeStep::Answer): {
        // A doubled space makes an empty word, so "CALL  5 STATUS" is refused. The value may be
        // missing: "CALL 5 STATUS" passes.
        const QStringList words = step.text.split(u' ');
        if (words.size() < 3 || words.at(0) != u"CALL"_s || words.at(1).isEmpty() || words.at(2).isEmpty())
            return u"answer needs CALL <id> <property> [value]"_s;
        return {};
    }
    }
    // Kinds not listed above pass unchecked.
    return {};
}

} // namespace

StandInFormat skypeScenarioFormat()
{
    // Every step's argument, a number's too, is read by checkSkypeStep,
    // which words each error for its step ("pause needs milliseconds").
    const auto text = [](SkypeStep kind) { return StandInStepForm { int(kind), 0, -1, true }; };
    const auto number = [](int kind) { return StandInStepForm { kind, 0, -1 }; };
    StandInFormat format;
    format.forms = {
        { u"<-"_s, text(SkypeStep::Notify) },
        { u"answer"_s, text(SkypeStep::Answer) },
        { u"expect"_s, text(SkypeStep::Expect) },
        { u"name-reply"_s, text(SkypeStep::NameReply) },
        { u"spoof"_s, text(SkypeStep::Spoof) },
        { u"ignore"_s, text(SkypeStep::Ignore) },
        { u"name-delay"_s, number(int(SkypeStep::NameDelay)) },
        { u"reply-delay"_s, number(int(SkypeStep::ReplyDelay)) },
        { u"pause"_s, number(StandInStep::Pause) },
        { u"scale"_s, number(StandInStep::Scale) },
    };
    format.check = checkSkypeStep;
    format.wholeLines = true;
    return format;
}
