// SPDX-License-Identifier: MIT
// Delimited lines: any text with the CSV, TSV and a fuzzed delimiter; and
// fields written quoted (inner quotes doubled) read back as they were.
#include "KVE_NSStringAdditions.h"
#include "StringFuzzSupport.h"

#include <QStringList>

namespace S = KVE_NSStringAdditions;
using namespace StringFuzzSupport;

namespace {

void checkSplit(const QString &text, const QString &delimiter)
{
    const QStringList fields = S::arrayByParsingLineDelimitedWithDelimiter(text, delimiter);
    const qsizetype segments = delimiter.isEmpty() ? 1 : text.count(delimiter) + 1;
    if (fields.size() > segments)
        die("more fields than segments", text);
    qsizetype total = 0;
    for (const QString &field : fields) {
        if (field.isNull())
            die("a null field", text);
        total += field.size();
    }
    if (total > text.size())
        die("fields longer than the line", text);
}

// A field that quoting must carry through: it may hold delimiters, quotes
// and anything else inside, but starts and ends with a visible ASCII
// character other than a quote (the reader trims white space and quotes).
//
// Known faults of the reader, left out here so that the target looks beyond
// them: a quoted field that starts with the delimiter (the line ",x" with its
// quotes reads as the two fields "" and "x"), and the text <<quote>>, which
// the reader uses as a placeholder and gives back as a quote.
bool isCarriedField(const QString &field)
{
    const auto visible = [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F && c != u'"'; };
    return !field.isEmpty() && visible(field.front()) && visible(field.back()) && field.front() != u','
        && !field.contains(QStringLiteral("<<quote>>"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    forEachReading(data, size, [](const QString &text) {
        checkSplit(text, QStringLiteral(","));
        checkSplit(text, QStringLiteral("\t"));
        if (!text.isEmpty())
            checkSplit(text.mid(1), text.left(1));

        // Line feeds of the input separate the fields of one CSV line.
        QStringList fields;
        for (const QString &field : text.split(u'\n')) {
            if (isCarriedField(field))
                fields.append(field);
        }
        if (fields.isEmpty())
            return;
        QStringList quoted;
        for (const QString &field : fields)
            quoted.append(u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"');
        const QString line = quoted.join(u',');
        if (S::arrayByParsingCSVLine(line) != fields)
            die("quoted fields did not read back", line);
    });
    return 0;
}
