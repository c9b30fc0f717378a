// The events platform nodes exchange through the store: any payload is read without harm, a refused one
// has a reason, and an event that is read writes a payload that fits a notification and reads back as an
// event that writes the same payload (texts in the form the room protocol's writer gives them).
#include "FuzzSupport.h"

#include "NodeEvents.h"

namespace {

bool same(const nodeevent::Event &a, const nodeevent::Event &b)
{
    return a.kind == b.kind && a.node == b.node && a.broadcast == b.broadcast && a.accounts == b.accounts
           && a.account == b.account && a.seal == b.seal && a.until == b.until && a.room == b.room && a.mode == b.mode && a.level == b.level && a.by == b.by;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray payload(reinterpret_cast<const char *>(data), qsizetype(size));
    QString why;
    const auto e = nodeevent::decode(payload, &why);
    if (!e) {
        QV_FUZZ_CHECK(!why.isEmpty(), "a refused payload says why");
        return 0;
    }
    const QByteArray again = nodeevent::encode(*e);
    QV_FUZZ_CHECK(!again.isEmpty() && again.size() <= nodeevent::MaxPayload, "an event read writes a payload that fits",
                  QString::fromUtf8(payload));
    const auto back = nodeevent::decode(again, &why);
    QV_FUZZ_CHECK(back.has_value(), "the payload written reads back", why);
    QV_FUZZ_CHECK(nodeevent::encode(*back) == again, "and writes itself again", QString::fromUtf8(again));
    if (e->kind != nodeevent::Kind::Broadcast)
        QV_FUZZ_CHECK(same(*back, *e), "an event without room protocol texts reads back the same", QString::fromUtf8(again));
    return 0;
}
