// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

#include <optional>

// A scenario: what the simulated Skype does, one step per line.
//
//   # comment                 blank lines and comments are skipped
//   <- TEXT                   Notify(TEXT) to the attached client
//   pause MS                  let MS milliseconds of scenario time pass
//   answer CALL ID PROP [V]   GET CALL ID PROP answers this line
//   expect COMMAND            wait until the client has sent COMMAND
//   attach                    wait until a client has attached
//   name-reply TEXT           what NAME answers from now on ("OK")
//   name-delay MS             NAME answers after MS milliseconds (the prompt)
//   spoof TEXT                Notify(TEXT) from another connection; it must be refused
//   ignore COMMAND            commands that begin with COMMAND get no reply at all
//   quit                      Skype quits: com.Skype.API loses its owner
//   start                     Skype starts again, under a new unique name
//   scale FACTOR              real time = scenario time x FACTOR
//
// In TEXT, COMMAND and answers, \n, \t, \\ and \xHH stand for a line feed, a
// tab, a backslash and the character U+00HH (\x20 keeps a trailing space).
struct ScenarioStep
{
    enum class Kind { Notify, Pause, Answer, Expect, Attach, NameReply, NameDelay, Spoof, Ignore, Quit, Start, Scale };
    Kind kind = Kind::Notify;
    QString text;
    double number = 0;
    int lineNumber = 0;
};

struct Scenario
{
    QString fileName;
    QList<ScenarioStep> steps;
};

struct ScenarioError
{
    QString message;
};

// Reads a scenario; on a malformed line, gives the line's number and why.
std::optional<Scenario> parseScenario(const QString &fileName, const QByteArray &contents, ScenarioError *error);
QString unescapeScenarioText(const QString &text);
