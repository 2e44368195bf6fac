// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QVariantMap>

// What the end-to-end suites share: the monitor's settings written before it
// starts, and the call-log entries corvane-stub keeps.
namespace E2eSupport {

// Writes the monitor's own settings domain under home (its
// XDG_CONFIG_HOME being home/.config), replacing what was there.
bool writeMonitorSettings(const QString &home, const QVariantMap &values);

struct StubEntry
{
    QString identifier, number, name, device, note, start, end;
};
// `corvane-stub list` run in environment, escapes undone; nothing on failure.
QList<StubEntry> stubEntries(const QString &stub, const QProcessEnvironment &environment);

} // namespace E2eSupport
