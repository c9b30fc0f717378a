/*
 * Serves the chat platform's web pages over the connections that WebGate admits: the public site,
 * registration, the update download with its signature, the directory reply the hall reads, and
 * the signed-in hall, area, search and management pages. The constructor registers every route on
 * the QHttpServer, and listen() binds that server behind a new gate, so no route sees a request
 * the gate refused. Pages that need a sign-in go through signedInUser, which holds the responder
 * until the asynchronous password check finishes and then writes the page a UserPage callback
 * builds. Room data comes through roomViews from m_rooms, and the areas are read once at
 * construction from the config file or taken from the built-in set.
 */
#include "WebService.h"
#include "WebGate.h"

#include "AccountStore.h"
#include "CodeTables.h"
#include "Gbk.h"
#include "IniFile.h"
#include "LoginPackets.h"
#include "GuessGuard.h"
#include "PasswordChecker.h"
#include "PasswordHash.h"
#include "RoomProtocol.h"
#include "RoomStore.h"
#include "UpdateSignature.h"
#include "WebForms.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

using namespace webforms;

namespace {

// Largest posted form body read, in bytes (8 KiB); each POST route checks it before decoding the
// form.
constexpr qsizetype MaxFormBody = 8 * 1024;
// Largest update file served or signed (64 MiB); the whole file is read into memory, so this also
// bounds that allocation.
constexpr qint64 MaxUpdateSize = 64 * 1024 * 1024;

// Escapes text for HTML element content and attribute values with toHtmlEscaped, which replaces <,
// >, & and the double quote, so a value put inside a "..." attribute cannot close it.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// A plain page without the site frame. Only the title is escaped here; the body goes in as HTML,
// so every caller must escape user text in it.
QHttpServerResponse htmlPage(const QString &title, const QString &body,
                             QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok)
{
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "<style>body{font-family:sans-serif;font-size:12px;margin:12px}"
                                        "label{display:inline-block;width:5em}</style></head>\n"
                                        "<body>%2</body></html>\n")
                             .arg(esc(title), body);
    QHttpServerResponse r("text/html; charset=utf-8", html.toUtf8(), status);
    // No-store keeps pages with account numbers, passwords and head counts out of caches.
    r.setHeader("Cache-Control", "no-store");
    return r;
}

// Builds the registration form. The promotion number goes back into a hidden field so that a form
// shown again after a problem still posts it; the nickname is refilled (escaped) while the
// passwords are never refilled.
QString registrationForm(int promotion, const QString &message, const QString &nickname)
{
    QString html = QStringLiteral("<h3>注册新帐号</h3>");
    if (!message.isEmpty())
        html += QStringLiteral("<p id=\"message\" style=\"color:red\">%1</p>").arg(esc(message));
    // The maxlength attributes only bind the browser; registerSubmit checks the lengths again on
    // the server.
    html += QStringLiteral("<form method=\"post\" action=\"register\">"
                           "<input type=\"hidden\" name=\"promo\" value=\"%1\">"
                           "<p><label>昵称：</label><input name=\"nickname\" maxlength=\"15\" value=\"%2\"></p>"
                           "<p><label>密码：</label><input name=\"password\" type=\"password\" maxlength=\"32\"></p>"
                           "<p><label>确认密码：</label><input name=\"password2\" type=\"password\" maxlength=\"32\"></p>"
                           "<p><input type=\"submit\" value=\"注册\"></p></form>")
                .arg(QString::number(promotion), esc(nickname));
    return html;
}


// ---- The site's own pages ---------------------------------------------------------------------------------

const char *const SiteStyle =
    "body{margin:0;font-family:'Noto Sans CJK SC','Microsoft YaHei',sans-serif;font-size:13px;color:#1f2a36;"
    "background:#eef5fc}"
    ".top{background:linear-gradient(#62b4fc,#2a7ee0);color:#fff;padding:14px 22px 12px}"
    ".top h1{margin:0;font-size:20px;letter-spacing:1px}.top p{margin:5px 0 0;opacity:.92}"
    ".wrap{padding:6px 22px 22px}"
    "h2{font-size:15px;color:#1a5cb4;border-bottom:2px solid #bcd6f2;padding-bottom:5px;margin:18px 0 12px}"
    ".rooms{display:flex;flex-wrap:wrap;gap:12px}"
    ".room{width:196px;background:#fff;border:1px solid #bcd6f2;border-radius:6px;padding:10px 12px;"
    "box-shadow:0 1px 3px rgba(40,90,150,.12)}"
    ".room:hover{border-color:#4f9bea;box-shadow:0 2px 6px rgba(40,90,150,.25)}"
    ".room .name{font-weight:bold;font-size:14px;color:#1a3c6a;text-decoration:none}"
    ".room .num{color:#8a9aac;font-size:12px;margin-left:4px}"
    ".room .info{margin-top:6px;color:#5a6a7c}.room .count{color:#d0302a;font-weight:bold}"
    ".badge{display:inline-block;font-size:11px;padding:0 5px;border-radius:3px;margin-left:4px;"
    "background:#ffe8b0;color:#8a5a00}.badge.closed{background:#e4e8ee;color:#6a7480}"
    ".enter{display:inline-block;margin-top:8px;padding:3px 16px;border-radius:3px;color:#fff;"
    "text-decoration:none;background:linear-gradient(#6cbcff,#2a7ee0);border:1px solid #1e66c8}"
    ".enter:hover{background:linear-gradient(#84c8ff,#3488e8)}"
    ".areas a{display:inline-block;margin:0 8px 8px 0;padding:5px 14px;border-radius:14px;background:#fff;"
    "border:1px solid #bcd6f2;color:#1a5cb4;text-decoration:none}.areas a:hover{background:#e4f2fc}"
    ".areas .n{color:#d0302a;margin-left:4px}"
    ".box{background:#fff;border:1px solid #bcd6f2;border-radius:6px;padding:12px 16px;line-height:1.8}"
    ".box li{margin:2px 0}.muted{color:#8a9aac}.warn{color:#c0392b;font-weight:bold}"
    "table.plans{border-collapse:collapse}table.plans td,table.plans th{border:1px solid #cfe0f3;"
    "padding:5px 14px;text-align:center}table.plans th{background:#e4f0fc;color:#1a5cb4}";

