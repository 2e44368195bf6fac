// SPDX-License-Identifier: MIT
// The contact index on 100 000 contacts of two numbers each. Targets, against
// yardsticks measured in the same run:
// - loading them (BM_Load, from scratch: listing, reading, parsing the cards,
//   libphonenumber, sorting) within 1.3x of parsing their 200 000 numbers
//   with libphonenumber alone (BM_ParseNumbersAlone); one file per contact
//   (vdirsyncer, khard, KDE Connect) and 1000 per file (an export);
// - looking a caller up in the index by the parsed form (BM_Lookup) within
//   0.1x of one libphonenumber parse (BM_ParseOneNumber);
// - at most 300 bytes of memory per number (BM_Load's bytes_per_number:
//   the heap in use after the build less before, over the numbers).
// BM_ReadHostile reads 8 MB cards made to be slow (a fold after every byte,
// thousands of parameters, a soft line break on every line) against 8 MB of
// plain cards: the reader's time stays linear in the size.
#include "BenchMain.h"
#include "ContactIndex.h"
#include "VCardReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <phonenumbers/phonenumberutil.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int contactCount = 100000;
const std::string region = "US";

// The i-th contact's two numbers, one written international, one national.
std::pair<std::string, std::string> numbersOf(int i)
{
    const int area = 201 + i % 700, exchange = 200 + (i / 700) % 800, line = i % 10000;
    char international[32], national[32];
    std::snprintf(international, sizeof international, "+1 %03d-%03d-%04d", area, exchange, line);
    std::snprintf(national, sizeof national, "(%03d) %03d-%04d", area, (exchange + 1) % 800 + 200, line);
    return { international, national };
}

QByteArray cardOf(int i)
{
    static const char *const given[] = { "Ann", "Bob", "Zoë", "Jürgen", "Mia", "Noah", "Lena", "Omar" };
    static const char *const family[] = { "Lee", "Roe", "Ångström", "Müller", "Park", "Diaz", "Novak", "Haddad" };
    const auto [international, national] = numbersOf(i);
    const QByteArray g = given[i % 8], f = family[(i / 8) % 8];
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + QByteArray::number(i) + "-b1a7e3c2\r\nFN:" + g + ' ' + f + ' '
        + QByteArray::number(i) + "\r\nN:" + f + ';' + g + ";;;\r\nTEL;TYPE=cell:" + QByteArray(international.c_str())
        + "\r\nTEL;TYPE=home:" + QByteArray(national.c_str()) + "\r\nEMAIL:contact" + QByteArray::number(i)
        + "@example.org\r\nEND:VCARD\r\n";
}

// The folders, written once: one file per contact, and 1000 contacts a file.
struct Folders
{
    QTemporaryDir dir;
    QString onePerFile, thousandPerFile;

    Folders()
    {
        onePerFile = dir.filePath(u"one"_s);
        thousandPerFile = dir.filePath(u"thousand"_s);
        QDir().mkpath(onePerFile);
        QDir().mkpath(thousandPerFile);
        QByteArray batch;
        for (int i = 0; i < contactCount; ++i) {
            const QByteArray card = cardOf(i);
            // Named as vdirsyncer names them: the UID.
            QFile one(onePerFile + u"/%1-b1a7e3c2-5d0f-4c1e-9a3b.vcf"_s.arg(i));
            if (one.open(QIODevice::WriteOnly))
                one.write(card);
            batch += card;
            if ((i + 1) % 1000 == 0) {
                QFile file(thousandPerFile + u"/export-%1.vcf"_s.arg(i / 1000, 3, 10, QChar(u'0')));
                if (file.open(QIODevice::WriteOnly))
                    file.write(batch);
                batch.clear();
            }
        }
    }
};

Folders &folders()
{
    static Folders made;
    return made;
}

std::shared_ptr<const ContactIndex> load(const QString &folder, const ContactIndex *previous = nullptr)
{
    return ContactIndex::build(
        { ContactIndex::Source { folder, true, false } }, QString::fromStdString(region), previous);
}

void BM_ParseNumbersAlone(benchmark::State &state)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    std::vector<std::string> numbers;
    for (int i = 0; i < contactCount; ++i) {
        auto [international, national] = numbersOf(i);
        numbers.push_back(std::move(international));
        numbers.push_back(std::move(national));
    }
    PhoneNumber parsed;
    for (auto _ : state) {
        for (const std::string &number : numbers) {
            util->Parse(number, region, &parsed);
            benchmark::DoNotOptimize(parsed.national_number());
        }
    }
    state.counters["numbers"] = double(numbers.size());
}

