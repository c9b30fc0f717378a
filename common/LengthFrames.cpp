#include "LengthFrames.h"

#include "BytePack.h"

LengthFrameDecoder::LengthFrameDecoder(int minLength, int maxLength)
    : m_min(qMax(0, minLength)), m_max(qMax(m_min, maxLength))
{
}

void LengthFrameDecoder::reset()
{
    m_buf.clear();
    m_pos = 0;
    m_failed = false;
    m_error.clear();
}

bool LengthFrameDecoder::checkHeader()
{
    if (m_failed)
        return false;
    if (m_buf.size() - m_pos < 4)
        return true;
    const uint32_t len = readLE32(m_buf.constData() + m_pos);
    if (len < uint32_t(m_min) || len > uint32_t(m_max)) {
        m_failed = true;
        if (len == 0)
            m_error = QStringLiteral("empty frame");
        else if (len < uint32_t(m_min))
            m_error = QStringLiteral("frame of %1 bytes is shorter than %2").arg(QString::number(len), QString::number(m_min));
        else
            m_error = QStringLiteral("frame of %1 bytes exceeds the limit of %2").arg(QString::number(len), QString::number(m_max));
        m_buf.clear();
        m_pos = 0;
        return false;
    }
    return true;
}

bool LengthFrameDecoder::feed(const char *data, qsizetype len)
{
    if (m_failed)
        return false;
    if (data && len > 0) {
        // Drop what was consumed before growing the buffer.
        if (m_pos > 0) {
            m_buf.remove(0, m_pos);
            m_pos = 0;
        }
        m_buf.append(data, len);
    }
    return checkHeader();
}

LengthFrameDecoder::Result LengthFrameDecoder::next(QByteArray &body)
{
    if (!checkHeader())
        return Malformed;
    const qsizetype avail = m_buf.size() - m_pos;
    if (avail < 4)
        return NeedMore;
    const uint32_t len = readLE32(m_buf.constData() + m_pos);
    if (avail - 4 < qsizetype(len))
        return NeedMore;
    body = m_buf.mid(m_pos + 4, len);
    m_pos += 4 + len;
    if (m_pos == m_buf.size()) {
        m_buf.clear();
        m_pos = 0;
    }
    // The next frame's header may already be in: a bad one is latched now and reported by the next call;
    // the body taken here is whole and stays valid.
    checkHeader();
    return Frame;
}