// A page of the site: a title band and a body (already HTML).
QHttpServerResponse sitePage(const QString &title, const QString &headline, const QString &subline,
                             const QString &body,
                             QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok)
{
    // Every argument but the body is escaped; SiteStyle is a constant, and the body is HTML the
    // caller already escaped.
    const QString html = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "<style>%2</style></head>\n<body><div class=\"top\"><h1>%3</h1><p>%4</p></div>"
                                        "<div class=\"wrap\">%5</div></body></html>\n")
                             .arg(esc(title), QString::fromLatin1(SiteStyle), esc(headline), esc(subline), body);
    QHttpServerResponse r("text/html; charset=utf-8", html.toUtf8(), status);
    r.setHeader("Cache-Control", "no-store");
    return r;
}

// A sign-in that was not checked: too many failures or checks from the address, or the service is busy.
QHttpServerResponse refusedCheckPage(const PasswordChecker::Result &checked)
{
    // Busy answers 503 and every other refusal 429; the refusal text comes from the checker and is
    // escaped.
    return sitePage(QStringLiteral("请稍后再试"), QStringLiteral("Quilvane视频聊天室"), QStringLiteral("请稍后再试"),
                    QStringLiteral("<div class=\"box\"><p id=\"message\" class=\"warn\">%1</p></div>").arg(esc(checked.refusal())),
                    checked.verdict == PasswordChecker::Verdict::Busy ? QHttpServerResponse::StatusCode::ServiceUnavailable
                                                                      : QHttpServerResponse::StatusCode::TooManyRequests);
}

// The answer for any sign-in that was not proven and carries no refusal, including a malformed
// number or digest, and a proven account no longer found in the store.
QHttpServerResponse notSignedInPage()
{
    return sitePage(QStringLiteral("请先登录"), QStringLiteral("Quilvane视频聊天室"), QStringLiteral("请先登录"),
                    QStringLiteral("<div class=\"box\"><p>您还没有登录，或者登录信息已经失效。</p>"
                                   "<p>请在客户端重新登录后再打开本页面。</p></div>"),
                    QHttpServerResponse::StatusCode::Forbidden);
}

// The built-in areas of the directory.
QList<WebArea> defaultAreas()
{
    // Each entry is id, name, image, whether it shows every room, and its room numbers; readAreas
    // falls back to this list whenever the config gives no usable area.
    return {
        {1, QStringLiteral("热门房间"), 2, true, {}},
        {2, QStringLiteral("聊天交友"), 10, false, {1001, 1003}},
        {3, QStringLiteral("音乐频道"), 9, false, {1002}},
        {4, QStringLiteral("VIP专区"), 12, false, {1004}},
    };
}

} // namespace

