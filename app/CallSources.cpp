// SPDX-License-Identifier: MIT
#include "CallSources.h"

#include "AppController.h"
#include "BaresipSource.h"
#include "CallSourceSettings.h"
#include "KVE_UserDefaults.h"
#include "KdeConnectSource.h"
#include "ModemManagerSource.h"

namespace CallSources {

// Registers each call source with the controller under the settings key that switches it; only the
// SIP source also brings a callback, which passes its address settings on.
void addSip(AppController &controller, BaresipSource &sip)
{
    using namespace CallSourceSettings;
    // The settings are read when the callback runs, not here, so later edits count. It holds sip
    // by reference: the source must still exist then.
    controller.addCallSource(&sip, QString::fromUtf16(sipEnabledKey), [&sip] {
        sip.setAddress(KVE_UserDefaults::readDefault(QString::fromUtf16(sipAddressKey)).toString(),
            KVE_UserDefaults::readBoolDefault(QString::fromUtf16(sipAllowRemoteAddressKey)));
    });
}

void addModem(AppController &controller, ModemManagerSource &modem)
{
    controller.addCallSource(&modem, QString::fromUtf16(CallSourceSettings::modemEnabledKey));
}

void addKdeConnect(AppController &controller, KdeConnectSource &kdeConnect)
{
    controller.addCallSource(&kdeConnect, QString::fromUtf16(CallSourceSettings::kdeConnectEnabledKey));
}

} // namespace CallSources
