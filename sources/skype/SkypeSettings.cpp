// SPDX-License-Identifier: MIT
#include "SkypeSettings.h"

#include "CallSourceRegistry.h"

using namespace Qt::StringLiterals;

CallSourceRow skypeRow()
{
    CallSourceRow row;
    row.id = u"skype"_s;
    row.enabled.key = QString::fromUtf16(SkypeSettings::enabledKey);
    row.enabled.defaultValue = true;
    row.enabled.label = u"Skype"_s;
    return row;
}