// m_areas is read once here, so changes to the config file's areas take effect only with a new
// WebService.
WebService::WebService(const PlatformConfig &config, AccountStore &store, QObject *parent)
    : QObject(parent), m_config(config), m_store(store), m_areas(readAreas(config.configPath)),
      m_http(std::make_unique<QHttpServer>())
{
    using Method = QHttpServerRequest::Method;
    QHttpServer &h = *m_http;

    // The home page's online figure is the sum of every room's head count at the moment of the
    // request.
    h.route("/", Method::Get, [this] {
        const QList<RoomView> rooms = roomViews();
        int online = 0;
        for (const RoomView &r : rooms)
            online += r.heads;
        return sitePage(QStringLiteral("Quilvane视频聊天室"), QStringLiteral("Quilvane视频聊天室"),
                        QStringLiteral("视频聊天、音乐、交友，尽在Quilvane"),
                        QStringLiteral("<h2>平台概况</h2><div class=\"box\"><p>房间数：<b>%1</b>　当前在线：<b class=\"warn\">%2</b></p>"
                                       "<p>下载并安装客户端，登录后即可在大厅进入房间。</p>"
                                       "<p><a href=\"help\">帮助中心</a>　<a href=\"pay\">充值中心</a></p></div>")
                            .arg(QString::number(rooms.size()), QString::number(online)));
    });
    h.route("/mini/", Method::Get, [] {
        return htmlPage(QStringLiteral("Quilvane"), QStringLiteral("<p>Quilvane视频聊天室</p>"));
    });
    // The management page lists every room (which have passwords) with its head count: a site manager's
    // sign-in (levels 235 and 255) is asked first, with the account and password posted from its form, or
    // the account and password digest in the query as the hall's own links carry them.
    h.route("/manage/", Method::Get, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        // Without a uid the sign-in form is shown; with one, the uid and key are taken as they
        // stand (no length cap) and signedInUser validates them.
        const QUrlQuery q = request.query();
        if (!q.hasQueryItem(QStringLiteral("uid"))) {
            managePage(std::nullopt).write(std::move(responder));
            return;
        }
        signedInUser(request, q.queryItemValue(QStringLiteral("uid")), q.queryItemValue(QStringLiteral("key")),
                     std::move(responder), [this](const AccountRecord &user) { return managePage(user); });
    });
    h.route("/manage/", Method::Post, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        // An oversized form gets the empty sign-in form with status 200 rather than a 413.
        if (request.body().size() > MaxFormBody) {
            managePage(std::nullopt).write(std::move(responder));
            return;
        }
        // The posted password is turned into a digest with PasswordDigest, so the form and the
        // query's key reach the same check.
        const QUrlQuery form = formValues(request.body());
        signedInUser(request, formValue(form, QStringLiteral("uid")),
                     loginpkt::PasswordDigest(formValue(form, QStringLiteral("password"))), std::move(responder),
                     [this](const AccountRecord &user) { return managePage(user); });
    });
    // The login dialog's "找回密码" link.
    h.route("/getpass", Method::Get, [] {
        return sitePage(QStringLiteral("找回密码"), QStringLiteral("找回密码"), QStringLiteral("忘记了登录密码？"),
                        QStringLiteral("<div class=\"box\"><ol><li>请准备好您的帐号和注册时的昵称。</li>"
                                       "<li>联系客服核对身份后，客服会为您重设密码。</li>"
                                       "<li>重设后请尽快登录客户端，在个人资料中修改为新的密码。</li></ol>"
                                       "<p class=\"muted\">本平台为演示平台，演示帐号的密码见平台启动时的说明。</p></div>"));
    });
    // The login dialog's banner replaces its picture only when the page has an element "successed".
    h.route("/mini/loginbanner", Method::Get, [] {
        // A page of its own (no site frame): it fills the dialog's 380 x 100 banner.
        const QByteArray page = QStringLiteral(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quilvane</title><style>"
            "html,body{margin:0;padding:0;overflow:hidden;width:100%;height:100%}"
            "#successed{box-sizing:border-box;height:100%;padding:16px 22px;color:#fff;"
            "font-family:'Noto Sans CJK SC',sans-serif;"
            "background:linear-gradient(135deg,#1e6fd0 0%,#3a94f0 55%,#7cc0ff 100%);position:relative}"
            "#successed h1{margin:0;font-size:26px;letter-spacing:2px;text-shadow:0 2px 3px rgba(0,0,0,.25)}"
            "#successed p{margin:6px 0 0;font-size:13px;opacity:.92}"
            "#successed .news{position:absolute;right:14px;top:18px;font-size:12px;background:rgba(255,255,255,.2);"
            "border-radius:10px;padding:2px 10px}"
            "</style></head><body><div id=\"successed\"><h1>视频聊天室</h1>"
            "<p>视频交友 · 语音互动 · 精彩无限</p><span class=\"news\">今晚八点 音乐之声 直播开始</span>"
            "</div></body></html>").toUtf8();
        // Unlike the other pages, this one sets no Cache-Control header.
        QHttpServerResponse r(QByteArray("text/html; charset=utf-8"), page);
        return r;
    });
    h.route("/mini/register", Method::Get,
            [this](const QHttpServerRequest &request) { return registerPage(request); });
    h.route("/mini/register", Method::Post,
            [this](const QHttpServerRequest &request) { return registerSubmit(request); });
    // Both the file and its signature share updateDownload; the flag picks which one is sent.
    h.route("/mini/update/ChatRoomSetup.bin", Method::Get, [this] { return updateDownload(false); });
    h.route("/mini/update/ChatRoomSetup.bin.sig", Method::Get, [this] { return updateDownload(true); });
    // The hall: the signed-in user's page, the directory reply and its area pages, the room search.
    h.route("/mini/hall", Method::Get, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        hallPage(request, std::move(responder));
    });
    h.route("/mini/area", Method::Get, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        areaPage(request, std::move(responder));
    });
    h.route("/mini/search", Method::Get, [this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        searchPage(request, std::move(responder));
    });
    h.route("/mini/rooms", Method::Get, [this](const QHttpServerRequest &request) {
        // The area links in the reply are built from siteBase, so they point at the host name the
        // client used when that name is plain.
        QHttpServerResponse r("application/javascript; charset=GBK", directoryReply(siteBase(request)));
        r.setHeader("Cache-Control", "no-store");
        return r;
    });
    // Pages of the web address table that the hall opens in the browser.
    h.route("/pay", Method::Get, [](const QHttpServerRequest &request) {
        // The agent line is shown only for a positive integer; anything else in agentID is
        // ignored, so no query text ever reaches the page.
        bool agentOk = false;
        const int agent = request.query().queryItemValue("agentID").toInt(&agentOk);
        QString body = QStringLiteral(
            "<h2>金币套餐</h2><table class=\"plans\"><tr><th>套餐</th><th>金币</th><th>赠送积分</th></tr>"
            "<tr><td>体验包</td><td>10,000</td><td>0</td></tr>"
            "<tr><td>畅聊包</td><td>55,000</td><td>500</td></tr>"
            "<tr><td>豪华包</td><td>120,000</td><td>2,000</td></tr></table>"
            "<h2>如何充值</h2><div class=\"box\"><ol><li>选择需要的金币套餐。</li>"
            "<li>联系您所在房间的室主或代理办理充值。</li><li>充值完成后重新进入房间即可看到新的金币数。</li></ol>"
            "<p class=\"muted\">本平台为演示平台，不接受任何在线付款。</p></div>");
        if (agentOk && agent > 0)
            body += QStringLiteral("<p class=\"muted\">推荐代理：%1</p>").arg(agent);
        return sitePage(QStringLiteral("充值中心"), QStringLiteral("充值中心"),
                        QStringLiteral("金币用于赠送礼物、发送喇叭等房间功能"), body);
    });
    h.route("/help", Method::Get, [] {
        return sitePage(
            QStringLiteral("帮助中心"), QStringLiteral("帮助中心"), QStringLiteral("Quilvane视频聊天室使用说明"),
            QStringLiteral(
                "<h2>进入房间</h2><div class=\"box\"><ul>"
                "<li>在大厅页面上点击房间的“进入房间”即可进入；左侧大厅列表按分区列出房间和在线人数。</li>"
                "<li>在左下角的搜索框输入房间号或房间名称，按回车或“搜索”查找房间。</li>"
                "<li>注册用户同时只能进入一个房间，会员可以同时进入更多房间。</li>"
                "<li>有密码的房间需要输入房间密码。</li></ul></div>"
                "<h2>金币与积分</h2><div class=\"box\"><ul>"
                "<li>金币用于赠送礼物和发送喇叭；收到礼物可以获得积分。</li>"
                "<li>“个人银行”可以把携带的金币存入银行或取出，操作时需要输入登录密码。</li>"
                "<li>积分大于1000才能兑换金币，兑换率为80%。</li></ul></div>"
                "<h2>网络</h2><div class=\"box\"><ul><li>登录不上时，可以在“网络选择”中选择您的网络类型。</li>"
                "</ul></div>"));
    });
    h.route("/manage/exchange", Method::Get, [] {
        return sitePage(QStringLiteral("积分兑换"), QStringLiteral("积分兑换"),
                        QStringLiteral("把收到礼物得到的积分兑换成金币"),
                        QStringLiteral("<h2>兑换规则</h2><div class=\"box\"><ul>"
                                       "<li>兑换率为80%：每100积分兑换80金币。</li>"
                                       "<li class=\"warn\">注意：积分大于1000才能兑换。</li>"
                                       "<li>兑换的积分不能超过现有礼品积分。</li>"
                                       "<li>会员可以在房间礼物栏点击“积分兑换”办理。</li></ul></div>"));
    });
    // Any path or method without a route gets a fixed 404 page with no request data in it.
    h.setMissingHandler([](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        responder.write(QByteArray("<!DOCTYPE html><html><body><p>404</p></body></html>"), "text/html",
                        QHttpServerResponder::StatusCode::NotFound);
    });
}

