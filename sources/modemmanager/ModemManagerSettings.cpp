// SPDX-License-Identifier: MIT
#include "ModemManagerSettings.h"

#include "CallSourceRegistry.h"
#include "ModemManagerSource.h"

using namespace Qt::StringLiterals;

CallSourceRow modemmanagerRow()
{
    CallSourceRow row;
    row.id = u"modem"_s;
    row.enabled.key = QString::fromUtf16(ModemManagerSettings::enabledKey);
    row.enabled.defaultValue = true;
    row.enabled.label = u"Phone modems (ModemManager)"_s;
    row.enabled.toolTip = u"Calls of a modem with voice that ModemManager runs."_s;
    row.make = [] { return std::make_unique<ModemManagerSource>(); };
    return row;
}
