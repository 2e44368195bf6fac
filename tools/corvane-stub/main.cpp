// SPDX-License-Identifier: MIT
// corvane-stub: an osascript-compatible stand-in for Corvane that understands
// the monitor's two scripts and keeps their call-log entries in SQLite.
#include "CallLog.h"
#include "ControlEscapes.h"
#include "CorvaneScript.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr char usage[] =
    "usage: corvane-stub [-l AppleScript] [-s flags] [-e statement]... [programfile | -] [argument...]\n"
    "       corvane-stub list\n"
    "Runs the Corvane call-detected and call-end scripts (from -e statements, a file or\n"
    "standard input) against a call log in $CORVANE_STUB_DB, else\n"
    "$XDG_DATA_HOME/corvane-stub/calls.sqlite; 'list' prints its entries, oldest first.\n";

void printError(const QString &message)
{
    const QByteArray line = "corvane-stub: " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

int fail(const QString &message)
{
    printError(message);
    return 1;
}

// One field of a list line: the separators and the escape character escaped,
// and every other control character too (\xHH, \u{HHHH}), so that a caller's
// name cannot drive the terminal the list is read in.
QString listField(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += u"\\\\"_s; break;
        case u'\t': out += u"\\t"_s; break;
        case u'\n': out += u"\\n"_s; break;
        case u'\r': out += u"\\r"_s; break;
        default:
            if (ControlEscapes::isControl(c.unicode()))
                ControlEscapes::append(out, c.unicode());
            else
                out += c;
        }
    }
    return out;
}

QString listDate(const QDateTime &date)
{
    return date.isValid() ? date.toUTC().toString(Qt::ISODate) : QString();
}

int list()
{
    const QString path = CallLog::defaultPath();
    // Listing never creates a log: no file, no entries.
    if (!QFile::exists(path))
        return 0;
    CallLog log;
    if (!log.open(path, false))
        return fail(log.errorString());
    const std::optional<QList<CallLog::Entry>> entries = log.entries();
    if (!entries)
        return fail(log.errorString());
    QByteArray out;
    for (const CallLog::Entry &e : *entries) {
        const QStringList fields = {listField(e.identifier), listField(e.number), listField(e.name),
                                    listField(e.device),     listField(e.note),   listDate(e.startDate),
                                    listDate(e.endDate)};
        out += fields.join(u'\t').toUtf8() + '\n';
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<QByteArray> readAll(std::FILE *stream)
{
    QByteArray data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        data.append(buffer, qsizetype(n));
    if (std::ferror(stream))
        return std::nullopt;
    return data;
}

QString decodeSource(QByteArray data)
{
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    return QString::fromUtf8(data);
}

int runScript(const QString &source)
{
    const CorvaneScript::Script script = CorvaneScript::parse(source);
    if (const auto *error = std::get_if<CorvaneScript::Error>(&script))
        return fail(error->message);

    CallLog log;
    if (!log.open(CallLog::defaultPath(), true))
        return fail(log.errorString());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (const auto *detected = std::get_if<CorvaneScript::CallDetected>(&script)) {
        if (!log.addEntry(detected->identifier, detected->number, detected->name, detected->device, now))
            return fail(log.errorString());
        return 0;
    }
    const auto &ended = std::get<CorvaneScript::CallEnded>(script);
    // An unknown identifier is an error inside the script's try block: it
    // ends the script quietly.
    if (!log.endEntry(ended.identifier, ended.text, now) && !log.errorString().isEmpty())
        return fail(log.errorString());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    if (args.size() == 1 && args.first() == u"list")
        return list();

    QStringList statements;
    QString programFile;
    bool haveProgram = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        // After the program (or with -e statements, the first plain
        // argument) everything is an argument of the script, which the two
        // Corvane scripts do not use.
        if (haveProgram || (!statements.isEmpty() && !arg.startsWith(u'-')))
            break;
        if (arg == u"-h" || arg == u"--help") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == u"-e" || arg == u"-l" || arg == u"-s") {
            if (i + 1 == args.size())
                return fail(u"option %1 needs a value"_s.arg(arg));
            const QString &value = args.at(++i);
            if (arg == u"-e")
                statements.append(value);
            else if (arg == u"-l" && value.compare(u"AppleScript", Qt::CaseInsensitive) != 0)
                return fail(u"only the AppleScript language is understood, not %1"_s.arg(value));
            continue;
        }
        if (arg == u"-i")
            continue;
        if (arg.startsWith(u'-') && arg != u"-")
            return fail(u"unknown option %1 (see --help)"_s.arg(arg));
        programFile = arg;
        haveProgram = true;
    }

    if (!statements.isEmpty())
        return runScript(statements.join(u'\n'));

    std::optional<QByteArray> data;
    if (!haveProgram || programFile == u"-") {
        data = readAll(stdin);
    } else {
        QFile file(programFile);
        if (!file.open(QIODevice::ReadOnly))
            return fail(u"cannot read %1: %2"_s.arg(programFile, file.errorString()));
        data = file.readAll();
    }
    if (!data)
        return fail(u"cannot read the script"_s);
    return runScript(decodeSource(*std::move(data)));
}
