// SPDX-License-Identifier: MIT
#include "DesktopSettings.h"

#include "CallHistory.h"
#include "KVE_UserDefaults.h"

#include <mutex>

namespace DesktopSettings {

void registerDefaults()
{
    static std::once_flag once;
    // Should two threads call at once, one registers and the other waits here until that is done.
    std::call_once(once, [] {
        KVE_UserDefaults::registerDefault(true, QString::fromUtf16(notifyCallsKey));
        KVE_UserDefaults::registerDefault(false, QString::fromUtf16(keepRunningInTrayKey));
        // The value comes first, then the key; both are strings here, so swapping them would still
        // compile.
        KVE_UserDefaults::registerDefault(QString::fromUtf16(callsTab), QString::fromUtf16(mainWindowTabKey));
        CallHistory::registerDefaults();
    });
}

} // namespace DesktopSettings
