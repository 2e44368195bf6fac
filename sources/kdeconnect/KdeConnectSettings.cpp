// SPDX-License-Identifier: MIT
#include "KdeConnectSettings.h"

#include "CallSourceRegistry.h"
#include "KdeConnectSource.h"

using namespace Qt::StringLiterals;

// Builds the settings row of the KDE Connect source: its id, a switch that is on unless the
// setting says otherwise, its texts, and a factory making a new source per call.
CallSourceRow kdeconnectRow()
{
    CallSourceRow row;
    row.id = u"kdeconnect"_s;
    row.enabled.key = QString::fromUtf16(KdeConnectSettings::enabledKey);
    row.enabled.defaultValue = true;
    row.enabled.label = u"Android phones (KDE Connect)"_s;
    row.enabled.toolTip
        = u"Calls of a phone paired with KDE Connect, with its telephony plugin on. KDE Connect tells of the ring only."_s;
    row.make = [] { return std::make_unique<KdeConnectSource>(); };
    return row;
}