WebService::~WebService() = default;

bool WebService::listen(QString *error)
{
    // Connections reach the HTTP server only through the gate, which holds them within the limits.
    m_gate = new WebGate(m_config.webLimits, this);
    // Lets the gate cut the HTTP server's signals from a socket it refuses, so no refused bytes
    // are read.
    m_gate->setServingObject(m_http.get());
    m_gate->setSecurity(m_security);
    if (!ListenForService(*m_gate, "web service", m_config.webAddress, m_config.webPort, error)) {
        // On failure the gate is deleted and the pointer cleared, leaving the service unbound and
        // m_port unchanged.
        delete m_gate;
        m_gate = nullptr;
        return false;
    }
    // Binding comes after a successful listen so the HTTP server never attaches to a gate that is
    // not listening.
    m_http->bind(m_gate);
    // m_port is the port actually bound; siteBase uses it when the Host header is not a plain
    // name.
    m_port = m_gate->serverPort();
    return true;
}

// Two fixed one-minute windows: one per address key and one over all addresses. Both limits are
// checked before either count rises, so a refusal costs nothing. Example with
// registrationsPerAddress 2: registrations at 0 s and 10 s pass, one at 20 s is refused, and one
// at 61 s passes because the address's window began over 60 s earlier and is restarted.
bool WebService::registrationAllowed(const QHostAddress &from)
{
    // Per address first, so that one address never uses up what the ceiling leaves for the others.
    if (!m_registrationWindow.isValid())
        m_registrationWindow.start();
    const qint64 now = m_registrationWindow.elapsed();
    const QString key = guessguard::AddressKey(from);
    // The map is only pruned once it holds over 4096 keys; pruning drops keys whose window began
    // over a minute ago, which can no longer refuse anything.
    if (m_registrationsByAddress.size() > 4096)
        for (auto it = m_registrationsByAddress.begin(); it != m_registrationsByAddress.end();)
            it = now - it->first > 60 * 1000 ? m_registrationsByAddress.erase(it) : std::next(it);
    // operator[] adds an entry for a new address, so even a refused attempt leaves a key until the
    // next pruning.
    auto &mine = m_registrationsByAddress[key];
    // A count of 0 also restarts the window, so an entry added by a refused attempt does not keep
    // an old start time.
    if (mine.second == 0 || now - mine.first > 60 * 1000)
        mine = {now, 0};
    if (mine.second >= m_config.registrationsPerAddress)
        return false;
    // The global window restarts after a minute, or when nothing has been counted in it yet.
    if (now - m_globalWindowStart > 60 * 1000 || m_registrationsInWindow == 0) {
        m_globalWindowStart = now;
        m_registrationsInWindow = 0;
    }
    if (m_registrationsInWindow >= m_config.registrationsPerMinute)
        return false;
    ++m_registrationsInWindow;
    ++mine.second;
    return true;
}

// The password is shown as entered or generated, escaped; the account number is numeric and needs
// no escaping.
QHttpServerResponse WebService::registeredPage(quint32 number, const QString &password, const QString &nickname)
{
    // The client reads the account from "Label1" and the password from "Label2".
    return htmlPage(QStringLiteral("注册成功"),
                    QStringLiteral("<h3>注册成功</h3><p>昵称：%1</p>"
                                   "<p>您的帐号：<span id=\"Label1\">%2</span></p>"
                                   "<p>您的密码：<span id=\"Label2\">%3</span></p>"
                                   "<p>请牢记您的帐号和密码。</p>")
                        .arg(esc(nickname), QString::number(number), esc(password)));
}

