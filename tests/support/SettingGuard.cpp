// SPDX-License-Identifier: MIT
#include "SettingGuard.h"

#include "KVE_UserDefaults.h"

namespace TestSupport {

// Sets a default for the guard's lifetime, or removes it for an invalid value; the destructor
// removes the key, restoring nothing.
SettingGuard::SettingGuard(const QString &key, const QVariant &value)
    : m_key(key)
{
    if (!value.isValid())
        KVE_UserDefaults::removeDefault(key);
    else
        KVE_UserDefaults::writeDefault(value, key);
}

SettingGuard::~SettingGuard()
{
    KVE_UserDefaults::removeDefault(m_key);
}

} // namespace TestSupport
