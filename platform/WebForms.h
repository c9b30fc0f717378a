#pragma once
// Reading what a browser or the client sends the web service: form bodies
// (application/x-www-form-urlencoded) and query values, and percent-encoding values for links of the
// service's own pages. Plain functions of their arguments, so that they can be exercised without a server.
#include <QByteArray>
#include <QString>
#include <QUrlQuery>

namespace webforms {

// Values of a form body: '+' stands for a blank, the rest is percent-decoded as UTF-8.
QUrlQuery formValues(const QByteArray &body);
// A form value, fully decoded; empty when missing.
QString formValue(const QUrlQuery &q, const QString &key);
// A query value, fully decoded; an oversized one counts as missing.
QString queryValue(const QUrlQuery &q, const QString &key, int maxChars = 200);
// Percent-encodes a value for a link of our own pages.
QString urlValue(const QString &v);

} // namespace webforms