QHttpServerResponse WebService::registerPage(const QHttpServerRequest &request)
{
    const QUrlQuery q = request.query();
    bool kindOk = false;
    // kind must parse as an integer and be 0 or 2; anything else, a missing kind included, is a
    // 400.
    const int kind = q.queryItemValue("kind").toInt(&kindOk);
    const int promotion = q.queryItemValue("promo").toInt(); // 0 when missing or not a number
    if (!kindOk || (kind != 0 && kind != 2))
        return htmlPage(QStringLiteral("注册"), QStringLiteral("<p>无效的注册请求。</p>"),
                        QHttpServerResponse::StatusCode::BadRequest);
    // kind 0 only shows the form; it creates nothing and is not rate limited.
    if (kind == 0)
        return htmlPage(QStringLiteral("用户注册"), registrationForm(promotion, QString(), QString()));

    // Visitor: an account with a generated password, shown on the page for the client to sign in with.
    if (!registrationAllowed(request.remoteAddress()))
        return htmlPage(QStringLiteral("注册"), QStringLiteral("<p>注册太频繁，请稍后再试。</p>"),
                        QHttpServerResponse::StatusCode::TooManyRequests);
    // A visitor account gets a random 8-character password; the rate limit is checked before it,
    // so a refused request creates no account.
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
    // An oversized body is refused before decoding, with 413 and without the form.
    if (request.body().size() > MaxFormBody)
        return htmlPage(QStringLiteral("用户注册"), QStringLiteral("<p>请求太大。</p>"),
                        QHttpServerResponse::StatusCode::PayloadTooLarge);
    const QUrlQuery form = formValues(request.body());
    const int promotion = formValue(form, "promo").toInt();
    const QString nickname = formValue(form, "nickname").trimmed();
    const QString password = formValue(form, "password");
    const QString again = formValue(form, "password2");

    QString problem;
    // Checks run in order and only the first problem is reported: forbidden characters, then a
    // nickname empty or over 31 bytes by gbk::byteLength, then a password under 6 characters or
    // over 32 bytes, then a mismatch.
    if (roomproto::HasForbiddenCharacters(nickname))
        problem = QStringLiteral("昵称不能含有控制字符或文字方向字符。");
    else if (nickname.isEmpty() || gbk::byteLength(nickname) > 31)
        problem = QStringLiteral("昵称不能为空，且不能超过15个汉字。");
    else if (password.size() < 6 || gbk::byteLength(password) > 32)
        problem = QStringLiteral("密码长度应为6到32个字符。");
    else if (password != again)
        problem = QStringLiteral("两次输入的密码不一致。");
    // A problem shows the form again with the message and the trimmed nickname, but without the
    // passwords.
    if (!problem.isEmpty())
        return htmlPage(QStringLiteral("用户注册"), registrationForm(promotion, problem, nickname));

    // The rate limit is checked only after the form is valid, so mistyped forms do not use up an
    // address's registrations.
    if (!registrationAllowed(request.remoteAddress()))
        return htmlPage(QStringLiteral("用户注册"), QStringLiteral("<p>注册太频繁，请稍后再试。</p>"),
                        QHttpServerResponse::StatusCode::TooManyRequests);
    QString error;
    auto account = m_store.createAccount(nickname, password, false, promotion, &error);
    if (!account)
        return htmlPage(QStringLiteral("用户注册"), QStringLiteral("<p>注册失败，请稍后再试。</p>"),
                        QHttpServerResponse::StatusCode::InternalServerError);
    return registeredPage(account->number, password, account->nickname);
}

// Signs the update file and keeps the signature until the file's modification time or size
// changes. An empty result means no signature; error is set only for a missing or oversized file
// and whatever SignOffer reports, and not when no update file is configured or the file cannot be
// opened.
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
    // The cache is keyed only on modification time and size, so a rewrite that keeps both is
    // served the earlier signature.
    if (!m_signature.isEmpty() && info.lastModified() == m_signedModified && info.size() == m_signedSize)
        return m_signature;
    QFile f(m_config.updateFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = f.readAll();
    // The signature covers the required version together with the file's bytes, signed with the
    // key file under the data directory.
    QByteArray sig = updatesig::SignOffer(m_config.requiredVersion, data, updatesig::PrivateKeyFile(m_config.dataDir), error);
    if (sig.isEmpty())
        return {};
    // The cache is only replaced on success; a failed signing leaves the previous signature and
    // its keys as they were.
    m_signature = sig;
    m_signedModified = info.lastModified();
    m_signedSize = info.size();
    return m_signature;
}

