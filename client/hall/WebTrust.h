#pragma once
// The browser engine and the platform's certificate: a page that meets a certificate the engine does not
// trust (the platform's own authority is not among the system's) accepts it only when the authority in the
// program folder's "platform-ca.pem" issued it for the page's host. Any other certificate is refused.
#include "CommonServices.h" // PlatformTrustFile

class QWebEnginePage;

void TrustPlatformCertificate(QWebEnginePage *page);
