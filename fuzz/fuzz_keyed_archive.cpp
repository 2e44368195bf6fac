// SPDX-License-Identifier: MIT
#include "FuzzSupport.h"

#include <QPoint>

namespace {

// Decodes the input as a keyed archive, then archives the value and decodes it again, expecting an
// equal value. Rejected input ends the run normally, provided its error gives a reason, while an
// error in the second pass aborts. The point codec is registered before the first decode, so that
// both passes can use it.
void registerPointCodec()
{
    KeyedArchive::Codec codec;
    codec.metaTypeId = QMetaType::QPoint;
    codec.className = QStringLiteral("NSPoint");
    codec.classHierarchy = {QStringLiteral("NSPoint"), QStringLiteral("NSObject")};
    codec.encode = [](const QVariant &v) {
        return QVariantMap{{QStringLiteral("x"), v.toPoint().x()}, {QStringLiteral("y"), v.toPoint().y()}};
    };
    codec.decode = [](const QVariantMap &fields) {
        const QVariant x = fields.value(QStringLiteral("x")), y = fields.value(QStringLiteral("y"));
        if (x.typeId() != QMetaType::LongLong || y.typeId() != QMetaType::LongLong)
            throw KeyedArchive::Error("NSPoint needs x and y");
        return QVariant(QPoint(int(x.toLongLong()), int(y.toLongLong())));
    };
    KeyedArchive::registerCodec(codec);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The initialiser runs on the first call only, so later inputs reuse the registered codec. The
    // comma expression supplies the bool.
    static const bool once = (registerPointCodec(), true);
    Q_UNUSED(once);
    // fromRawData() does not copy, so bytes is valid only while the caller's buffer is, which
    // covers this call.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList allowed{QStringLiteral("Pane"), QStringLiteral("KVE_LoggingScrollView")};
    QVariant value;
    try {
        value = KeyedArchive::unarchiveObjectWithData(bytes, allowed);
    } catch (const KeyedArchive::Error &error) {
        if (error.reason().isEmpty())
            FuzzSupport::die("Error without a reason");
        return 0;
    }
    // What was decoded archives again and decodes to the same value.
    try {
        const QVariant again
            = KeyedArchive::unarchiveObjectWithData(KeyedArchive::archivedDataWithRootObject(value), allowed);
        if (!FuzzSupport::same(again, value))
            FuzzSupport::die("keyed-archive round trip changed the value");
    } catch (const KeyedArchive::Error &error) {
        FuzzSupport::die("a decoded value does not archive again:", error.reason());
    }
    return 0;
}
