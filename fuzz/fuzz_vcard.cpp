// SPDX-License-Identifier: MIT
// The vCard reader: any bytes read as a file, and any text written as a
// card's name (escaped, folded inside UTF-8 sequences) read back as it was.
#include "VCardReader.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void die(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "invariant broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

void checkFile(std::string_view data)
{
    qsizetype handed = 0;
    const VCardReader::Result result = VCardReader::read(data, [&](const VCardReader::Card &card) {
        ++handed;
        if (card.name.size() > VCardReader::maxNameLength + 1)
            die("a name longer than the bound", card.name.left(80));
        for (const QChar c : card.name) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                die("a control character in a name", card.name);
        }
        if (qsizetype(card.numbers.size()) > VCardReader::maxProperties)
            die("more numbers than properties");
        for (const std::string &number : card.numbers) {
            if (number.empty())
                die("an empty number");
        }
    });
    if (handed != result.cards)
        die("cards counted and handed differ");
    if (qsizetype(data.size()) > VCardReader::maxFileSize && result.cards != 0)
        die("a file beyond the bound was read");
}

// name as FN: escaped as RFC 6350 says, folded every 75 octets.
std::string cardWithName(const QString &name)
{
    std::string value;
    for (const char c : name.toUtf8().toStdString()) {
        if (c == '\\' || c == ',' || c == ';')
            value += '\\';
        if (c == '\n') {
            value += "\\n";
            continue;
        }
        value += c;
    }
    std::string line = "FN:" + value, folded;
    for (size_t i = 0; i < line.size(); i += 75)
        folded += (i == 0 ? "" : "\r\n ") + line.substr(i, 75);
    return "BEGIN:VCARD\r\nVERSION:4.0\r\n" + folded + "\r\nTEL:1\r\nEND:VCARD\r\n";
}

void checkName(const QString &name)
{
    // What the reader makes of a name: control characters as spaces.
    QString expected = name;
    bool blank = true;
    for (QChar &c : expected) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = u' ';
        blank = blank && c.isSpace();
    }
    // A carriage return ends the line it is written in; a byte order mark
    // at the start of a value is dropped as UTF-8 is read.
    if (blank || expected.size() > VCardReader::maxNameLength || name.contains(u'\r') || name.startsWith(u'\uFEFF'))
        return;
    QString read;
    VCardReader::read(cardWithName(name), [&](const VCardReader::Card &card) { read = card.name; });
    if (read != expected)
        die("a name did not read back", expected + QStringLiteral(" / ") + read);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    checkFile(bytes);
    checkName(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
    return 0;
}
