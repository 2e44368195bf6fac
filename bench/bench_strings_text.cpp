// SPDX-License-Identifier: MIT
// Hex, Base64 and percent escaping of 1 Mi UTF-16 units, each beside the plain
// Qt call that does the nearest thing (conversions included); and the
// case-insensitive containment test on short ASCII lines.
#include "KVE_NSStringAdditions.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QUrl>

#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;
namespace S = KVE_NSStringAdditions;

namespace {

// Times the text conversions of KVE_NSStringAdditions and a containment test, each followed by a
// Qt counterpart on the same input. The conversion benchmarks take their argument through input(),
// which picks the ASCII or the mixed text, and finish with label(), which reads the same argument
// to name the run and set its item count. Decoding benchmarks prepare their encoded input with Qt
// before the timed loop, so they do not depend on the encoder under test. The containment pair
// works on two fixed lists and takes no argument.
constexpr qsizetype textSize = 1024 * 1024;

// Printable ASCII without "%" (so percent escaping has nothing to decode first).
const QString &asciiText()
{
    static const QString text = [] {
        QRandomGenerator random(1);
        // The characters start out undefined; the loop below has to write every one before the
        // string is read.
        QString s(textSize, Qt::Uninitialized);
        for (QChar &c : s) {
            // bounded() excludes its limit, so the units run from 0x20 to 0x7E, space to tilde.
            char16_t unit = char16_t(0x20 + random.bounded(0x5F));
            c = unit == u'%' ? u'a' : unit;
        }
        return s;
    }();
    return text;
}

// One unit in four beyond ASCII: Latin-1, other BMP scripts.
const QString &mixedText()
{
    static const QString text = [] {
        QRandomGenerator random(2);
        // Each of these is a single UTF-16 unit, so any random order is valid text with no broken
        // surrogate pairs. In UTF-8 they take two or three bytes, which brings the whole text to
        // about 1.4 million bytes for 1 Mi units.
        static const char16_t wide[] = u"\u00E9\u00FC\u20AC\u4E2D\u0416\u05D0";
        QString s(textSize, Qt::Uninitialized);
        for (QChar &c : s) {
            if (random.bounded(4) == 0) {
                // The array also holds a terminating zero as its seventh element; the limit of 6
                // keeps it out of the text.
                c = wide[random.bounded(6)];
            } else {
                const char16_t unit = char16_t(0x20 + random.bounded(0x5F));
                c = unit == u'%' ? u'a' : unit;
            }
        }
        return s;
    }();
    return text;
}

// Reads range(0), so a benchmark that calls this or label() must be registered with an Arg. The
// first call for a text also builds it, which is why callers fetch it ahead of the timed loop.
const QString &input(benchmark::State &state)
{
    return state.range(0) == 0 ? asciiText() : mixedText();
}

void label(benchmark::State &state)
{
    state.SetLabel(state.range(0) == 0 ? "ascii" : "mixed");
    // Items are units of the original text even where the loop reads an encoded form. BM_FromHex
    // walks 2 Mi hex digits per iteration but counts 1 Mi items, so rates compare across encoding
    // and decoding.
    state.SetItemsProcessed(qint64(state.iterations()) * textSize);
}

void BM_ToHex(benchmark::State &state)
{
    const QString &text = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(S::convertToHex(text));
    label(state);
}

// Goes by way of UTF-8: U+00E9 becomes the bytes C3 A9, then "c3a9", then "C3A9".
void BM_ToHex_Qt(benchmark::State &state)
{
    const QString &text = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(text.toUtf8().toHex().toUpper()));
    label(state);
}

void BM_FromHex(benchmark::State &state)
{
    // Latin-1 gives one byte, hence two digits, per unit: "A" becomes "41". Units above U+00FF
    // have no Latin-1 byte, so this setup suits the ASCII text only.
    const QString hex = QString::fromLatin1(input(state).toLatin1().toHex());
    for (auto _ : state)
        benchmark::DoNotOptimize(S::convertFromHex(hex));
    label(state);
}

void BM_FromHex_Qt(benchmark::State &state)
{
    const QString hex = QString::fromLatin1(input(state).toLatin1().toHex());
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(QByteArray::fromHex(hex.toLatin1())));
    label(state);
}

