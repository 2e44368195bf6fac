// SPDX-License-Identifier: MIT
#include "ModemScenario.h"

#include <QHash>

using namespace Qt::StringLiterals;

int modemCallState(const QString &name)
{
    static const QHash<QString, int> states{
        {u"unknown"_s, 0}, {u"dialing"_s, 1}, {u"ringing-out"_s, 2}, {u"ringing-in"_s, 3},
        {u"active"_s, 4},  {u"held"_s, 5},    {u"waiting"_s, 6},     {u"terminated"_s, 7},
    };
    return states.value(name, -1);
}

std::optional<ModemScenario> parseModemScenario(const QString &fileName, const QByteArray &contents, QString *error)
{
    using Kind = ModemStep::Kind;
    struct Form
    {
        Kind kind;
        int minWords; // arguments after the keyword
        int maxWords; // -1: any number
    };
    static const QHash<QString, Form> forms{
        {u"modem"_s, {Kind::Modem, 2, -1}},      {u"remove-modem"_s, {Kind::RemoveModem, 1, 1}},
        {u"ring"_s, {Kind::Ring, 3, 3}},         {u"waiting"_s, {Kind::Waiting, 3, 3}},
        {u"outgoing"_s, {Kind::Outgoing, 3, 3}}, {u"number"_s, {Kind::Number, 2, 2}},
        {u"state"_s, {Kind::State, 2, 2}},       {u"delete"_s, {Kind::Delete, 1, 1}},
        {u"spoof"_s, {Kind::Spoof, 2, 2}},       {u"overtake"_s, {Kind::Overtake, 1, 1}},
        {u"pause"_s, {Kind::Pause, 1, 1}},
        {u"attach"_s, {Kind::Attach, 0, 0}},     {u"quit"_s, {Kind::Quit, 0, 0}},
        {u"start"_s, {Kind::Start, 0, 0}},       {u"scale"_s, {Kind::Scale, 1, 1}},
    };
    ModemScenario scenario{fileName, {}};
    const QList<QByteArray> lines = contents.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines.at(i)).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const auto fail = [&](const QString &why) {
            *error = fileName + u':' + QString::number(i + 1) + u": "_s + why;
            return std::nullopt;
        };
        QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        const QString keyword = words.takeFirst();
        const auto form = forms.constFind(keyword);
        if (form == forms.constEnd())
            return fail(u"unknown step \""_s + keyword + u'"');
        if (words.size() < form->minWords || (form->maxWords >= 0 && words.size() > form->maxWords))
            return fail(u"wrong number of arguments for "_s + keyword);
        ModemStep step{form->kind, words, 0, int(i + 1)};
        if (step.kind == Kind::Pause || step.kind == Kind::Scale) {
            bool ok = false;
            step.number = words.at(0).toDouble(&ok);
            if (!ok || step.number < 0)
                return fail(keyword + u" needs a number of 0 or more"_s);
        } else if (step.kind == Kind::State || step.kind == Kind::Spoof || step.kind == Kind::Overtake) {
            const QString &state = words.at(step.kind == Kind::Overtake ? 0 : 1);
            step.number = modemCallState(state);
            if (step.number < 0)
                return fail(u"unknown call state \""_s + state + u'"');
        }
        scenario.steps.append(step);
    }
    return scenario;
}
