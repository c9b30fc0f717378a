// The GBK codec: any bytes decode, any text encodes, and the byte rules hold: a cut is a prefix of at most
// the asked bytes that ends on a character boundary, a cut text never needs more bytes than asked, and
// text that went through the codec once comes back unchanged.
#include "FuzzSupport.h"

#include "Gbk.h"

namespace {

// True when `prefix` ends on a character boundary of `bytes` read from the start.
bool onBoundary(const QByteArray &bytes, qsizetype end)
{
    qsizetype pos = 0;
    while (pos < end)
        pos += gbk::isLeadByte(uchar(bytes.at(pos))) && pos + 1 < bytes.size() ? 2 : 1;
    return pos == end;
}

void bytesSide(const QByteArray &bytes, int maxBytes)
{
    const QString text = gbk::decode(bytes);
    QV_FUZZ_CHECK(bytes.isEmpty() == text.isEmpty(), "bytes decode to some text");
    // Text that came out of the codec goes back in and out unchanged (after one round for bytes that are
    // not GBK, which come out as U+FFFD and go back as '?').
    const QByteArray once = gbk::encode(text);
    QV_FUZZ_CHECK(gbk::encode(gbk::decode(once)) == once, "encoding is stable after one round");

    const QByteArray cut = gbk::cut(bytes, maxBytes);
    QV_FUZZ_CHECK(cut.size() <= qMax(0, maxBytes), "a cut holds at most the asked bytes");
    QV_FUZZ_CHECK(bytes.startsWith(cut), "a cut is a prefix");
    QV_FUZZ_CHECK(onBoundary(bytes, cut.size()), "a cut ends on a character boundary");
    if (maxBytes > 0 && bytes.size() > cut.size())
        QV_FUZZ_CHECK(cut.size() >= maxBytes - 1, "a cut drops at most one character past the limit");

    // The first NUL ends a zero-terminated field; without one the whole field is the text.
    const int field = int(qMin<qsizetype>(bytes.size(), maxBytes));
    const qsizetype nul = bytes.left(field).indexOf('\0');
    QV_FUZZ_CHECK(gbk::decodeZ(bytes.constData(), field) == gbk::decode(bytes.left(nul < 0 ? field : nul)));
}

void textSide(const QString &text, int maxBytes)
{
    const QByteArray encoded = gbk::encode(text);
    QV_FUZZ_CHECK(encoded.size() <= 2 * text.size(), "at most two bytes a code unit");
    QV_FUZZ_CHECK(encoded.isEmpty() == text.isEmpty(), "every character is written");
    // Each character is written on its own: what comes before it (an unmappable one, a broken surrogate)
    // does not change it.
    QByteArray oneByOne;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        oneByOne += gbk::encode(text.mid(i, n));
        i += n;
    }
    QV_FUZZ_CHECK(encoded == oneByOne, "each character is written on its own", text);

    const QString cutText = gbk::cutText(text, maxBytes);
    QV_FUZZ_CHECK(gbk::byteLength(cutText) <= qMax(0, maxBytes), "a cut text fits its bytes", text);
    QV_FUZZ_CHECK(gbk::cutText(cutText, maxBytes) == cutText, "cutting is idempotent", text);
    // A text GBK writes fully and that fits is never changed by a cut.
    if (gbk::decode(encoded) == text && encoded.size() <= maxBytes)
        QV_FUZZ_CHECK(cutText == text, "a text that fits is kept", text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const int maxBytes = fdp.ConsumeIntegralInRange<int>(-1, 80);
    const bool asText = fdp.ConsumeBool();
    const QByteArray rest = qvfuzz::remainingBytes(fdp);
    bytesSide(rest, maxBytes);
    textSide(asText ? QString(reinterpret_cast<const QChar *>(rest.constData()), rest.size() / 2)
                    : QString::fromUtf8(rest),
             maxBytes);
    return 0;
}
