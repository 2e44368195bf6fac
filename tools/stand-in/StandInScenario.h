// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A step of a stand-in's scenario (skype-simulator, modem-simulator,
// kdeconnect-simulator): one line of its file. A stand-in's own kinds of step
// count from 0; the steps every stand-in plays the same way have the kinds
// below:
//
//   # comment       blank lines and comments are skipped
//   pause MS        MS milliseconds of scenario time pass
//   attach          wait until a client has read what the service holds
//   quit            the service leaves the bus
//   start           it comes back under a new unique name
//   scale FACTOR    real time = scenario time x FACTOR, for the rest of the file
struct StandInStep
{
    enum Common : int { Pause = -1, Attach = -2, Quit = -3, Start = -4, Scale = -5 };

    int kind = Pause;
    QStringList words; // the step's arguments, as written
    QString text; // of a text step: the rest of its line, escapes read
    double number = 0; // pause, scale; whatever else a stand-in reads into it
    int lineNumber = 0;
};

struct StandInScenario
{
    QString fileName;
    QList<StandInStep> steps;
};

// A stand-in's own step: its kind and how many arguments it takes. A text
// step also reads the rest of its line as one text, its own spaces kept (a
// value of Skype's may end in one), with \n, \t, \\ and \xHH read as a line
// feed, a tab, a backslash and the character U+00HH.
struct StandInStepForm
{
    int kind;
    int minWords;
    int maxWords; // -1: any number
    bool text = false;
};

// How a stand-in's files are written beside the common steps.
struct StandInFormat
{
    // The stand-in's own steps by keyword. A form may take a common step's
    // keyword and kind: the step is then read the stand-in's way (check
    // reads its number).
    QHash<QString, StandInStepForm> forms;
    // Reads more of a step of the stand-in's forms and gives why it is
    // malformed, or nothing.
    std::function<QString(StandInStep &)> check;
    // Steps known by their whole line (skype-simulator's): a line that fits
    // no form is an "unknown step: LINE". Otherwise an unknown keyword is an
    // unknown step "KEYWORD" and a known one with too few or too many
    // arguments has the "wrong number of arguments".
    bool wholeLines = false;
};

// Reads a scenario of the common steps and of format's; on a malformed line,
// error says where and why.
std::optional<StandInScenario> parseStandInScenario(
    const QString &fileName, const QByteArray &contents, const StandInFormat &format, QString *error);

// The escapes of a text step read: \n, \t, \\, \xHH; any other backslash is
// kept as it is.
QString unescapeStandInText(const QString &text);