// Serves the update file or its signature. No file configured, no file, or a file over
// MaxUpdateSize gives 404 for both, so the signature is never offered without a file to match it.
QHttpServerResponse WebService::updateDownload(bool signature)
{
    const QFileInfo info(m_config.updateFile);
    if (m_config.updateFile.isEmpty() || !info.isFile() || info.size() > MaxUpdateSize)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    if (signature) {
        const QByteArray sig = updateSignature();
        // A file that exists but cannot be signed answers 500 rather than 404.
        if (sig.isEmpty())
            return QHttpServerResponse(QHttpServerResponse::StatusCode::InternalServerError);
        return QHttpServerResponse("application/octet-stream", sig);
    }
    QFile f(m_config.updateFile);
    if (!f.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    // The whole file is sent in one response body, read into memory at once.
    return QHttpServerResponse("application/octet-stream", f.readAll());
}

// ---- The hall's pages ---------------------------------------------------------------------------------------

QList<WebArea> WebService::builtInAreas()
{
    return defaultAreas();
}

// Reads areas from the [Areas] section: Count entries named Area1 to AreaN, each
// "name,image,rooms" where rooms is "*" or space-separated numbers. Example: Area2 = "Chat,10,1001
// 1003" gives id 2, image 10 and rooms 1001 and 1003. A missing file or Count, or no usable entry,
// gives the built-in areas.
QList<WebArea> WebService::readAreas(const QString &configPath)
{
    if (configPath.isEmpty() || !QFileInfo::exists(configPath))
        return defaultAreas();
    const IniFile ini(configPath);
    if (!ini.valueExists(QStringLiteral("Areas"), QStringLiteral("Count")))
        return defaultAreas();
    // Count is clamped to 0..100, so a huge or negative value cannot make the loop long.
    const int count = qBound(0, ini.readInteger(QStringLiteral("Areas"), QStringLiteral("Count"), 0), 100);
    QList<WebArea> areas;
    for (int i = 1; i <= count; ++i) {
        const QStringList parts = ini.readString(QStringLiteral("Areas"), QStringLiteral("Area%1").arg(i)).split(QLatin1Char(','));
        // Entries with fewer than three parts or an empty name are skipped; parts after the third
        // are ignored.
        if (parts.size() < 3 || parts.at(0).trimmed().isEmpty())
            continue;
        WebArea a;
        // The id is the entry's position, not a count of kept entries, so a skipped Area3 leaves a
        // gap and Area4 keeps id 4; the links to /mini/area use these ids.
        a.id = i;
        a.name = gbk::cutText(parts.at(0).trimmed(), 50);
        bool imageOk = false;
        const int image = parts.at(1).trimmed().toInt(&imageOk);
        // A missing, non-numeric or out-of-range image (outside 0..255) becomes 2.
        a.image = imageOk && image >= 0 && image <= 255 ? qint16(image) : qint16(2);
        const QString rooms = parts.at(2).trimmed();
        a.allRooms = rooms == QLatin1String("*");
        if (!a.allRooms)
            for (const QString &n : rooms.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                bool ok = false;
                // Room numbers that do not parse are dropped; duplicates are kept, and
                // directoryReply then counts such a room's heads more than once.
                const qint32 room = n.toInt(&ok);
                if (ok)
                    a.rooms.append(room);
            }
        areas.append(a);
    }
    return areas.isEmpty() ? defaultAreas() : areas;
}

// One view per room number in the store, in the order roomNumbers gives. No store gives an empty
// list; a number whose room is no longer found is skipped.
QList<WebService::RoomView> WebService::roomViews() const
{
    QList<RoomView> out;
    if (!m_rooms.store)
        return out;
    for (qint32 number : m_rooms.store->roomNumbers()) {
        const auto room = m_rooms.store->find(number);
        if (!room)
            continue;
        RoomView v;
        v.number = number;
        v.name = room->info.name;
        v.hasPassword = room->info.hasPassword != 0;
        v.closed = room->info.roomClosed != 0;
        // Without a headCount function every room shows 0; a negative count is shown as 0.
        v.heads = m_rooms.headCount ? qMax(0, m_rooms.headCount(number)) : 0;
        out.append(v);
    }
    return out;
}

QString WebService::roomLink(qint32 room, bool hasPassword) const
{
    // Example: room 1001 with a password and room port 5000 gives "room:1001,0,5000,1".
    return QStringLiteral("room:%1,0,%2,%3").arg(QString::number(room), QString::number(m_rooms.roomPort), QString::number(hasPassword ? 1 : 0));
}

QString WebService::roomCards(const QList<RoomView> &rooms) const
{
    if (rooms.isEmpty())
        return QStringLiteral("<p class=\"muted\">暂时没有房间。</p>");
    QString html = QStringLiteral("<div class=\"rooms\">");
    for (const RoomView &r : rooms) {
        // The link is escaped because it goes inside an href attribute; %1 and %2 each appear
        // twice in the card.
        const QString link = esc(roomLink(r.number, r.hasPassword));
        QString badges;
        if (r.hasPassword)
            badges += QStringLiteral("<span class=\"badge\">密码</span>");
        if (r.closed)
            badges += QStringLiteral("<span class=\"badge closed\">已关闭</span>");
        html += QStringLiteral("<div class=\"room\" data-room=\"%1\"><a class=\"name\" href=\"%2\">%3</a>"
                               "<span class=\"num\">(%1)</span>%4"
                               "<div class=\"info\">在线 <span class=\"count\">%5</span> 人</div>"
                               "<a class=\"enter\" href=\"%2\">进入房间</a></div>")
                    .arg(QString::number(r.number), link, esc(r.name), badges, QString::number(r.heads));
    }
    return html + QStringLiteral("</div>");
}

QHttpServerResponse WebService::managePage(const std::optional<AccountRecord> &user) const
{
    // The sign-in form posts to "./", which from /manage/ reaches the POST route of the same path.
    static const QString form = QStringLiteral(
        "<h2>站长登录</h2><div class=\"box\"><form method=\"post\" action=\"./\">"
        "<p>帐号：<input name=\"uid\" size=\"12\"></p><p>密码：<input name=\"password\" type=\"password\" size=\"12\"></p>"
        "<p><input type=\"submit\" value=\"登录\"></p></form></div>"
        "<h2>管理工具</h2><div class=\"box\"><p><a href=\"exchange\">积分兑换规则</a></p></div>");
    // Without a user only the form is shown; an account below level 235 gets the same form with
    // 403.
    if (!user)
        return sitePage(QStringLiteral("管理中心"), QStringLiteral("管理中心"), QStringLiteral("请以站长帐号登录"), form);
    if (user->level < 235)
        return sitePage(QStringLiteral("管理中心"), QStringLiteral("管理中心"), QStringLiteral("只有站长可以进入管理中心"), form,
                        QHttpServerResponse::StatusCode::Forbidden);
    QString rows;
    for (const RoomView &r : roomViews())
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                    .arg(QString::number(r.number), esc(r.name), r.hasPassword ? QStringLiteral("有") : QStringLiteral("无"),
                         QString::number(r.heads));
    QString nodes;
    // The node table is only shown when a node function was set; otherwise the page lists rooms
    // alone.
    if (m_nodes) {
        QString nodeRows;
        for (const WebNodeView &n : m_nodes()) {
            // "room:users" pairs as the room's number, name and users.
            QStringList rooms;
            for (const QString &pair : n.rooms.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                // A pair that does not start with a number gives room 0, which is then looked up
                // like any other number and shows no name when not found.
                const qint32 number = pair.section(QLatin1Char(':'), 0, 0).toInt();
                const auto room = m_rooms.store ? m_rooms.store->find(number) : std::nullopt;
                rooms << QStringLiteral("%1 %2：%3人").arg(QString::number(number), room ? esc(room->info.name) : QString(),
                                                          esc(pair.section(QLatin1Char(':'), 1, 1)));
            }
            nodeRows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td></tr>")
                            .arg(esc(n.name), esc(n.roomServers), rooms.join(QStringLiteral("<br>")), QString::number(n.users),
                                 n.secondsLeft > 0 ? QStringLiteral("在线（%1 秒内续约）").arg(n.secondsLeft)
                                                   : QStringLiteral("失联 %1 秒").arg(-n.secondsLeft));
        }
        nodes = QStringLiteral("<h2>节点</h2><table class=\"plans\" id=\"nodes\"><tr><th>节点</th><th>房间服务器</th>"
                               "<th>房间：在线</th><th>用户</th><th>状态</th></tr>%1</table>")
                    .arg(nodeRows);
    }
    QHttpServerResponse r = sitePage(QStringLiteral("管理中心"), QStringLiteral("管理中心"), QStringLiteral("房间与在线情况"),
                    nodes + QStringLiteral("<h2>房间</h2><table class=\"plans\"><tr><th>房间号</th><th>名称</th>"
                                   "<th>密码</th><th>在线</th></tr>%1</table>"
                                   "<h2>管理工具</h2><div class=\"box\"><p><a href=\"exchange\">积分兑换规则</a></p>"
                                   "<p class=\"muted\">房间设置、管理员和黑名单在房间内由室主和管理员办理。</p></div>")
                        .arg(rows));
    // sitePage already sets this header; setting it again changes nothing.
    r.setHeader("Cache-Control", "no-store");
    return r;
}

QString WebService::siteBase(const QHttpServerRequest &request) const
{
    // The name the client used, when it is a plain host (and port); otherwise the address we listen on.
    const QString host = QString::fromLatin1(request.value("Host")).trimmed();
    // Letters, digits, dots and hyphens with an optional port of up to five digits. A bracketed
    // IPv6 host, user info, a path or any other character makes the Host header count as not
    // plain.
    static const QRegularExpression plainHost(QStringLiteral("^[A-Za-z0-9.-]{1,253}(:[0-9]{1,5})?$"));
    // The scheme is always https, matching the gate's TLS-first server.
    if (plainHost.match(host).hasMatch())
        return QStringLiteral("https://%1/").arg(host);
    QHostAddress a = m_config.webAddress;
    // A wildcard listen address is not reachable as a host, so loopback stands in for it.
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a == QHostAddress::AnyIPv6)
        a = QHostAddress::LocalHost;
    return QStringLiteral("https://%1:%2/").arg(a.toString(), QString::number(m_port));
}

