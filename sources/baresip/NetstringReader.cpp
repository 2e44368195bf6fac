// SPDX-License-Identifier: MIT
#include "NetstringReader.h"

// Cuts a growing buffer of received bytes into payloads. append() adds bytes and next() hands out
// one payload per call, so a caller repeats next() until it returns nothing, then looks at error()
// to tell a broken stream from an unfinished frame. m_offset marks where the next frame begins.
NetstringReader::NetstringReader(qsizetype maxPayload)
    : m_maxPayload(maxPayload)
    , m_maxLengthDigits(QByteArray::number(maxPayload).size())
{ }

void NetstringReader::append(QByteArrayView bytes)
{
    if (m_error != Error::None)
        return;
    // Drop what has been handed out before growing, so the buffer holds
    // little more than the bytes not yet handed out.
    if (m_offset > 0 && (m_offset == m_buffer.size() || m_offset >= 64 * 1024)) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

std::optional<QByteArray> NetstringReader::next()
{
    if (m_error != Error::None)
        return std::nullopt;
    const char *data = m_buffer.constData() + m_offset;
    const qsizetype available = m_buffer.size() - m_offset;

    qsizetype length = 0;
    qsizetype digits = 0;
    while (digits < available && data[digits] != ':') {
        const char c = data[digits];
        if (c < '0' || c > '9') {
            m_error = Error::BadLength;
            return std::nullopt;
        }
        // Counting the digits before the multiplication keeps length small: with a limit of
        // 1048576 an eighth digit is refused at once, leading zeros included, without waiting for
        // the colon.
        if (++digits > m_maxLengthDigits) {
            m_error = Error::TooLong;
            return std::nullopt;
        }
        length = length * 10 + (c - '0');
    }
    if (digits == available)
        return std::nullopt; // the length goes on in the next bytes
    if (digits == 0) {
        m_error = Error::BadLength;
        return std::nullopt;
    }
    if (length > m_maxPayload) {
        m_error = Error::TooLong;
        return std::nullopt;
    }
    // Digits, colon, payload and comma: "5:hello," gives 1 + 1 + 5 + 1 = 8, and the comma is read
    // at index 7 only once all 8 bytes are there.
    const qsizetype frame = digits + 1 + length + 1;
    if (available < frame)
        return std::nullopt;
    if (data[frame - 1] != ',') {
        m_error = Error::BadEnd;
        return std::nullopt;
    }
    QByteArray payload(data + digits + 1, length);
    m_offset += frame;
    return payload;
}

void NetstringReader::reset()
{
    m_buffer.clear();
    m_offset = 0;
    m_error = Error::None;
}

QByteArray NetstringReader::encode(QByteArrayView payload)
{
    QByteArray frame = QByteArray::number(payload.size());
    frame.reserve(frame.size() + payload.size() + 2);
    frame.append(':').append(payload).append(',');
    return frame;
}
