/*
 * Packs and unpacks little-endian integers and GBK strings. ByteWriter appends to its buffer and
 * returns itself, so calls chain, and gbk::encodeCut cuts strings to fit their field. ByteReader
 * reads a bounded byte range with a sticky failure flag. After any overrun or bad length, every
 * later read yields zero or empty and the position stops.
 */
#include "BytePack.h"

#include "Gbk.h"

#include <cstring>

ByteWriter &ByteWriter::u8(uint8_t v)
{
    m_buf.append(char(v));
    return *this;
}

ByteWriter &ByteWriter::u16(uint16_t v)
{
    char b[2];
    writeLE16(b, v);
    m_buf.append(b, 2);
    return *this;
}

ByteWriter &ByteWriter::u32(uint32_t v)
{
    char b[4];
    writeLE32(b, v);
    m_buf.append(b, 4);
    return *this;
}

ByteWriter &ByteWriter::u64(uint64_t v)
{
    u32(uint32_t(v));
    return u32(uint32_t(v >> 32));
}

ByteWriter &ByteWriter::bytes(const QByteArray &b)
{
    m_buf.append(b);
    return *this;
}

ByteWriter &ByteWriter::bytes(const char *data, int len)
{
    if (data && len > 0)
        m_buf.append(data, len);
    return *this;
}

ByteWriter &ByteWriter::zeros(int count)
{
    if (count > 0)
        m_buf.append(count, '\0');
    return *this;
}

// The field is one length byte, at most min(width-1, 255) bytes, then zeros to the width. Example:
// width 20 and a 5-byte text give 5, the bytes, then 14 zeros.
ByteWriter &ByteWriter::shortString(const QString &text, int width)
{
    if (width <= 0)
        return *this;
    const int room = qMin(width - 1, 255);
    QByteArray b = gbk::encodeCut(text, room);
    u8(uint8_t(b.size()));
    m_buf.append(b);
    return zeros(width - 1 - int(b.size()));
}

// The text is cut to width-1 bytes, so at least one zero follows: width 8 and "abc" give 3 bytes
// and 5 zeros.
ByteWriter &ByteWriter::fixedZString(const QString &text, int width)
{
    if (width <= 0)
        return *this;
    QByteArray b = gbk::encodeCut(text, width - 1);
    m_buf.append(b);
    return zeros(width - int(b.size()));
}

// Clamping keeps the length within the 2-byte prefix; a negative maxBytes writes an empty string.
ByteWriter &ByteWriter::string16(const QString &text, int maxBytes)
{
    QByteArray b = gbk::encodeCut(text, qBound(0, maxBytes, 0xFFFF));
    u16(uint16_t(b.size()));
    m_buf.append(b);
    return *this;
}

// Overwrites bytes in place; an offset outside the buffer is ignored.
void ByteWriter::patchU32(int offset, uint32_t v)
{
    if (offset >= 0 && offset + 4 <= m_buf.size())
        writeLE32(m_buf.data() + offset, v);
}

// Comparing m_len - m_pos avoids overflowing m_pos + count. A negative count fails too.
bool ByteReader::need(int count)
{
    if (m_failed || count < 0 || m_len - m_pos < count) {
        m_failed = true;
        return false;
    }
    return true;
}

uint8_t ByteReader::u8()
{
    if (!need(1))
        return 0;
    return uint8_t(m_data[m_pos++]);
}

uint16_t ByteReader::u16()
{
    if (!need(2))
        return 0;
    uint16_t v = readLE16(m_data + m_pos);
    m_pos += 2;
    return v;
}

uint32_t ByteReader::u32()
{
    if (!need(4))
        return 0;
    uint32_t v = readLE32(m_data + m_pos);
    m_pos += 4;
    return v;
}

// A partial read yields 0, not the low half.
uint64_t ByteReader::u64()
{
    uint64_t lo = u32();
    uint64_t hi = u32();
    return m_failed ? 0 : (lo | (hi << 32));
}

QByteArray ByteReader::bytes(int count)
{
    if (!need(count))
        return {};
    QByteArray b(m_data + m_pos, count);
    m_pos += count;
    return b;
}

void ByteReader::skip(int count)
{
    if (need(count))
        m_pos += count;
}

// The whole field is checked before its length byte is read. A length above width-1 fails without
// moving; otherwise the position advances by width.
QString ByteReader::shortString(int width)
{
    if (width <= 0 || !need(width))
        return {};
    int len = uint8_t(m_data[m_pos]);
    if (len > width - 1) {
        m_failed = true;
        return {};
    }
    QString s = gbk::decodeZ(m_data + m_pos + 1, len);
    m_pos += width;
    return s;
}

QString ByteReader::fixedZString(int width)
{
    if (width <= 0 || !need(width))
        return {};
    QString s = gbk::decodeZ(m_data + m_pos, width);
    m_pos += width;
    return s;
}

QString ByteReader::string16(int maxBytes)
{
    int len = u16();
    if (m_failed)
        return {};
    // On this failure the position is already past the 2-byte prefix. maxBytes is not clamped
    // here.
    if (len > maxBytes || !need(len)) {
        m_failed = true;
        return {};
    }
    QString s = gbk::decode(QByteArray(m_data + m_pos, len));
    m_pos += len;
    return s;
}

// The end itself is a valid offset; seek never clears a failure.
void ByteReader::seek(int offset)
{
    if (m_failed)
        return;
    if (offset < 0 || offset > m_len)
        m_failed = true;
    else
        m_pos = offset;
}

// Unsigned bytes keep sign extension out: 34 12 reads as 0x1234.
uint16_t readLE16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint16_t(u[0] | (u[1] << 8));
}

uint32_t readLE32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}

void writeLE16(char *p, uint16_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void writeLE32(char *p, uint32_t v)
{
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
    p[2] = char((v >> 16) & 0xFF);
    p[3] = char(v >> 24);
}
