// SPDX-License-Identifier: MIT
#include "StandInScenario.h"

using namespace Qt::StringLiterals;

// Turns the text into steps in file order and gives up at the first malformed line, so a caller
// never gets half a scenario. error must point to a string; it is written only on failure.
std::optional<StandInScenario> parseStandInScenario(const QString &fileName, const QByteArray &contents,
                                                    const QHash<QString, StandInStepForm> &forms,
                                                    const std::function<QString(StandInStep &)> &check,
                                                    QString *error)
{
    static const QHash<QString, StandInStepForm> common{
        {u"pause"_s, {StandInStep::Pause, 1, 1}}, {u"attach"_s, {StandInStep::Attach, 0, 0}},
        {u"quit"_s, {StandInStep::Quit, 0, 0}},   {u"start"_s, {StandInStep::Start, 0, 0}},
        {u"scale"_s, {StandInStep::Scale, 1, 1}},
    };
    StandInScenario scenario{fileName, {}};
    const QList<QByteArray> lines = contents.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trimming also drops the carriage return of a CRLF line ending.
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fail = [&](const QString &why) {
            *error = fileName + u':' + QString::number(i + 1) + u": "_s + why;
            return std::nullopt;
        };
        // The line is not blank here, so there is a first word to take. Only spaces separate
        // words; a tab inside the line stays part of one.
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        const QString keyword = words.takeFirst();
        auto form = common.constFind(keyword);
        if (form == common.constEnd()) {
            form = forms.constFind(keyword);
            if (form == forms.constEnd())
                return fail(u"unknown step \""_s + keyword + u'"');
        }
        // With limits 1 and 1, both "pause" and "pause 5 6" fail.
        if (words.size() < form->minWords || (form->maxWords >= 0 && words.size() > form->maxWords))
            return fail(u"wrong number of arguments for "_s + keyword);
        StandInStep step{form->kind, words, 0, int(i + 1)};
        if (step.kind == StandInStep::Pause || step.kind == StandInStep::Scale) {
            bool ok = false;
            step.number = words.at(0).toDouble(&ok);
            // Negative kinds without a number, such as attach, skip both branches.
            if (!ok || step.number < 0)
                return fail(keyword + u" needs a number of 0 or more"_s);
        } else if (step.kind >= 0 && check) {
            // check gets the step itself, so what it fills in is kept by the append below.
            if (const QString why = check(step); !why.isEmpty())
                return fail(why);
        }
        scenario.steps.append(step);
    }
    return scenario;
}
