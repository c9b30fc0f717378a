/*
 * Installs a certificate-error handler on a page. The handler accepts the certificate when
 * platformtls::IssuedByTrusted confirms the chain for the URL's host against PlatformTrustFile.
 * Otherwise it writes the reason to stderr and rejects the certificate.
 */
#include "WebTrust.h"

#include "CommonServices.h"
#include "PlatformTls.h"

#include <QString>
#include <QTextStream>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

void TrustPlatformCertificate(QWebEnginePage *page)
{
    // The page is the context object, so the connection ends when the page is destroyed.
    QObject::connect(page, &QWebEnginePage::certificateError, page, [](const QWebEngineCertificateError &error) {
        QWebEngineCertificateError e = error; // shares the request: answering the copy answers it
        QString why;
        if (platformtls::IssuedByTrusted(e.certificateChain(), PlatformTrustFile(), e.url().host(), &why)) {
            e.acceptCertificate();
            return;
        }
        QTextStream(stderr) << "web page " << e.url().toString() << ": certificate refused (" << e.description()
                            << "; " << why << ")" << Qt::endl;
        e.rejectCertificate();
    });
}
