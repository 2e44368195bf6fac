// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>

namespace TestSupport {

// A setting written for the guard's lifetime, then removed again. No value
// (QVariant()) removes it at once too, for a test that needs it unset.
class SettingGuard
{
public:
    SettingGuard(const QString &key, const QVariant &value);
    ~SettingGuard();
    SettingGuard(const SettingGuard &) = delete;
    SettingGuard &operator=(const SettingGuard &) = delete;

private:
    QString m_key;
};

} // namespace TestSupport
