/*
 * Reads URL-encoded form and query values, fully decoded, and percent-encodes values for URLs.
 */
#include "WebForms.h"

#include <QUrl>

namespace webforms {

QUrlQuery formValues(const QByteArray &body)
{
    QByteArray b = body;
    // QUrlQuery does not read '+' as a space, as form bodies use it; an encoded plus stays %2B.
    b.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(b));
}

QString formValue(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

QString queryValue(const QUrlQuery &q, const QString &key, int maxChars)
{
    const QString v = q.queryItemValue(key, QUrl::FullyDecoded);
    return v.size() > maxChars ? QString() : v;
}

QString urlValue(const QString &v)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(v));
}

} // namespace webforms
