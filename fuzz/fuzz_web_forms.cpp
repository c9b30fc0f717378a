// The web service's reading of form bodies and query strings: any bytes are read, a value over its limit
// counts as missing, and values a browser encodes come back exactly as typed, wherever they stand in the
// body and whatever else the body holds.
#include "FuzzSupport.h"

#include "WebForms.h"

#include <QUrl>

using namespace webforms;

namespace {

// How a browser writes a form value: UTF-8, blanks as '+', everything else outside the unreserved
// characters percent-encoded.
QByteArray browserEncoded(const QString &v)
{
    return QUrl::toPercentEncoding(v, " ").replace(' ', '+');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    // Noncharacters (U+FFFE, U+FFFF, U+FDD0...) are no typed text: Qt's URL decoding turns each into
    // replacement characters, so they cannot come back as sent.
    const auto typed = [&fdp](size_t maxBytes) {
        QString out;
        for (const char32_t c : qvfuzz::typedText(fdp, maxBytes).toUcs4())
            out += QChar::isNonCharacter(c) ? QString(QLatin1Char('_')) : QString::fromUcs4(&c, 1);
        return out;
    };
    const QString nickname = typed(64);
    const QString password = typed(40);
    const int limit = fdp.ConsumeIntegralInRange<int>(0, 80);
    const bool browserStyle = fdp.ConsumeBool();
    const QByteArray noise = qvfuzz::remainingBytes(fdp);

    // Any body and any query string.
    const QUrlQuery anyForm = formValues(noise);
    for (const QString &key : {QStringLiteral("promo"), QStringLiteral("nickname"), QStringLiteral("password")}) {
        formValue(anyForm, key).toInt();
        const QString v = queryValue(anyForm, key, limit);
        QV_FUZZ_CHECK(v.size() <= limit, "a value over its limit counts as missing");
        const QString whole = formValue(anyForm, key);
        QV_FUZZ_CHECK(v.isEmpty() || v == whole);
        QV_FUZZ_CHECK(whole.size() > limit || v == whole);
    }
    const QUrlQuery anyQuery(QString::fromUtf8(noise));
    queryValue(anyQuery, QStringLiteral("uid"), 12);
    queryValue(anyQuery, QStringLiteral("key"), 64);

    // A registration form as a browser sends it, after whatever other fields the noise holds (with its
    // '&' and '=' taken out so that it cannot merge with our fields).
    QByteArray other = noise;
    other.replace('&', '_').replace('=', '_');
    const QByteArray encodedNick = browserStyle ? browserEncoded(nickname) : urlValue(nickname).toLatin1();
    const QByteArray body = "x" + browserEncoded(QString::fromLatin1(other)) + "=1&nickname=" + encodedNick
                            + "&password=" + browserEncoded(password) + "&password2=" + browserEncoded(password);
    const QUrlQuery form = formValues(body);
    QV_FUZZ_CHECK(formValue(form, QStringLiteral("nickname")) == nickname, "a browser's value comes back as typed", nickname);
    QV_FUZZ_CHECK(formValue(form, QStringLiteral("password")) == password, "a browser's value comes back as typed", password);
    QV_FUZZ_CHECK(formValue(form, QStringLiteral("password2")) == formValue(form, QStringLiteral("password")));
    QV_FUZZ_CHECK(formValue(form, QStringLiteral("promo")).isEmpty(), "a missing field is empty");

    // A link of our own pages carries a value through a query string unchanged.
    const QUrlQuery link(QStringLiteral("id=1&UserID=2&UserPass=") + urlValue(password));
    QV_FUZZ_CHECK(queryValue(link, QStringLiteral("UserPass"), 1000) == password, "our links carry values unchanged",
                  password);
    return 0;
}
