/*
 * Turns node events into compact JSON payloads and back again. encode() writes the version, node
 * and kind, then only the fields of that kind. It returns empty when the result exceeds
 * MaxPayload, or when a balance carries zero accounts or more than MaxAccounts. decode() first
 * checks the size, the JSON shape, the version and the node name, then dispatches on the kind
 * string. It checks every numeric field through wholeNumber() and returns through refuse() with a
 * reason at the first failure, so a caller gets a whole event or none. The strings in kindName()
 * and in decode() must stay in step.
 */
#include "NodeEvents.h"

#include "Gbk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace nodeevent {

namespace {

const char *kindName(Kind k)
{
    switch (k) {
    case Kind::Broadcast: return "broadcast";
    case Kind::Balance: return "balance";
    case Kind::Profile: return "profile";
    case Kind::Kick: return "kick";
    case Kind::Seal: return "seal";
    }
    // Reached only for a value outside the enum; the empty kind string it gives is refused by
    // decode() as an unknown kind.
    return "";
}

bool validNodeName(const QString &name)
{
    // Between 1 and 64 letters, digits, dots, underscores or hyphens, the same bound as
    // MaxNodeName. Only decode() applies it.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._-]{1,64}$"));
    return pattern.match(name).hasMatch();
}

// A whole number within [low, high], as JSON numbers are doubles.
std::optional<qint64> wholeNumber(const QJsonValue &v, qint64 low, qint64 high)
{
    if (!v.isDouble())
        return std::nullopt;
    // For example, 3.0 passes as 3, while 3.5, NaN, infinity and any value outside [low, high] are
    // refused. A string "3" is refused as well, because it is not a double.
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(low) || d > double(high))
        return std::nullopt;
    return qint64(d);
}

// Stores the reason when asked and yields no event, so each check in decode() is a single return.
std::optional<Event> refuse(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return std::nullopt;
}

} // namespace

bool crossesNodes(uint8_t broadcastKind)
{
    using B = roomproto::Broadcast;
    // Only these four broadcast kinds cross nodes; any other kind stays in its room.
    return broadcastKind == B::Horn || broadcastKind == B::WorldHorn || broadcastKind == B::SystemNotice
           || broadcastKind == B::WorldGift;
}

QByteArray encode(const Event &e)
{
    QJsonObject o;
    o.insert(QStringLiteral("v"), Version);
    o.insert(QStringLiteral("node"), e.node);
    o.insert(QStringLiteral("kind"), QLatin1String(kindName(e.kind)));
    switch (e.kind) {
    case Kind::Broadcast: {
        // The message's fields as the room protocol writes them, after the frame's length and command.
        const QByteArray frame = roomproto::Encode(roomproto::evt::Broadcast, e.broadcast);
        // Dropping the first 8 bytes of the encoded frame (its length and command) leaves the
        // fields that decode() passes straight to roomproto::Decode.
        o.insert(QStringLiteral("frame"), QString::fromLatin1(frame.mid(8).toBase64()));
        break;
    }
    case Kind::Balance: {
        // Refusing here keeps the sender within the range that decode() accepts.
        if (e.accounts.isEmpty() || e.accounts.size() > MaxAccounts)
            return QByteArray();
        QJsonArray list;
        for (quint32 a : e.accounts)
            list.append(qint64(a));
        o.insert(QStringLiteral("accounts"), list);
        break;
    }
    case Kind::Profile:
        o.insert(QStringLiteral("account"), qint64(e.account));
        break;
    case Kind::Seal:
        o.insert(QStringLiteral("account"), qint64(e.account));
        o.insert(QStringLiteral("seal"), e.seal);
        o.insert(QStringLiteral("until"), e.until);
        break;
    case Kind::Kick:
        o.insert(QStringLiteral("account"), qint64(e.account));
        o.insert(QStringLiteral("room"), e.room);
        o.insert(QStringLiteral("mode"), e.mode);
        o.insert(QStringLiteral("level"), e.level);
        o.insert(QStringLiteral("by"), e.by);
        break;
    }
    QByteArray out = QJsonDocument(o).toJson(QJsonDocument::Compact);
    // The size is checked after serialising, so an overlong frame or manager label also yields an
    // empty payload.
    return out.size() <= MaxPayload ? out : QByteArray();
}