// Proves a sign-in and answers with page(user). The number must parse as a nonzero unsigned
// integer and the digest must be exactly 32 lowercase hex characters, and there must be a checker
// and a socket; otherwise the not-signed-in page is written at once without calling the checker.
void WebService::signedInUser(const QHttpServerRequest &request, const QString &number, const QString &digest,
                              QHttpServerResponder &&responder, UserPage page)
{
    bool ok = false;
    const quint32 n = number.toUInt(&ok);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    QTcpSocket *socket = responder.socket();
    if (!ok || n == 0 || !hex.match(digest).hasMatch() || !m_checker || !socket) {
        notSignedInPage().write(std::move(responder));
        return;
    }
    // The responder is kept until the check is done. It refers to the connection's socket, so the socket is
    // the check's context: when the connection goes first, the answer is dropped with the responder.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    m_checker->check(request.remoteAddress(), n, digest, socket,
                     [this, n, socket, held, page = std::move(page)](const PasswordChecker::Result &checked) {
        // A connection that closed or is closing while the check ran gets nothing; the responder
        // is then dropped with the last copy of the callback.
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        // A proven check still needs the account in the store; a proven number with no record
        // falls through to the refusal or not-signed-in page.
        const auto user = checked.proven() ? m_store.findByNumber(n) : std::nullopt;
        if (user)
            page(*user).write(std::move(*held));
        else if (!checked.refusal().isEmpty())
            refusedCheckPage(checked).write(std::move(*held));
        else
            notSignedInPage().write(std::move(*held));
    });
}

// Builds the directory reply the hall reads: a compact JSON object wrapped as response(...) and
// encoded with gbk::encode, matching the GBK charset the route declares. Each area's count is the
// sum of its rooms' heads, or the total for an all-rooms area; example: rooms 1001 with 5 and 1003
// with 2 give an area listing both a count of 7, and a listed room that does not exist adds 0.
QByteArray WebService::directoryReply(const QString &base) const
{
    const QList<RoomView> rooms = roomViews();
    QHash<qint32, int> heads;
    int total = 0;
    for (const RoomView &r : rooms) {
        heads.insert(r.number, r.heads);
        total += r.heads;
    }
    QJsonArray area;
    for (const WebArea &a : m_areas) {
        int count = 0;
        if (a.allRooms)
            count = total;
        else
            for (qint32 room : a.rooms)
                count += heads.value(room, 0);
        QJsonObject o;
        o.insert(QStringLiteral("itemid"), a.id);
        o.insert(QStringLiteral("name"), a.name);
        o.insert(QStringLiteral("kindid"), 1);
        o.insert(QStringLiteral("imgid"), a.image);
        o.insert(QStringLiteral("count"), count);
        // Each area's url is absolute, built on the base from siteBase, so the hall can open it in
        // a browser.
        o.insert(QStringLiteral("url"), QStringLiteral("%1mini/area?id=%2").arg(base, QString::number(a.id)));
        area.append(o);
    }
    // The head count of each room, for the room cards of the pages the hall shows.
    QJsonObject roomHeads;
    for (const RoomView &r : rooms)
        roomHeads.insert(QString::number(r.number), r.heads);
    QJsonObject root;
    root.insert(QStringLiteral("total"), total);
    root.insert(QStringLiteral("area"), area);
    root.insert(QStringLiteral("rooms"), roomHeads);
    const QString text = QStringLiteral("response(%1)")
                             .arg(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Compact)));
    return gbk::encode(text);
}

