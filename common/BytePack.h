#pragma once
// Little-endian byte packing for packets and records. The writer appends; the reader is bounds-checked:
// a read past the end returns zero values and latches failed(), so a parser reads all its fields and
// checks once.
//
// A "short string" field of width m is one length byte followed by room for m - 1 bytes of GBK text,
// zero padded; the writer cuts a longer text without splitting a double-byte character, the reader
// refuses a length byte that does not fit the field.
#include <QByteArray>
#include <QString>

#include <cstdint>

class ByteWriter
{
public:
    ByteWriter() = default;
    explicit ByteWriter(int reserve) { m_buf.reserve(reserve); }

    ByteWriter &u8(uint8_t v);
    ByteWriter &u16(uint16_t v);
    ByteWriter &u32(uint32_t v);
    ByteWriter &u64(uint64_t v);
    ByteWriter &i8(int8_t v) { return u8(uint8_t(v)); }
    ByteWriter &i16(int16_t v) { return u16(uint16_t(v)); }
    ByteWriter &i32(int32_t v) { return u32(uint32_t(v)); }
    ByteWriter &i64(int64_t v) { return u64(uint64_t(v)); }
    ByteWriter &bytes(const QByteArray &b);
    ByteWriter &bytes(const char *data, int len);
    ByteWriter &zeros(int count);
    // Length byte + GBK text cut to width - 1 bytes + zero padding: exactly `width` bytes.
    ByteWriter &shortString(const QString &text, int width);
    // GBK text cut to width - 1 bytes, zero terminated and zero padded: exactly `width` bytes.
    ByteWriter &fixedZString(const QString &text, int width);
    // u16 byte count + GBK bytes (at most maxBytes, cut without splitting a character).
    ByteWriter &string16(const QString &text, int maxBytes = 0xFFFF);

    // Overwrite a u32 at an earlier offset (for lengths known only at the end).
    void patchU32(int offset, uint32_t v);

    int size() const { return int(m_buf.size()); }
    const QByteArray &data() const { return m_buf; }
    QByteArray take() { return std::move(m_buf); }

private:
    QByteArray m_buf;
};

class ByteReader
{
public:
    ByteReader(const char *data, int len)
        : m_data(data), m_len(len < 0 ? 0 : len)
    {
    }
    // The reader keeps a pointer into the bytes: they must outlive it, so a temporary is refused.
    explicit ByteReader(const QByteArray &b)
        : ByteReader(b.constData(), int(b.size()))
    {
    }
    explicit ByteReader(QByteArray &&) = delete;

    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    int8_t i8() { return int8_t(u8()); }
    int16_t i16() { return int16_t(u16()); }
    int32_t i32() { return int32_t(u32()); }
    int64_t i64() { return int64_t(u64()); }
    QByteArray bytes(int count);
    void skip(int count);
    QString shortString(int width);
    QString fixedZString(int width);
    QString string16(int maxBytes = 0xFFFF);

    // Move to an absolute offset; a position past the end fails the reader.
    void seek(int offset);

    int pos() const { return m_pos; }
    int size() const { return m_len; }
    int remaining() const { return m_failed ? 0 : m_len - m_pos; }
    bool atEnd() const { return m_pos >= m_len; }
    bool failed() const { return m_failed; }
    bool ok() const { return !m_failed; }

private:
    bool need(int count);

    const char *m_data;
    int m_len;
    int m_pos = 0;
    bool m_failed = false;
};

// Plain little-endian loads and stores for fixed-offset packet fields.
uint16_t readLE16(const char *p);
uint32_t readLE32(const char *p);
void writeLE16(char *p, uint16_t v);
void writeLE32(char *p, uint32_t v);
