#include "WebService.h"

#include "AccountStore.h"
#include "Gbk.h"
#include "PasswordHash.h"
#include "UpdateSignature.h"

#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QUrlQuery>

namespace {

constexpr qsizetype MaxFormBody = 8 * 1024;
constexpr qint64 MaxUpdateSize = 64 * 1024 * 1024;

QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

QHttpServerResponse htmlPage(const QString &title, const QString &body,
                             QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "<style>body{font-family:sans-serif;font-size:12px;margin:12px}"
                                        "label{display:inline-block;width:5em}</style></head>\n"
                                        "<body>%2</body></html>\n")
                             .arg(esc(title), body);
    QHttpServerResponse r("text/html; charset=utf-8", html.toUtf8(), status);
    r.setHeader("Cache-Control", "no-store");
    return r;
}

// Values of a form body (application/x-www-form-urlencoded).
QUrlQuery formValues(const QByteArray &body)
{
    QByteArray b = body;
    b.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(b));
}

QString formValue(const QUrlQuery &q, const QString &key)
{
    return q.queryItemValue(key, QUrl::FullyDecoded);
}

QString registrationForm(int promotion, const QString &message, const QString &nickname)
{
    QString html = QStringLiteral("<h3>注册新帐号</h3>");
    if (!message.isEmpty())
        html += QStringLiteral("<p id=\"message\" style=\"color:red\">%1</p>").arg(esc(message));
    html += QStringLiteral("<form method=\"post\" action=\"register\">"
                           "<input type=\"hidden\" name=\"promo\" value=\"%1\">"
                           "<p><label>昵称：</label><input name=\"nickname\" maxlength=\"15\" value=\"%2\"></p>"
                           "<p><label>密码：</label><input name=\"password\" type=\"password\" maxlength=\"32\"></p>"
                           "<p><label>确认密码：</label><input name=\"password2\" type=\"password\" maxlength=\"32\"></p>"
                           "<p><input type=\"submit\" value=\"注册\"></p></form>")
                .arg(promotion)
                .arg(esc(nickname));
    return html;
}

} // namespace

WebService::WebService(const PlatformConfig &config, AccountStore &store, QObject *parent)
    : QObject(parent), m_config(config), m_store(store), m_http(std::make_unique<QHttpServer>())
{
    using Method = QHttpServerRequest::Method;
    QHttpServer &h = *m_http;

    h.route("/", Method::Get, [] {
        return htmlPage(QStringLiteral("Quilvane"),
                        QStringLiteral("<h2>Quilvane视频聊天室</h2><p>欢迎光临。</p>"));
    });
    h.route("/mini/", Method::Get, [] {
        return htmlPage(QStringLiteral("Quilvane"), QStringLiteral("<p>Quilvane视频聊天室</p>"));
    });
    h.route("/manage/", Method::Get, [] {
        return htmlPage(QStringLiteral("管理"), QStringLiteral("<p>管理中心</p>"));
    });
    // The login dialog's banner replaces its picture only when the page has an element "successed".
    h.route("/mini/loginbanner", Method::Get, [] {
        return htmlPage(QStringLiteral("Quilvane"),
                        QStringLiteral("<div id=\"successed\" style=\"background:#2a6fb0;color:#fff;"
                                       "padding:8px;font-size:16px\">Quilvane视频聊天室</div>"));
    });
    h.route("/mini/register", Method::Get,
            [this](const QHttpServerRequest &request) { return registerPage(request); });
    h.route("/mini/register", Method::Post,
            [this](const QHttpServerRequest &request) { return registerSubmit(request); });
    h.route("/mini/update/ChatRoomSetup.bin", Method::Get, [this] { return updateDownload(false); });
    h.route("/mini/update/ChatRoomSetup.bin.sig", Method::Get, [this] { return updateDownload(true); });
    h.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArray("<!DOCTYPE html><html><body><p>404</p></body></html>"), "text/html",
                        QHttpServerResponder::StatusCode::NotFound);
    });
}

WebService::~WebService() = default;

bool WebService::listen(QString *error)
{
    m_port = m_http->listen(m_config.webAddress, m_config.webPort);
    if (m_port == 0) {
        if (error)
            *error = QStringLiteral("web service: cannot listen on %1:%2")
                         .arg(m_config.webAddress.toString())
                         .arg(m_config.webPort);
        return false;
    }
    return true;
}

bool WebService::registrationAllowed()
{
    if (!m_registrationWindow.isValid() || m_registrationWindow.elapsed() > 60 * 1000) {
        m_registrationWindow.start();
        m_registrationsInWindow = 0;
    }
    return ++m_registrationsInWindow <= m_config.registrationsPerMinute;
}

