// SPDX-License-Identifier: MIT
// The alias-record reader on any bytes: a record it accepts is written and
// read back unchanged, and a current-version record is written byte for byte
// as it was read.
#include "KVE_NSStringAdditions.h"

#include <cstdio>
#include <cstdlib>

namespace S = KVE_NSStringAdditions;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto record = S::AliasRecord::fromData(bytes);
    if (!record)
        return 0;
    const QByteArray written = record->data();
    if (S::AliasRecord::fromData(written) != record) {
        std::fprintf(stderr, "invariant broken: a record read back changed\n");
        std::abort();
    }
    if (bytes.at(5) == 2 && written != bytes) {
        std::fprintf(stderr, "invariant broken: a version-2 record was not written as read\n");
        std::abort();
    }
    return 0;
}
