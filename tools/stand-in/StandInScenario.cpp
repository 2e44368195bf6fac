// SPDX-License-Identifier: MIT
#include "StandInScenario.h"

using namespace Qt::StringLiterals;

QString unescapeStandInText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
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
            bool ok = false;
            const int value = text.mid(i + 1, 2).toInt(&ok, 16);
            if (ok) {
                out += QChar(value);
                i += 2;
            } else {
                out += u'\\';
                out += next;
            }
        } else {
            out += u'\\';
            out += next;
        }
    }
    return out;
}

std::optional<StandInScenario> parseStandInScenario(
    const QString &fileName, const QByteArray &contents, const StandInFormat &format, QString *error)
{
    static const QHash<QString, StandInStepForm> common{
        {u"pause"_s, {StandInStep::Pause, 1, 1}}, {u"attach"_s, {StandInStep::Attach, 0, 0}},
        {u"quit"_s, {StandInStep::Quit, 0, 0}},   {u"start"_s, {StandInStep::Start, 0, 0}},
        {u"scale"_s, {StandInStep::Scale, 1, 1}},
    };
    StandInScenario scenario{fileName, {}};
    const QList<QByteArray> lines = contents.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines.at(i));
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        const auto fail = [&](const QString &why) {
            *error = fileName + u':' + QString::number(i + 1) + u": "_s + why;
            return std::nullopt;
        };
        QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
        const QString keyword = words.takeFirst();
        const auto misfit
            = [&](const QString &why) { return fail(format.wholeLines ? u"unknown step: "_s + trimmed : why); };
        auto form = format.forms.constFind(keyword);
        const bool own = form != format.forms.constEnd();
        if (!own) {
            form = common.constFind(keyword);
            if (form == common.constEnd())
                return misfit(u"unknown step \""_s + keyword + u'"');
        }
        if (words.size() < form->minWords || (form->maxWords >= 0 && words.size() > form->maxWords))
            return misfit(u"wrong number of arguments for "_s + keyword);
        StandInStep step { form->kind, words, {}, 0, int(i + 1) };
        if (form->text && !words.isEmpty())
            step.text = unescapeStandInText(line.mid(line.indexOf(keyword) + keyword.size() + 1));
        if (own) {
            if (format.check) {
                if (const QString why = format.check(step); !why.isEmpty())
                    return fail(why);
            }
        } else if (step.kind == StandInStep::Pause || step.kind == StandInStep::Scale) {
            bool ok = false;
            step.number = words.at(0).toDouble(&ok);
            if (!ok || step.number < 0)
                return fail(keyword + u" needs a number of 0 or more"_s);
        }
        scenario.steps.append(step);
    }
    return scenario;
}
