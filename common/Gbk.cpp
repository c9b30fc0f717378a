#include "Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace gbk {

namespace {

bool isAscii(QStringView text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

bool isAscii(const QByteArray &bytes)
{
    for (char c : bytes)
        if (uchar(c) >= 0x80)
            return false;
    return true;
}

// One converter per thread, made at its first use: making one costs more than converting most texts.
// QStringEncoder/QStringDecoder keep state (an error flag that outlives resetState), so they are never shared
// between threads, and one that saw an error is replaced before it is used again.
QStringEncoder &threadEncoder()
{
    thread_local QStringEncoder enc("GBK", QStringEncoder::Flag::Stateless);
    return enc;
}

QStringDecoder &threadDecoder()
{
    thread_local QStringDecoder dec("GBK", QStringDecoder::Flag::Stateless);
    return dec;
}

} // namespace

QByteArray encode(const QString &text)
{
    if (text.isEmpty())
        return {};
    // Plain ASCII is the same in GBK: no encoder is made (making one costs more than most texts' encoding).
    if (isAscii(QStringView(text)))
        return text.toLatin1();
    QStringEncoder &enc = threadEncoder();
    if (!enc.isValid())
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size() * 2);
    // Encode per code point so that an unmappable one becomes a single '?'.
    for (int i = 0; i < text.size();) {
        int n = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        QStringView piece = QStringView(text).mid(i, n);
        ushort u = text.at(i).unicode();
        if (n == 1 && u < 0x80) {
            out.append(char(u));
        } else {
            QByteArray b = enc.encode(piece);
            if (enc.hasError() || b.isEmpty()) {
                // The error stays set for the encoder's life (resetState keeps it): the characters that
                // follow need a fresh encoder, or every one of them would come out as '?' too.
                enc = QStringEncoder("GBK", QStringEncoder::Flag::Stateless);
                out.append('?');
            } else {
                out.append(b);
            }
        }
        i += n;
    }
    return out;
}

namespace {

// True when the bytes end inside a double-byte character: a lead byte with nothing after it.
bool endsInsideCharacter(const QByteArray &bytes)
{
    qsizetype pos = 0;
    while (pos + 1 < bytes.size())
        pos += isLeadByte(uchar(bytes.at(pos))) ? 2 : 1;
    return pos == bytes.size() - 1 && isLeadByte(uchar(bytes.at(pos)));
}

} // namespace

QString decode(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    // Bytes below 0x80 are ASCII in GBK (never part of a double-byte character unless after a lead byte).
    if (isAscii(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder &dec = threadDecoder();
    if (!dec.isValid())
        return QString::fromLatin1(bytes);
    QString text = dec.decode(bytes);
    if (dec.hasError())
        dec = QStringDecoder("GBK", QStringDecoder::Flag::Stateless);
    // The decoder drops a character cut off at the end; it is a broken sequence like any other.
    if (endsInsideCharacter(bytes))
        text += QChar(QChar::ReplacementCharacter);
    return text;
}

QString decodeZ(const char *data, int maxLen)
{
    if (!data || maxLen <= 0)
        return {};
    int n = 0;
    while (n < maxLen && data[n] != '\0')
        ++n;
    return decode(QByteArray(data, n));
}

QByteArray cut(const QByteArray &bytes, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    if (bytes.size() <= maxBytes)
        return bytes;
    int pos = 0;
    while (pos < bytes.size()) {
        int step = isLeadByte(uchar(bytes.at(pos))) && pos + 1 < bytes.size() ? 2 : 1;
        if (pos + step > maxBytes)
            break;
        pos += step;
    }
    return bytes.left(pos);
}

QByteArray encodeCut(const QString &text, int maxBytes) { return cut(encode(text), maxBytes); }

QString cutText(const QString &text, int maxBytes) { return decode(encodeCut(text, maxBytes)); }

int byteLength(const QString &text) { return int(encode(text).size()); }

} // namespace gbk