void BM_ToBase64(benchmark::State &state)
{
    const QString &text = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(S::convertToBase64(text));
    label(state);
}

void BM_ToBase64_Qt(benchmark::State &state)
{
    const QString &text = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(text.toUtf8().toBase64()));
    label(state);
}

void BM_FromBase64(benchmark::State &state)
{
    // For the ASCII text this is 1,398,104 characters: 349,525 full groups of three bytes, and one
    // byte left over that is padded with "==".
    const QString base64 = QString::fromLatin1(input(state).toUtf8().toBase64());
    for (auto _ : state)
        benchmark::DoNotOptimize(S::convertFromBase64(base64));
    label(state);
}

void BM_FromBase64_Qt(benchmark::State &state)
{
    const QString base64 = QString::fromLatin1(input(state).toUtf8().toBase64());
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(QByteArray::fromBase64(base64.toLatin1())));
    label(state);
}

void BM_AddPercentEscapes(benchmark::State &state)
{
    const QString &text = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(S::addPercentEscapes(text));
    label(state);
}

void BM_AddPercentEscapes_Qt(benchmark::State &state)
{
    const QString &text = input(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(QUrl::toPercentEncoding(text)));
    label(state);
}

void BM_RemovePercentEscapes(benchmark::State &state)
{
    // Escaping works on UTF-8 bytes and leaves only letters, digits and "-._~" as they are. A
    // space grows to "%20" and U+20AC to the nine characters "%E2%82%AC", so the mixed input is
    // much longer than its item count.
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(input(state)));
    for (auto _ : state)
        benchmark::DoNotOptimize(S::removePercentEscapes(escaped));
    label(state);
}

void BM_RemovePercentEscapes_Qt(benchmark::State &state)
{
    const QString escaped = QString::fromLatin1(QUrl::toPercentEncoding(input(state)));
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromUtf8(QByteArray::fromPercentEncoding(escaped.toLatin1())));
    label(state);
}

// Lines as Skype sends them, and the phrases the call tracker looks for.
const QStringList lines{
    u"CALL 123 STATUS RINGING"_s,        u"CALL 123 TYPE INCOMING_PSTN"_s, u"CALL 123 PSTN_NUMBER +15555550100"_s,
    u"CALL 123 PARTNER_DISPNAME Ann Lee"_s, u"CALL 123 DURATION 75"_s,       u"CALL 123 STATUS FINISHED"_s,
    u"USER echo123 ONLINESTATUS ONLINE"_s, u"CALL 123 VAA_INPUT_STATUS FALSE"_s,
};
// Lower case against upper-case lines, so a case-sensitive search would find nothing. Each phrase
// occurs in exactly one line, which makes 4 hits in 32 tests; "CALL 123 VAA_INPUT_STATUS FALSE" is
// a near miss that follows "status finished" as far as its "f".
const QStringList phrases{u"status ringing"_s, u"status finished"_s, u" duration "_s, u"partner_dispname"_s};

void BM_ContainsCaseInsensitive(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &line : lines) {
            for (const QString &phrase : phrases)
                benchmark::DoNotOptimize(S::containsString(line, phrase, false));
        }
    }
    // One item is one line tested for one phrase, 8 by 4 or 32 per iteration. label() cannot serve
    // here, as this pair is registered without an argument for range(0) to read.
    state.SetItemsProcessed(qint64(state.iterations()) * lines.size() * phrases.size());
}

void BM_ContainsCaseInsensitive_Qt(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QString &line : lines) {
            for (const QString &phrase : phrases)
                benchmark::DoNotOptimize(line.contains(phrase, Qt::CaseInsensitive));
        }
    }
    state.SetItemsProcessed(qint64(state.iterations()) * lines.size() * phrases.size());
}

} // namespace

BENCHMARK(BM_ToHex)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToHex_Qt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Only argument 0, here and for the Qt counterpart: the Latin-1 step in their setup would lose
// most of the non-ASCII units of the mixed text.
BENCHMARK(BM_FromHex)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromHex_Qt)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToBase64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToBase64_Qt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromBase64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromBase64_Qt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPercentEscapes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddPercentEscapes_Qt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemovePercentEscapes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemovePercentEscapes_Qt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainsCaseInsensitive);
BENCHMARK(BM_ContainsCaseInsensitive_Qt);

BENCHMARK_MAIN();