std::optional<Event> decode(const QByteArray &payload, QString *why)
{
    // Oversized input is refused before any JSON parsing.
    if (payload.size() > MaxPayload)
        return refuse(why, QStringLiteral("%1 bytes, more than a notification carries").arg(payload.size()));
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(why, QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    // low and high are both Version, so only exactly 1 passes. A missing or non-numeric "v" gives
    // nullopt, which also differs from Version.
    if (wholeNumber(o.value(QLatin1String("v")), Version, Version) != Version)
        return refuse(why, QStringLiteral("version is not %1").arg(Version));
    Event e;
    // A missing or non-string node becomes an empty string, which the pattern refuses.
    e.node = o.value(QLatin1String("node")).toString();
    if (!validNodeName(e.node))
        return refuse(why, QStringLiteral("no valid node name"));
    const QString kind = o.value(QLatin1String("kind")).toString();
    auto account = [&o]() -> std::optional<quint32> {
        // An account runs from 1 to 0xFFFFFFFF: zero is refused, and every accepted value fits a
        // quint32.
        const auto n = wholeNumber(o.value(QLatin1String("account")), 1, 0xFFFFFFFFLL);
        return n ? std::optional<quint32>(quint32(*n)) : std::nullopt;
    };
    if (kind == QLatin1String("broadcast")) {
        e.kind = Kind::Broadcast;
        const QJsonValue frame = o.value(QLatin1String("frame"));
        if (!frame.isString())
            return refuse(why, QStringLiteral("broadcast without its frame"));
        // With AbortOnBase64DecodingErrors, a stray character makes the decoding fail instead of
        // being skipped. Characters outside Latin-1 turn into '?' under toLatin1(), which also
        // fails.
        const auto bytes = QByteArray::fromBase64Encoding(frame.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return refuse(why, QStringLiteral("broadcast frame is not base64"));
        const auto message = roomproto::Decode<roomproto::Broadcast>(*bytes);
        if (!message)
            return refuse(why, QStringLiteral("broadcast frame is malformed"));
        // A well-formed frame is still refused when its kind belongs to one room only.
        if (!crossesNodes(message->kind))
            return refuse(why, QStringLiteral("broadcast of kind %1 stays in its room").arg(message->kind));
        e.broadcast = *message;
    } else if (kind == QLatin1String("balance")) {
        e.kind = Kind::Balance;
        const QJsonValue list = o.value(QLatin1String("accounts"));
        // One invalid entry refuses the whole list; there is no partial balance event.
        if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > MaxAccounts)
            return refuse(why, QStringLiteral("balance without 1 to %1 accounts").arg(MaxAccounts));
        for (const QJsonValue &v : list.toArray()) {
            const auto n = wholeNumber(v, 1, 0xFFFFFFFFLL);
            if (!n)
                return refuse(why, QStringLiteral("balance with an account that is not a number"));
            e.accounts.append(quint32(*n));
        }
    } else if (kind == QLatin1String("profile")) {
        e.kind = Kind::Profile;
        const auto a = account();
        if (!a)
            return refuse(why, QStringLiteral("profile without an account"));
        e.account = *a;
    } else if (kind == QLatin1String("kick")) {
        e.kind = Kind::Kick;
        const auto a = account();
        const auto room = wholeNumber(o.value(QLatin1String("room")), 1, 0x7FFFFFFF);
        const auto mode = wholeNumber(o.value(QLatin1String("mode")), 1, 4);
        const auto level = wholeNumber(o.value(QLatin1String("level")), 0, 255);
        const QJsonValue by = o.value(QLatin1String("by"));
        // by is bounded in GBK bytes rather than in characters, which is how MaxByLabel is stated.
        if (!a || !room || !mode || !level || !by.isString() || gbk::byteLength(by.toString()) > MaxByLabel)
            return refuse(why, QStringLiteral("kick without account, room, mode 1 to 4, level or manager"));
        e.account = *a;
        e.room = qint32(*room);
        e.mode = qint32(*mode);
        e.level = qint32(*level);
        e.by = by.toString();
    } else if (kind == QLatin1String("seal")) {
        e.kind = Kind::Seal;
        const auto a = account();
        const auto seal = wholeNumber(o.value(QLatin1String("seal")), 0, 0x7FFFFFFF);
        // Seconds since the epoch, within what a double holds exactly.
        const auto until = wholeNumber(o.value(QLatin1String("until")), 0, qint64(1) << 40);
        if (!a || !seal || !until)
            return refuse(why, QStringLiteral("seal without account, seal or end"));
        e.account = *a;
        e.seal = qint32(*seal);
        e.until = *until;
    } else {
        return refuse(why, QStringLiteral("unknown kind"));
    }
    return e;
}

} // namespace nodeevent
