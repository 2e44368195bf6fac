// SPDX-License-Identifier: MIT
#include "CommandLine.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

QString helpText(const QCommandLineParser &parser, const QString &program)
{
    QString text = parser.helpText();
    // The usage line names the program as it was started, or (without an
    // application object) not at all: give its plain name.
    const QString started
        = QCoreApplication::instance() ? QCoreApplication::arguments().value(0) : u"<executable_name>"_s;
    // An empty name would match at index 0 and put program in front of the whole text, so it
    // counts as not found. Only the first match is replaced: "Usage: ./bin/tool [options]" becomes
    // "Usage: tool [options]".
    if (const qsizetype at = started.isEmpty() ? -1 : text.indexOf(started); at >= 0)
        text.replace(at, started.size(), program);
    return text;
}

} // namespace

namespace CommandLine {

QString version()
{
    return QStringLiteral(CORVANE_VERSION);
}

void addStandardOptions(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
}

std::optional<int> parse(QCommandLineParser &parser, const QStringList &arguments, const QString &program)
{
    // Unlike process(), parse() does not end the program, so the status can go back to the caller.
    // Errors are checked first: an unknown option beside --help gives 2.
    if (!parser.parse(arguments))
        return usageError(parser, program, parser.errorText());
    // addStandardOptions() must have run before this, as isSet() warns and gives false for
    // undefined options. Help wins over --version when both are given.
    if (parser.isSet(u"help"_s) || parser.isSet(u"help-all"_s)) {
        print(stdout, helpText(parser, program));
        return 0;
    }
    if (parser.isSet(u"version"_s)) {
        print(stdout, program + u' ' + version() + u'\n');
        return 0;
    }
    return std::nullopt;
}

int usageError(const QCommandLineParser &parser, const QString &program, const QString &message)
{
    print(stderr, program + u": "_s + message + u'\n' + helpText(parser, program));
    return 2;
}

} // namespace CommandLine
