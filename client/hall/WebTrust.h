#pragma once
// The browser engine and the platform's certificate: a page that meets a certificate the engine does not
// trust (the platform's own authority is not among the system's) accepts it only when the authority in the
// program folder's "platform-ca.pem" issued it for the page's host. Any other certificate is refused.
class QWebEnginePage;
class QString;

// The installation's trusted authority: "platform-ca.pem" in the program folder.
QString PlatformTrustFile();

void TrustPlatformCertificate(QWebEnginePage *page);
