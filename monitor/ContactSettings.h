// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// The settings of caller names from the user's contacts (ContactDirectory),
// registered with the controller's.
namespace ContactSettings {

// The folders the user added (an array of strings; those always read are
// not in it).
inline constexpr char16_t contactFoldersKey[] = u"contactFolders";
// The region of numbers written without a country code: an upper-case
// ISO 3166 code, empty for the time zone's.
inline constexpr char16_t contactRegionKey[] = u"contactRegion";
// A contact's name even where the service gave one (NO).
inline constexpr char16_t preferContactNamesKey[] = u"preferContactNames";

// The three with their defaults: no folders, the time zone's region, NO.
QVariantMap defaults();

// The folders a value of contactFolders names: its non-empty strings, a
// leading "~/" as the home folder.
QStringList userFolders(const QVariant &value);
// The region a value of contactRegion names: two letters, upper-cased;
// empty (the time zone's) for anything else.
QString region(const QVariant &value);

} // namespace ContactSettings