QHttpServerResponse WebService::registeredPage(quint32 number, const QString &password, const QString &nickname)
{
    // The client reads the account from "Label1" and the password from "Label2".
    return htmlPage(QStringLiteral("注册成功"),
                    QStringLiteral("<h3>注册成功</h3><p>昵称：%1</p>"
                                   "<p>您的帐号：<span id=\"Label1\">%2</span></p>"
                                   "<p>您的密码：<span id=\"Label2\">%3</span></p>"
                                   "<p>请牢记您的帐号和密码。</p>")
                        .arg(esc(nickname))
                        .arg(number)
                        .arg(esc(password)));
}

QHttpServerResponse WebService::registerPage(const QHttpServerRequest &request)
{
    const QUrlQuery q = request.query();
    bool kindOk = false;
    const int kind = q.queryItemValue("kind").toInt(&kindOk);
    const int promotion = q.queryItemValue("promo").toInt(); // 0 when missing or not a number
    if (!kindOk || (kind != 0 && kind != 2))
        return htmlPage(QStringLiteral("注册"), QStringLiteral("<p>无效的注册请求。</p>"),
                        QHttpServerResponse::StatusCode::BadRequest);
    if (kind == 0)
        return htmlPage(QStringLiteral("用户注册"), registrationForm(promotion, QString(), QString()));

    // Visitor: an account with a generated password, shown on the page for the client to sign in with.
    if (!registrationAllowed())
        return htmlPage(QStringLiteral("注册"), QStringLiteral("<p>注册太频繁，请稍后再试。</p>"),
                        QHttpServerResponse::StatusCode::TooManyRequests);
    const QString password = passwordhash::RandomPassword(8);
    QString error;
    auto account = m_store.createAccount(QString(), password, true, promotion, &error);
    if (!account)
        return htmlPage(QStringLiteral("注册"), QStringLiteral("<p>注册失败，请稍后再试。</p>"),
                        QHttpServerResponse::StatusCode::InternalServerError);
    return registeredPage(account->number, password, account->nickname);
}

QHttpServerResponse WebService::registerSubmit(const QHttpServerRequest &request)
{
    if (request.body().size() > MaxFormBody)
        return htmlPage(QStringLiteral("用户注册"), QStringLiteral("<p>请求太大。</p>"),
                        QHttpServerResponse::StatusCode::PayloadTooLarge);
    const QUrlQuery form = formValues(request.body());
    const int promotion = formValue(form, "promo").toInt();
    const QString nickname = formValue(form, "nickname").trimmed();
    const QString password = formValue(form, "password");
    const QString again = formValue(form, "password2");

    QString problem;
    if (nickname.isEmpty() || gbk::byteLength(nickname) > 31)
        problem = QStringLiteral("昵称不能为空，且不能超过15个汉字。");
    else if (password.size() < 6 || gbk::byteLength(password) > 32)
        problem = QStringLiteral("密码长度应为6到32个字符。");
    else if (password != again)
        problem = QStringLiteral("两次输入的密码不一致。");
    if (!problem.isEmpty())
        return htmlPage(QStringLiteral("用户注册"), registrationForm(promotion, problem, nickname));

    if (!registrationAllowed())
        return htmlPage(QStringLiteral("用户注册"), QStringLiteral("<p>注册太频繁，请稍后再试。</p>"),
                        QHttpServerResponse::StatusCode::TooManyRequests);
    QString error;
    auto account = m_store.createAccount(nickname, password, false, promotion, &error);
    if (!account)
        return htmlPage(QStringLiteral("用户注册"), QStringLiteral("<p>注册失败，请稍后再试。</p>"),
                        QHttpServerResponse::StatusCode::InternalServerError);
    return registeredPage(account->number, password, account->nickname);
}

QByteArray WebService::updateSignature(QString *error)
{
    if (m_config.updateFile.isEmpty())
        return {};
    const QFileInfo info(m_config.updateFile);
    if (!info.isFile()) {
        if (error)
            *error = QStringLiteral("no update file");
        return {};
    }
    if (info.size() > MaxUpdateSize) {
        if (error)
            *error = QStringLiteral("update file too large");
        return {};
    }
    if (!m_signature.isEmpty() && info.lastModified() == m_signedModified && info.size() == m_signedSize)
        return m_signature;
    QFile f(m_config.updateFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    QByteArray sig = updatesig::Sign(data, updatesig::PrivateKeyFile(m_config.dataDir), error);
    if (sig.isEmpty())
        return {};
    m_signature = sig;
    m_signedModified = info.lastModified();
    m_signedSize = info.size();
    return m_signature;
}

QHttpServerResponse WebService::updateDownload(bool signature)
{
    const QFileInfo info(m_config.updateFile);
    if (m_config.updateFile.isEmpty() || !info.isFile() || info.size() > MaxUpdateSize)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    if (signature) {
        const QByteArray sig = updateSignature();
        if (sig.isEmpty())
            return QHttpServerResponse(QHttpServerResponse::StatusCode::InternalServerError);
        return QHttpServerResponse("application/octet-stream", sig);
    }
    QFile f(m_config.updateFile);
    if (!f.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return QHttpServerResponse("application/octet-stream", f.readAll());
}
