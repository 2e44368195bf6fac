// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class CallSource;

// What a source is handed its settings through: the app reads them from the
// settings store, tests from a table of their own.
struct CallSourceSettingsReader
{
    std::function<QString(const QString &key)> text;
    std::function<bool(const QString &key)> flag;
};

// One setting of a call source, as the settings store registers it and the
// preferences show it.
struct CallSourceSetting
{
    enum class Kind {
        Switch, // a check box, a bool
        Text, // a line edit, a string
    };

    QString key;
    Kind kind = Kind::Switch;
    QVariant defaultValue;
    // "ui" keys: the check box's text or the field's label, and its tooltip.
    QString label;
    QString toolTip;
    // A text field's placeholder, shown as it is.
    QString placeholder;
    // A text field: why value cannot be used, translated (empty when it can),
    // read with the source's other settings. Unset: any value is fine.
    std::function<QString(const QString &value, const CallSourceSettingsReader &settings)> problem;
};

// One row of the registration table: everything the monitor, the settings
// store and the preferences need of a source. sources/README.md says how to
// add one.
struct CallSourceRow
{
    // A short stable id ("skype", "sip", "modem", "kdeconnect").
    QString id;
    // The switch that turns the source on: key, default, label, tooltip.
    CallSourceSetting enabled;
    // Its other settings, shown under the switch and enabled with it.
    QList<CallSourceSetting> settings;
    // Makes the source. Unset for Skype, which the controller follows
    // through its SkypeApi rather than as a CallSource.
    std::function<std::unique_ptr<CallSource>()> make;
    // Hands the source its settings before each start. Unset: it has none.
    std::function<void(CallSource &source, const CallSourceSettingsReader &settings)> configure;
};

namespace CallSourceRegistry {

// Every source this build has, in the order the preferences show them.
const QList<CallSourceRow> &rows();
// The row of id, or null.
const CallSourceRow *row(QStringView id);
// Every row's settings, switches included, with their defaults: what the
// settings store registers.
QVariantMap defaults();

} // namespace CallSourceRegistry
