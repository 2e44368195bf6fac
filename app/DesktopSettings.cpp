// SPDX-License-Identifier: MIT
#include "DesktopSettings.h"

#include "KVE_UserDefaults.h"

#include <mutex>

namespace DesktopSettings {

// Gives notifyCalls and keepRunningInTray their fallback values; call_once makes a repeated call
// do nothing and a concurrent one wait for the first.
void registerDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        KVE_UserDefaults::registerDefault(true, QString::fromUtf16(notifyCallsKey));
        KVE_UserDefaults::registerDefault(false, QString::fromUtf16(keepRunningInTrayKey));
    });
}

} // namespace DesktopSettings