// range(0): contacts per file.
void BM_Load(benchmark::State &state)
{
    const QString folder = state.range(0) == 1 ? folders().onePerFile : folders().thousandPerFile;
    double bytesPerNumber = 0;
    qsizetype numbers = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        std::shared_ptr<const ContactIndex> index = load(folder);
        const size_t after = mallinfo2().uordblks;
        numbers = index->numberCount();
        bytesPerNumber = double(after - before) / double(numbers);
        state.PauseTiming();
        index.reset();
        state.ResumeTiming();
    }
    state.counters["numbers"] = double(numbers);
    state.counters["bytes_per_number"] = bytesPerNumber;
}

// Nothing changed since the last build: every file is looked at, none read.
void BM_LoadUnchanged(benchmark::State &state)
{
    const std::shared_ptr<const ContactIndex> first = load(folders().onePerFile);
    for (auto _ : state) {
        const std::shared_ptr<const ContactIndex> again = load(folders().onePerFile, first.get());
        benchmark::DoNotOptimize(again->filesRead());
    }
}

std::vector<std::string> callers()
{
    // Callers as a service sends them, half of them in the contacts.
    std::vector<std::string> numbers;
    for (int i = 0; i < 1000; ++i) {
        char number[32];
        std::snprintf(
            number, sizeof number, "+1%03d%03d%04d", 201 + i % 700, 200 + (i / 700) % 800 + (i % 2), i % 10000);
        numbers.push_back(number);
    }
    return numbers;
}

void BM_ParseOneNumber(benchmark::State &state)
{
    using i18n::phonenumbers::PhoneNumber;
    using i18n::phonenumbers::PhoneNumberUtil;
    const PhoneNumberUtil *util = PhoneNumberUtil::GetInstance();
    const std::vector<std::string> numbers = callers();
    PhoneNumber parsed;
    size_t next = 0;
    for (auto _ : state) {
        util->Parse(numbers[next++ % numbers.size()], region, &parsed);
        benchmark::DoNotOptimize(parsed.national_number());
    }
}

void BM_Lookup(benchmark::State &state)
{
    const std::shared_ptr<const ContactIndex> index = load(folders().thousandPerFile);
    std::vector<ContactIndex::Key> keys;
    for (const std::string &number : callers())
        keys.push_back(ContactIndex::keyFor(QString::fromStdString(number), region));
    size_t next = 0, found = 0;
    for (auto _ : state) {
        const QString name = index->name(keys[next++ % keys.size()]);
        found += name.isEmpty() ? 0 : 1;
        benchmark::DoNotOptimize(name.constData());
    }
    state.counters["found"] = double(found) / double(state.iterations());
}

// The caller's number parsed, then looked up: what a call costs.
void BM_LookupWithParse(benchmark::State &state)
{
    const std::shared_ptr<const ContactIndex> index = load(folders().thousandPerFile);
    QStringList numbers;
    for (const std::string &number : callers())
        numbers << QString::fromStdString(number);
    qsizetype next = 0;
    for (auto _ : state) {
        const QString name = index->nameFor(numbers.at(next++ % numbers.size()));
        benchmark::DoNotOptimize(name.constData());
    }
}

// range(0): 0 plain cards, 1 a fold after every byte, 2 a line of
// parameters, 3 a quoted-printable value with a soft break on every line.
void BM_ReadHostile(benchmark::State &state)
{
    constexpr qsizetype size = 8 * 1024 * 1024;
    std::string data = "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    switch (state.range(0)) {
    case 0:
        while (qsizetype(data.size()) < size)
            data += "FN:Ann Lee\r\nTEL:+1 555-555-0100\r\nEND:VCARD\r\nBEGIN:VCARD\r\n";
        break;
    case 1:
        data += "FN:A";
        while (qsizetype(data.size()) < size)
            data += "\r\n x";
        data += "\r\n";
        break;
    case 2:
        data += "TEL";
        while (qsizetype(data.size()) < size)
            data += ";TYPE=\"a;b:c\"";
        data += ":1\r\n";
        break;
    case 3:
        data += "NOTE;ENCODING=QUOTED-PRINTABLE:";
        while (qsizetype(data.size()) < size)
            data += "=41=\r\n";
        data += "\r\n";
        break;
    }
    data += "END:VCARD\r\n";
    for (auto _ : state) {
        const VCardReader::Result result = VCardReader::read(
            data, [](const VCardReader::Card &card) { benchmark::DoNotOptimize(card.name.constData()); });
        benchmark::DoNotOptimize(result.cards);
    }
    state.SetBytesProcessed(state.iterations() * qsizetype(data.size()));
}

} // namespace

BENCHMARK(BM_ParseNumbersAlone)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Load)->ArgName("per_file")->Arg(1)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadUnchanged)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ParseOneNumber);
BENCHMARK(BM_Lookup);
BENCHMARK(BM_LookupWithParse);
BENCHMARK(BM_ReadHostile)->ArgName("kind")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
