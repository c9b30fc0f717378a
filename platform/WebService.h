#pragma once
// The web service of the platform (HTTP on loopback): the main, mini and management sites the client's web
// address table points at, the registration page that creates accounts, the login banner page and the
// update download with its signature.
#include "PlatformConfig.h"

#include <QObject>
#include <QDateTime>
#include <QElapsedTimer>

#include <memory>

class AccountStore;
class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponse;

class WebService : public QObject
{
    Q_OBJECT
public:
    WebService(const PlatformConfig &config, AccountStore &store, QObject *parent = nullptr);
    ~WebService() override;

    bool listen(QString *error);
    quint16 port() const { return m_port; }

    // The update program's signature file, made by the platform's key; empty when there is no update.
    QByteArray updateSignature(QString *error = nullptr);

private:
    QHttpServerResponse registerPage(const QHttpServerRequest &request);
    QHttpServerResponse registerSubmit(const QHttpServerRequest &request);
    QHttpServerResponse registeredPage(quint32 number, const QString &password, const QString &nickname);
    QHttpServerResponse updateDownload(bool signature);
    bool registrationAllowed();

    PlatformConfig m_config;
    AccountStore &m_store;
    std::unique_ptr<QHttpServer> m_http;
    quint16 m_port = 0;

    QElapsedTimer m_registrationWindow;
    int m_registrationsInWindow = 0;

    // The signature is made once per version of the update file.
    QDateTime m_signedModified;
    qint64 m_signedSize = -1;
    QByteArray m_signature;
};
