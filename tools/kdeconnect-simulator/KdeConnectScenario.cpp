// SPDX-License-Identifier: MIT
#include "KdeConnectScenario.h"

#include <QHash>

using namespace Qt::StringLiterals;

std::optional<KdeConnectScenario> parseKdeConnectScenario(const QString &fileName, const QByteArray &contents,
                                                          QString *error)
{
    using Kind = KdeConnectStep::Kind;
    struct Form
    {
        Kind kind;
        int minWords;
        int maxWords; // -1: any number
    };
    static const QHash<QString, Form> forms{
        {u"phone"_s, {Kind::Phone, 2, -1}},         {u"stranger"_s, {Kind::Stranger, 2, -1}},
        {u"pair"_s, {Kind::Pair, 1, 1}},            {u"unpair"_s, {Kind::Unpair, 1, 1}},
        {u"reachable"_s, {Kind::Reachable, 1, 1}},  {u"unreachable"_s, {Kind::Unreachable, 1, 1}},
        {u"forget"_s, {Kind::Forget, 1, 1}},        {u"ring"_s, {Kind::Ring, 2, -1}},
        {u"missed"_s, {Kind::Missed, 2, -1}},       {u"spoof"_s, {Kind::Spoof, 2, -1}},
        {u"pause"_s, {Kind::Pause, 1, 1}},          {u"attach"_s, {Kind::Attach, 0, 0}},
        {u"quit"_s, {Kind::Quit, 0, 0}},            {u"start"_s, {Kind::Start, 0, 0}},
        {u"scale"_s, {Kind::Scale, 1, 1}},
    };
    KdeConnectScenario scenario{fileName, {}};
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
        KdeConnectStep step{form->kind, words, 0, int(i + 1)};
        if (step.kind == Kind::Pause || step.kind == Kind::Scale) {
            bool ok = false;
            step.number = words.at(0).toDouble(&ok);
            if (!ok || step.number < 0)
                return fail(keyword + u" needs a number of 0 or more"_s);
        }
        scenario.steps.append(step);
    }
    return scenario;
}
