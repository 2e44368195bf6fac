// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <string>

// How a caller's number and a contact's are compared: phone numbers as their
// E.164 form through libphonenumber, against the user's region for numbers
// written without a country code ("030 1234567" is "+49301234567" for DE);
// what libphonenumber cannot read (short codes, "*100#") by its exact
// digits; SIP addresses by their address.
namespace ContactNumbers {

// The E.164 form of number ("+49301234567") read as one integer
// (49301234567), as libphonenumber parses it against region (an ISO 3166
// code); nothing when it cannot. An extension (";ext=12", " ext. 12") is no
// part of it: the network sends none.
std::optional<quint64> e164(const std::string &number, const std::string &region);

// The regions libphonenumber knows numbers of (ISO 3166 codes), sorted.
QStringList regions();

// What a number libphonenumber cannot read is matched by: its text without
// the separators people write (spaces, "-", ".", "(", ")", "/"), so
// "*100#" is "*100#" and "22 33" is "2233".
QString exactDigits(QStringView number);

// Whether text is a SIP address rather than a number: it holds "@", or
// starts with "sip:" or "sips:".
bool isSipAddress(QStringView text);
// A SIP address as compared: without its scheme, display name, parameters
// and headers, lower-cased ("Alice <sip:Alice@Example.org;transport=tcp>" is
// "alice@example.org"); empty when no user and host are left.
QString sipAddress(QStringView text);

} // namespace ContactNumbers
