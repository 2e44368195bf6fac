// SPDX-License-Identifier: MIT
#include "CallSources.h"

#include "AppController.h"
#include "BaresipSource.h"
#include "CallSourceSettings.h"
#include "KVE_UserDefaults.h"

namespace CallSources {

void addSip(AppController &controller, BaresipSource &sip)
{
    using namespace CallSourceSettings;
    controller.addCallSource(&sip, QString::fromUtf16(sipEnabledKey), [&sip] {
        sip.setAddress(KVE_UserDefaults::readDefault(QString::fromUtf16(sipAddressKey)).toString(),
            KVE_UserDefaults::readBoolDefault(QString::fromUtf16(sipAllowRemoteAddressKey)));
    });
}

} // namespace CallSources
