// The length-frame decoder under any limits and any cutting of the stream, against a plain reading of the
// whole stream at once: the same frames in the same order and the same verdict, a bad length latched for
// good, never more buffered than one frame. The hall socket's framing round-trips its packets.
#include "FuzzSupport.h"

#include "BytePack.h"
#include "LengthFrames.h"
#include "LoginPackets.h"

#include <QList>

namespace {

struct Reading
{
    QList<QByteArray> frames;
    bool malformed = false;
};

// The stream read in one go: frames up to the first bad length (or the first incomplete frame).
Reading readAtOnce(const QByteArray &s, int minLength, int maxLength)
{
    Reading r;
    qsizetype pos = 0;
    while (s.size() - pos >= 4) {
        const uint32_t len = readLE32(s.constData() + pos);
        if (len < uint32_t(minLength) || len > uint32_t(maxLength)) {
            r.malformed = true;
            break;
        }
        if (s.size() - pos - 4 < qsizetype(len))
            break;
        r.frames.append(s.mid(pos + 4, len));
        pos += 4 + len;
    }
    return r;
}

Reading readInPieces(const QByteArray &s, LengthFrameDecoder &d, FuzzedDataProvider &cuts)
{
    Reading r;
    qsizetype at = 0;
    do {
        const auto n = cuts.remaining_bytes() ? cuts.ConsumeIntegralInRange<qsizetype>(0, 300) : s.size() - at;
        const qsizetype take = qMin(n, s.size() - at);
        const bool wasFailed = d.failed();
        const bool accepted = d.feed(s.constData() + at, take);
        at += take;
        QV_FUZZ_CHECK(accepted == !d.failed());
        QV_FUZZ_CHECK(!wasFailed || !accepted, "a malformed stream stays malformed");
        QByteArray body;
        for (;;) {
            const auto res = d.next(body);
            if (res == LengthFrameDecoder::Frame) {
                QV_FUZZ_CHECK(!r.malformed, "no frame after the stream went bad");
                r.frames.append(body);
                continue;
            }
            if (res == LengthFrameDecoder::Malformed) {
                QV_FUZZ_CHECK(d.failed() && !d.errorString().isEmpty());
                QV_FUZZ_CHECK(d.buffered() == 0, "a malformed stream keeps nothing");
                r.malformed = true;
            }
            break;
        }
        // What is left is part of one frame whose length was accepted.
        QV_FUZZ_CHECK(d.buffered() < 4 + qsizetype(d.maxLength()));
    } while (at < s.size());
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    // Limits: small ones so that both bounds are hit, and the real ones of the two wires.
    int minLength = 0, maxLength = 0;
    switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: minLength = 1; maxLength = loginpkt::MaxFrameSize; break;
    case 1: minLength = 4; maxLength = 64 * 1024; break;
    default:
        minLength = fdp.ConsumeIntegralInRange<int>(-2, 40);
        maxLength = fdp.ConsumeIntegralInRange<int>(-2, 400);
        break;
    }
    const QByteArray stream = qvfuzz::bytes(fdp, 4096);

    LengthFrameDecoder d(minLength, maxLength);
    QV_FUZZ_CHECK(d.maxLength() >= 0);
    const int effMin = qMax(0, minLength), effMax = qMax(effMin, maxLength);
    QV_FUZZ_CHECK(d.maxLength() == effMax);

    const Reading expected = readAtOnce(stream, effMin, effMax);
    const Reading got = readInPieces(stream, d, fdp);
    QV_FUZZ_CHECK(got.frames == expected.frames, "pieces give the frames of the whole");
    QV_FUZZ_CHECK(got.malformed == expected.malformed, "pieces give the verdict of the whole");

    // After a reset the decoder reads the same stream again in one piece.
    d.reset();
    QV_FUZZ_CHECK(!d.failed() && d.buffered() == 0);
    FuzzedDataProvider none(nullptr, 0);
    const Reading again = readInPieces(stream, d, none);
    QV_FUZZ_CHECK(again.frames == expected.frames && again.malformed == expected.malformed);

    // The hall socket: each frame's body sent again as a packet comes out whole.
    QByteArray wire;
    QList<QByteArray> sent;
    for (const QByteArray &f : expected.frames) {
        const QByteArray framed = loginpkt::EncodeFrame(f);
        if (f.isEmpty() || f.size() > loginpkt::MaxFrameSize) {
            QV_FUZZ_CHECK(framed.isEmpty(), "an empty or oversized packet is not framed");
            continue;
        }
        QV_FUZZ_CHECK(framed.size() == f.size() + 4);
        wire += framed;
        sent.append(f);
    }
    loginpkt::FrameDecoder hall;
    QV_FUZZ_CHECK(hall.feed(wire));
    QList<QByteArray> received;
    QByteArray packet;
    while (hall.next(packet) == loginpkt::FrameDecoder::Packet)
        received.append(packet);
    QV_FUZZ_CHECK(received == sent && !hall.failed() && hall.buffered() == 0);
    return 0;
}
