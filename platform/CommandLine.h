// SPDX-License-Identifier: MIT
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

// What the project's programs share on the command line: --help and
// --version, and usage errors that end the program with status 2.
namespace CommandLine {

// The project's version, e.g. "1.0.0".
QString version();

// Adds --help and --version to parser.
void addStandardOptions(QCommandLineParser &parser);

// Parses arguments (the program name first) for program, which needs no
// application object. --help prints the help text on standard output and
// gives 0; --version prints "<program> <version>" and gives 0; an unknown
// option or a missing value prints the error and the usage on standard
// error and gives 2. Otherwise nothing: the program goes on with parser.
std::optional<int> parse(QCommandLineParser &parser, const QStringList &arguments, const QString &program);

// A usage error found after parse(): message and the usage on standard
// error; gives 2.
int usageError(const QCommandLineParser &parser, const QString &program, const QString &message);

} // namespace CommandLine
