// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A small reader of vCard files (RFC 2425/2426 and 6350, and the 2.1 that
// phones still write) that takes from each card only what names a caller:
// the name, the phone numbers and the SIP addresses. An Android export (2.1,
// a quoted-printable name with a soft line break):
//
//   BEGIN:VCARD
//   VERSION:2.1
//   FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=91=20=C3=91=
//   =20=C3=91
//   TEL;CELL;PREF:123456
//   END:VCARD
//
// and a 4.0 card with an escaped comma, a property group, a folded tel: URI
// and a SIP address:
//
//   BEGIN:VCARD
//   VERSION:4.0
//   FN:Mr. John Richter\, James Doe Sr.
//   item1.TEL;VALUE=uri;TYPE="voice,cell":tel:+1-555-555-01
//    00;ext=12
//   IMPP:sip:alice@example.org
//   END:VCARD
//
// Time and memory are linear in the size of the data, whatever it holds.
namespace VCardReader {

// A file larger than this is not read.
inline constexpr qsizetype maxFileSize = 10 * 1024 * 1024;
// A card with more properties than this is skipped.
inline constexpr int maxProperties = 10000;
// A longer name is cut, a surrogate pair kept whole, and ends in "…".
inline constexpr qsizetype maxNameLength = 1024;

struct Card
{
    // FN, else N as "given family", else the first unit of ORG; control
    // characters read as spaces; empty when the card names nobody.
    QString name;
    // Every TEL value as the card writes it (UTF-8, a tel: URI included).
    std::vector<std::string> numbers;
    // Every sip: or sips: IMPP value and every X-SIP value, as written.
    QStringList addresses;
};

struct Result
{
    // The complete cards, each handed to onCard.
    qsizetype cards = 0;
    // Why the file, or some of its cards, was skipped or cut (English, for
    // the system log); empty when everything was read.
    QString problem;
};

// Hands each complete card of data to onCard; the card's storage is reused
// for the next one. A UTF-8 byte order mark is skipped; lines end in CRLF, LF
// or CR. Data that holds no card at all, a card without END:VCARD and one
// with more than maxProperties properties are skipped and named in problem.
Result read(std::string_view data, const std::function<void(const Card &)> &onCard);

} // namespace VCardReader
