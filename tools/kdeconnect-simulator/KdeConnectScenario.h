// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A scenario of kdeconnect-simulator, one step per line
// (tools/scenarios/kdeconnect/README.md):
//
//   # comment                  blank lines and comments are skipped
//   phone D NAME...            a paired phone appears, reachable
//   stranger D NAME...         a phone appears, reachable but not paired
//   pair D, unpair D           the phone is paired, unpaired
//   reachable D, unreachable D the phone comes into reach, goes out of it
//   forget D                   the daemon forgets the phone (deviceRemoved)
//   ring D NUMBER|- [NAME...]  the phone rings ("-": no number); without a
//                              name the daemon gives the number as the name
//   missed D NUMBER|- [NAME...] the phone tells of a missed call
//   spoof D NUMBER [NAME...]   another connection sends the ring
//   pause MS                   MS milliseconds of scenario time pass
//   attach                     wait until a client has listed the phones
//   quit, start                the daemon leaves the bus, comes back (new unique name)
//   scale FACTOR               real time = scenario time x FACTOR
struct KdeConnectStep
{
    enum class Kind { Phone, Stranger, Pair, Unpair, Reachable, Unreachable, Forget, Ring, Missed, Spoof, Pause,
                      Attach, Quit, Start, Scale };
    Kind kind = Kind::Pause;
    QStringList words;
    double number = 0;
    int lineNumber = 0;
};

struct KdeConnectScenario
{
    QString fileName;
    QList<KdeConnectStep> steps;
};

std::optional<KdeConnectScenario> parseKdeConnectScenario(const QString &fileName, const QByteArray &contents,
                                                          QString *error);
