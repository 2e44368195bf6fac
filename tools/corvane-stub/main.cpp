// SPDX-License-Identifier: MIT
// corvane-stub: an osascript-compatible stand-in for Corvane that understands
// the monitor's two scripts and keeps their call-log entries in SQLite.
#include "CallLog.h"
#include "CommandLine.h"
#include "ControlEscapes.h"
#include "CorvaneScript.h"

#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Runs one command and turns its outcome into an exit code: 0 when it worked, 1 when fail() or a
// failed flush of the list ends it. The list command opens the log read-only and prints one
// tab-separated line per entry. Otherwise the script text comes from the -e statements, a file or
// standard input, is parsed into one of the known calls, and is then written to the log as a new
// entry or the end of an existing one. Error messages go to standard error, so standard output
// carries only the list.
void printError(const QString &message)
{
    const QByteArray line = "corvane-stub: " + message.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// Returns the exit code, so that callers can report and leave in one statement.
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
        // Doubling the backslash keeps the escapes unambiguous: a real tab prints as \t, while a
        // backslash followed by t prints as \\t.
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

// An unset date gives an empty field, which keeps the later columns in place.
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
    if (!log.open(path, CallLog::OpenMode::ReadOnly))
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

// Returns empty data for an empty stream, and nullopt only for a read error.
std::optional<QByteArray> readAll(std::FILE *stream)
{
    QByteArray data;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        data.append(buffer, qsizetype(n));
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(stream))
        return std::nullopt;
    return data;
}

QString decodeSource(QByteArray data)
{
    // A UTF-8 byte order mark would otherwise become a symbol token at the start, and neither
    // script would match.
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
    if (!log.open(CallLog::defaultPath(),
            CallLog::isExplicitPath() ? CallLog::OpenMode::Create : CallLog::OpenMode::CreateWithFolder))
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
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));

    // The program name counts as the first argument, so only a lone "list" is the command. With
    // anything more, "list" goes through the parser and is taken as a script file.
    if (args.size() == 2 && args.at(1) == u"list")
        return list();

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"An osascript-compatible stand-in for Corvane: runs the monitor's call-detected and call-end\n"
        u"scripts (from -e statements, a file or standard input) against a call log in $CORVANE_STUB_DB,\n"
        u"else $XDG_DATA_HOME/corvane-stub/calls.sqlite.\n"
        u"'corvane-stub list' prints its entries, oldest first."_s);
    // As for osascript, the program file ends the options: what follows it
    // (or, with -e statements, the first plain argument) belongs to the
    // script, which the two Corvane scripts do not use.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    CommandLine::addStandardOptions(parser);
    const QCommandLineOption statementOption(u"e"_s, u"One line of the script; may be given several times."_s,
                                             u"statement"_s);
    const QCommandLineOption languageOption(u"l"_s, u"The script's language; only AppleScript."_s, u"language"_s);
    const QCommandLineOption flagsOption(u"s"_s, u"Output flags (accepted; the scripts print nothing)."_s,
                                         u"flags"_s);
    const QCommandLineOption interactiveOption(u"i"_s, u"Accepted and ignored."_s);
    parser.addOptions({statementOption, languageOption, flagsOption, interactiveOption});
    parser.addPositionalArgument(u"programfile"_s, u"The script file, or - for standard input (the default)."_s,
                                 u"[programfile | -]"_s);
    parser.addPositionalArgument(u"argument"_s, u"Arguments of the script (not used)."_s, u"[argument...]"_s);
    // A value means that the run ends here with that exit code.
    if (const std::optional<int> exitCode = CommandLine::parse(parser, args, u"corvane-stub"_s))
        return *exitCode;

    // Each -l given is checked, not just the last, and case does not matter: "applescript" passes.
    for (const QString &language : parser.values(languageOption)) {
        if (language.compare(u"AppleScript", Qt::CaseInsensitive) != 0)
            return fail(u"only the AppleScript language is understood, not %1"_s.arg(language));
    }
    const QStringList statements = parser.values(statementOption);
    // Each -e is one line, so "-e try -e ..." gives the same tokens as a file with those lines.
    // Statements win over a program file, which is then not read.
    if (!statements.isEmpty())
        return runScript(statements.join(u'\n'));

    const QStringList positional = parser.positionalArguments();
    const bool haveProgram = !positional.isEmpty();
    const QString programFile = haveProgram ? positional.first() : QString();
    std::optional<QByteArray> data;
    // With no program file, or with "-", the script is read from standard input.
    if (!haveProgram || programFile == u"-") {
        data = readAll(stdin);
    } else {
        QFile file(programFile);
        // The two-argument arg() fills both places in one pass, so a "%2" in the file name is not
        // replaced.
        if (!file.open(QIODevice::ReadOnly))
            return fail(u"cannot read %1: %2"_s.arg(programFile, file.errorString()));
        data = file.readAll();
    }
    // Only the standard input branch can leave data empty of a value; the file branch always sets
    // it.
    if (!data)
        return fail(u"cannot read the script"_s);
    return runScript(decodeSource(*std::move(data)));
}
