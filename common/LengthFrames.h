#pragma once
// Incremental decoder of a stream of frames, each a 4-byte little-endian length followed by that many bytes.
// Feed what arrives, take whole frame bodies out. A length below the minimum or above the maximum makes the
// stream malformed for good (the connection is to be closed); it is detected as soon as the 4 length bytes
// are in, so an announced oversized frame is never buffered.
#include <QByteArray>
#include <QIODevice>
#include <QString>

// The bytes a device holds now, at most `max`. QIODevice::read(n) allocates n bytes before it reads, so a
// fixed large n costs a large allocation per read (the heap growing and shrinking at every message).
inline QByteArray ReadAvailable(QIODevice &device, qint64 max)
{
    return device.read(qMin(device.bytesAvailable(), max));
}

class LengthFrameDecoder
{
public:
    enum Result { NeedMore, Frame, Malformed };

    LengthFrameDecoder(int minLength, int maxLength);

    // Appends received bytes. Returns false when the stream is (or already was) malformed.
    bool feed(const char *data, qsizetype len);
    bool feed(const QByteArray &data) { return feed(data.constData(), data.size()); }
    // Takes the next whole frame's body.
    Result next(QByteArray &body);

    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }
    qsizetype buffered() const { return m_buf.size() - m_pos; }
    int maxLength() const { return m_max; }
    void reset();

private:
    bool checkHeader();

    QByteArray m_buf;
    qsizetype m_pos = 0;
    int m_min;
    int m_max;
    bool m_failed = false;
    QString m_error;
};
