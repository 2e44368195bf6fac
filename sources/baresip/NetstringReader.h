// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Splits a byte stream into netstrings ("<length>:<payload>,", the length in
// decimal bytes), as baresip's ctrl_tcp frames its messages. Bytes may come
// cut anywhere or several frames at once. A frame longer than the limit is
// refused as soon as its length has been read, so nothing beyond the limit
// is ever buffered. Once broken (a bad length, a missing comma, a frame over
// the limit) the reader yields nothing until reset(). Written here: no Debian
// library reads netstrings.
class NetstringReader
{
public:
    enum class Error {
        None,
        BadLength, // not a decimal length followed by ':'
        TooLong, // a frame over the limit
        BadEnd, // the payload is not followed by ','
    };

    explicit NetstringReader(qsizetype maxPayload);

    void append(QByteArrayView bytes);
    // The next complete payload, or nothing (more bytes needed, or broken).
    std::optional<QByteArray> next();

    Error error() const { return m_error; }
    // Bytes held that do not yet make a frame.
    qsizetype pending() const { return m_buffer.size() - m_offset; }
    void reset();

    static QByteArray encode(QByteArrayView payload);

private:
    qsizetype m_maxPayload;
    qsizetype m_maxLengthDigits;
    QByteArray m_buffer;
    qsizetype m_offset = 0;
    Error m_error = Error::None;
};
