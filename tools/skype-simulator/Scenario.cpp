// SPDX-License-Identifier: MIT
#include "Scenario.h"

#include <QStringList>

using namespace Qt::StringLiterals;

QString unescapeScenarioText(const QString &text)
{
    // A single pass from left to right, so an escaped backslash cannot start another escape: two
    // backslashes and an n give one backslash and an n, not a line feed.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A backslash at the very end has nothing to escape and stands for itself.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == u'n') {
            out += u'\n';
        } else if (next == u't') {
            out += u'\t';
        } else if (next == u'\\') {
            out += u'\\';
        } else if (next == u'x' && i + 2 < text.size()) {
            // i is at the x, with at least two more characters after it. For "\x20" the digits
            // give 32, a space, and i moves on to the 0.
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(value);
                i += 2;
            } else {
                // Without two hex digits only the backslash and the x are written here; the
                // characters after them follow as ordinary text, so "\xZZ" comes out unchanged.
                out += u'\\';
                out += next;
            }
        } else {
            // An unknown escape keeps its backslash, so nothing typed is lost.
            out += u'\\';
            out += next;
        }
    }
    return out;
}

// Strict, unlike parseReplayFile(): an unknown first word is an error, and the first malformed
// line ends the parse with no scenario at all.
std::optional<Scenario> parseScenario(const QString &fileName, const QByteArray &contents, ScenarioError *error)
{
    Scenario scenario;
    scenario.fileName = fileName;
    const QStringList lines = QString::fromUtf8(contents).split(u'\n');
    // The message has the form "file:7: why". Returning nullopt from here lets each check below
    // report and leave in one statement.
    auto fail = [&](int lineNumber, const QString &why) {
        if (error)
            error->message = fileName + u':' + QString::number(lineNumber) + u": "_s + why;
        return std::nullopt;
    };
    for (int index = 0; index < lines.size(); ++index) {
        QString line = lines.at(index);
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int lineNumber = index + 1;
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const qsizetype space = trimmed.indexOf(u' ');
        const QString keyword = space < 0 ? trimmed : trimmed.left(space);
        // The argument keeps its own spaces: values of Skype lines may end in one.
        const QString argument = space < 0 ? QString() : line.mid(line.indexOf(keyword) + keyword.size() + 1);
        ScenarioStep step;
        step.lineNumber = lineNumber;
        // Text steps use this unescaped form; numbers and the checks for a missing argument use
        // the raw one.
        step.text = unescapeScenarioText(argument);
        // Zero and fractions are accepted, negative numbers are not. The kind is set even on
        // failure, which does not matter because the step is then discarded.
        auto needsNumber = [&](ScenarioStep::Kind kind) -> bool {
            bool ok = false;
            step.kind = kind;
            step.number = argument.trimmed().toDouble(&ok);
            return ok && step.number >= 0;
        };
        if (keyword == u"<-"_s) {
            // Not trimmed before the test, so "<- \x20" is a valid line of one space while a bare
            // "<-" is refused.
            step.kind = ScenarioStep::Kind::Notify;
            if (step.text.isEmpty())
                return fail(lineNumber, u"a notification needs a line"_s);
        } else if (keyword == u"pause"_s) {
            if (!needsNumber(ScenarioStep::Kind::Pause))
                return fail(lineNumber, u"pause needs milliseconds"_s);
        } else if (keyword == u"name-delay"_s) {
            if (!needsNumber(ScenarioStep::Kind::NameDelay))
                return fail(lineNumber, u"name-delay needs milliseconds"_s);
        } else if (keyword == u"scale"_s) {
            if (!needsNumber(ScenarioStep::Kind::Scale))
                return fail(lineNumber, u"scale needs a factor"_s);
        } else if (keyword == u"answer"_s) {
            step.kind = ScenarioStep::Kind::Answer;
            // The value may be missing: "answer CALL 5 DURATION" passes. A doubled space before
            // the id or the property makes an empty word and is refused.
            const QStringList words = step.text.split(u' ');
            if (words.size() < 3 || words.at(0) != u"CALL"_s || words.at(1).isEmpty() || words.at(2).isEmpty())
                return fail(lineNumber, u"answer needs CALL <id> <property> [value]"_s);
        } else if (keyword == u"expect"_s) {
            step.kind = ScenarioStep::Kind::Expect;
            if (step.text.trimmed().isEmpty())
                return fail(lineNumber, u"expect needs a command"_s);
        } else if (keyword == u"name-reply"_s) {
            step.kind = ScenarioStep::Kind::NameReply;
            if (step.text.trimmed().isEmpty())
                return fail(lineNumber, u"name-reply needs a reply"_s);
        } else if (keyword == u"spoof"_s) {
            step.kind = ScenarioStep::Kind::Spoof;
            if (step.text.isEmpty())
                return fail(lineNumber, u"spoof needs a line"_s);
        } else if (keyword == u"ignore"_s) {
            step.kind = ScenarioStep::Kind::Ignore;
            // An empty prefix would match every command in SkypeSimulator::Invoke() and leave the
            // client without any reply.
            if (step.text.trimmed().isEmpty())
                return fail(lineNumber, u"ignore needs a command"_s);
        } else if (keyword == u"attach"_s && argument.trimmed().isEmpty()) {
            // Like quit and start, this takes no argument; "attach now" falls through to the
            // unknown step below.
            step.kind = ScenarioStep::Kind::Attach;
        } else if (keyword == u"quit"_s && argument.trimmed().isEmpty()) {
            step.kind = ScenarioStep::Kind::Quit;
        } else if (keyword == u"start"_s && argument.trimmed().isEmpty()) {
            step.kind = ScenarioStep::Kind::Start;
        } else {
            return fail(lineNumber, u"unknown step: "_s + trimmed);
        }
        scenario.steps.append(step);
    }
    return scenario;
}
