// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Start at login through XDG Autostart: a desktop entry named after the
// application id in $XDG_CONFIG_HOME/autostart (default ~/.config/autostart),
// computed on every call so that tests can point it elsewhere.
namespace Autostart {

// $XDG_CONFIG_HOME/autostart/com.corvane.skypemonitor.desktop
QString filePath();

// True when the file exists and does not say Hidden=true (the desktop's way
// of switching an autostart entry off without removing it).
bool isEnabled();

// Writes the entry (atomically, creating the folder): Exec runs program,
// which must be absolute, with arguments; name is the entry's Name. False,
// with the reason in error, when it cannot be written.
bool enable(const QString &program, const QStringList &arguments, const QString &name, QString *error = nullptr);

// Removes the entry; true when it is gone (or was never there).
bool disable(QString *error = nullptr);

// The Exec value that runs program with arguments: the program always
// quoted, other arguments quoted when they hold a reserved character, then
// escaped as a desktop entry's string. Nothing for a relative program or text
// with control characters, which an Exec line cannot carry.
std::optional<QString> execValue(const QString &program, const QStringList &arguments);

} // namespace Autostart