void WebService::hallPage(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QUrlQuery q = request.query();
    // queryValue treats an over-long value as missing, so a uid over 12 or a key over 64
    // characters becomes empty and fails signedInUser's checks.
    const QString uid = queryValue(q, QStringLiteral("uid"), 12);
    const QString key = queryValue(q, QStringLiteral("key"), 64);
    signedInUser(request, uid, key, std::move(responder), [this, key](const AccountRecord &user) {
        QList<RoomView> rooms = roomViews();
        // Busiest rooms first; the stable sort keeps the store's order among rooms with equal head
        // counts.
        std::stable_sort(rooms.begin(), rooms.end(), [](const RoomView &a, const RoomView &b) { return a.heads > b.heads; });
        QString body = QStringLiteral("<h2>推荐房间</h2>") + roomCards(rooms);

        if (m_rooms.store) {
            // Favourites are picked from the sorted list, so they keep its order, and a favourite
            // room no longer in the store is left out.
            const QList<qint32> favourites = m_rooms.store->favorites(user.number);
            QList<RoomView> mine;
            for (const RoomView &r : rooms)
                if (favourites.contains(r.number))
                    mine.append(r);
            if (!mine.isEmpty())
                body += QStringLiteral("<h2>我的收藏</h2>") + roomCards(mine);
        }

        // The areas of the directory, opened with the same sign-in as this page.
        QString areas = QStringLiteral("<div class=\"areas\">");
        // The area links carry this page's number and key as UserID and UserPass, which areaPage
        // reads; the key is percent-encoded and the separators are written as &amp; because they
        // sit inside an HTML attribute.
        for (const WebArea &a : m_areas)
            areas += QStringLiteral("<a href=\"area?id=%1&amp;UserID=%2&amp;UserPass=%3\">%4</a>")
                         .arg(QString::number(a.id), QString::number(user.number), urlValue(key), esc(a.name));
        body += QStringLiteral("<h2>房间分区</h2>") + areas + QStringLiteral("</div>");

        const QString title = UserTitle(quint8(user.level), user.rank, user.star);
        // The nickname goes to sitePage as the headline, which escapes it there.
        return sitePage(QStringLiteral("大厅"), QStringLiteral("欢迎您，%1(%2)").arg(user.nickname, QString::number(user.number)),
                        title.isEmpty() ? QStringLiteral("Quilvane视频聊天室") : title, body);
    });
}

void WebService::areaPage(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QUrlQuery q = request.query();
    // The sign-in comes from UserID and UserPass, the names hallPage writes into its area links,
    // not from uid and key.
    signedInUser(request, queryValue(q, QStringLiteral("UserID"), 12), queryValue(q, QStringLiteral("UserPass"), 64),
                 std::move(responder), [this, q](const AccountRecord &) {
        bool idOk = false;
        const int id = queryValue(q, QStringLiteral("id"), 12).toInt(&idOk);
        // An id that does not parse matches no area, even one whose id is 0.
        const auto area = std::find_if(m_areas.cbegin(), m_areas.cend(), [&](const WebArea &a) { return idOk && a.id == id; });
        if (area == m_areas.cend())
            return sitePage(QStringLiteral("分区"), QStringLiteral("分区不存在"), QString(),
                            QStringLiteral("<div class=\"box\"><p>您要查看的分区不存在。</p></div>"),
                            QHttpServerResponse::StatusCode::NotFound);

        QList<RoomView> rooms;
        int online = 0;
        for (const RoomView &r : roomViews())
            if (area->allRooms || area->rooms.contains(r.number)) {
                rooms.append(r);
                online += r.heads;
            }
        // Only all-rooms areas are sorted by heads; a listed area keeps the store's room order.
        if (area->allRooms)
            std::stable_sort(rooms.begin(), rooms.end(), [](const RoomView &a, const RoomView &b) { return a.heads > b.heads; });
        return sitePage(area->name, area->name,
                        QStringLiteral("共 %1 个房间，当前在线 %2 人").arg(QString::number(rooms.size()), QString::number(online)),
                        QStringLiteral("<h2>%1</h2>").arg(esc(area->name)) + roomCards(rooms));
    });
}

void WebService::searchPage(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const QUrlQuery q = request.query();
    signedInUser(request, queryValue(q, QStringLiteral("uid"), 12), queryValue(q, QStringLiteral("key"), 64),
                 std::move(responder), [this, q](const AccountRecord &) {
        // A search text over 100 characters counts as missing and gets the prompt to enter
        // something.
        const QString text = queryValue(q, QStringLiteral("q"), 100).trimmed();
        QList<RoomView> found;
        if (!text.isEmpty())
            for (const RoomView &r : roomViews())
                if (QString::number(r.number).startsWith(text) || r.name.contains(text, Qt::CaseInsensitive))
                    found.append(r);
        QString body;
        if (text.isEmpty())
            body = QStringLiteral("<div class=\"box\"><p>请输入房间号或房间名称。</p></div>");
        else if (found.isEmpty())
            body = QStringLiteral("<div class=\"box\"><p>没有找到与“%1”相关的房间。</p></div>").arg(esc(text));
        else
            body = QStringLiteral("<h2>搜索“%1”的结果</h2>").arg(esc(text)) + roomCards(found);
        return sitePage(QStringLiteral("房间搜索"), QStringLiteral("房间搜索"),
                        QStringLiteral("找到 %1 个房间").arg(found.size()), body);
    });
}
