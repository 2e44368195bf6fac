// SPDX-License-Identifier: MIT
#include "FuzzSupport.h"

// Runs the XML property-list reader on raw bytes and checks its result by round trips.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    FuzzSupport::checkReadResult(PropertyList::readXml(bytes));
    return 0;
}
