// The web service in-process: registration, banner and the signed update download.
#include "UpdateProgram.h"
#include "PlatformTestSupport.h"

#include "UpdateSignature.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace platformtest;

namespace {

// The inner text of the element with this id, as the client's registration window reads it.
QString elementText(const QByteArray &html, const QString &id)
{
    // The pattern finds the first tag whose attributes hold id="<id>" and captures the text up to
    // the next '<'; escaping the id keeps any regex characters in it literal. For example, `<span
    // id="Label1">12345</span>` gives "12345", and an element whose content starts with a child
    // tag gives empty text.
    const QRegularExpression re(QStringLiteral("id=\"%1\"[^>]*>([^<]*)<").arg(QRegularExpression::escape(id)));
    const auto m = re.match(QString::fromUtf8(html));
    // A missing element and an empty one both return an empty string, so callers use isEmpty() to
    // mean "nothing shown for the client to read".
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

TEST(WebService, VisitorRegistrationGivesAnAccountThatSignsIn)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started) << p.startError.toStdString();
    // This request (kind=2) answers with a page that already carries a new account in Label1 and
    // its password in Label2; there is no form to fill in.
    const HttpResult r = http(p.webPort(), "/mini/register?kind=2&promo=7");
    ASSERT_EQ(r.status, 200);
    const QString account = elementText(r.body, "Label1");
    const QString password = elementText(r.body, "Label2");
    ASSERT_FALSE(account.isEmpty());
    ASSERT_GE(password.size(), 8);

    LoginClient c;
    ASSERT_TRUE(c.connectTo(p.loginPort()));
    // The account and password read from the page sign in through the login service, which shows
    // that both services see the same account.
    auto reply = loginpkt::ParseLoginReply(*c.request(loginRequest(account, password)));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->error.isEmpty()) << reply->error.toStdString();
    // The account shown on the page is the user number in decimal text.
    EXPECT_EQ(QString::number(reply->userNumber), account);

    // A second visitor gets another account and another password.
    const HttpResult again = http(p.webPort(), "/mini/register?kind=2&promo=0");
    // Both fields must differ from the first visitor's, so neither the account nor the password is
    // reused between visitors.
    EXPECT_NE(elementText(again.body, "Label1"), account);
    EXPECT_NE(elementText(again.body, "Label2"), password);
}

TEST(WebService, RegistrationFormCreatesAMemberWithTheChosenPassword)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    // kind=0 returns only the form; Label1 stays empty because no account exists yet.
    const HttpResult form = http(p.webPort(), "/mini/register?kind=0&promo=3");
    ASSERT_EQ(form.status, 200);
    EXPECT_TRUE(form.body.contains("name=\"password\""));
    EXPECT_TRUE(elementText(form.body, "Label1").isEmpty()); // nothing for the client to read yet

    // Refusals show the form again with the reason and create nothing.
    const int before = p.platform->store().accountCount();
    // The count is taken first so that the check after the loop proves none of the refused posts
    // stored an account.
    struct Case { const char *name; QByteArray body; };
    // In form encoding "+" decodes to a space, so a nickname of only a blank is treated as no
    // nickname at all.
    const Case refused[] = {
        {"passwords differ", "promo=3&nickname=abc&password=secret1&password2=secret2"},
        {"short password", "promo=3&nickname=abc&password=123&password2=123"},
        {"no nickname", "promo=3&nickname=+&password=secret1&password2=secret1"},
    };
    for (const Case &c : refused) {
        const HttpResult r = http(p.webPort(), "/mini/register", c.body, true);
        EXPECT_EQ(r.status, 200) << c.name;
        // Each refusal has to give a reason in the element with id "message" and must not show an
        // account in Label1.
        EXPECT_FALSE(elementText(r.body, "message").isEmpty()) << c.name;
        EXPECT_TRUE(elementText(r.body, "Label1").isEmpty()) << c.name;
    }
    EXPECT_EQ(p.platform->store().accountCount(), before);

    // The nickname is shown escaped, never as markup.
    const QByteArray body = "promo=3&nickname=%3Cb%3E%E5%B0%8F%E7%8E%8B&password=my+secret&password2=my+secret";
    const HttpResult ok = http(p.webPort(), "/mini/register", body, true);
    ASSERT_EQ(ok.status, 200);
    EXPECT_FALSE(ok.body.contains("<b>"));
    EXPECT_TRUE(ok.body.contains("&lt;b&gt;"));
    const QString account = elementText(ok.body, "Label1");
    // Label2 shows the chosen password form-decoded: "my+secret" becomes "my secret".
    EXPECT_EQ(elementText(ok.body, "Label2"), "my secret");

    LoginClient c;
    ASSERT_TRUE(c.connectTo(p.loginPort()));
    auto reply = loginpkt::ParseLoginReply(*c.request(loginRequest(account, "my secret")));
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->error.isEmpty());
    // Escaping applies only to the page; the stored nickname keeps the literal "<b>".
    EXPECT_EQ(reply->nickname, QStringLiteral("<b>小王"));
    EXPECT_EQ(reply->level, 1);
}

// Percent signs in a nickname are text: the page keeps the account and the password in their own fields.
TEST(WebService, PercentSignsInANicknameStayInTheNickname)
{
    // The per-address limit is raised to 10 because this loop registers four times from the same
    // address.
    RunningPlatform p([](PlatformConfig &c) { c.registrationsPerAddress = 10; });
    ASSERT_TRUE(p.started);
    // Each nickname is built from %-digit sequences of the kind QString::arg replaces; the page
    // must show them exactly as written and keep them out of the account and password fields.
    for (const char *nickname : {"%1%2%3", "%3", "50%", "%2%1"}) {
        // toPercentEncoding turns each '%' into "%25", so "50%" is sent as "50%25". The password
        // "pw%25123" likewise arrives as "pw%123".
        const QByteArray body = "promo=3&nickname=" + QByteArray(nickname).toPercentEncoding()
                                + "&password=pw%25123&password2=pw%25123";
        const HttpResult r = http(p.webPort(), "/mini/register", body, true);
        ASSERT_EQ(r.status, 200) << nickname;
        const QString account = elementText(r.body, "Label1");
        bool number = false;
        // toUInt sets number only when the whole of Label1 is an unsigned decimal, so any nickname
        // text that leaked into the field makes the check fail.
        account.toUInt(&number);
        EXPECT_TRUE(number) << nickname << " -> " << account.toStdString();
        EXPECT_EQ(elementText(r.body, "Label2"), QStringLiteral("pw%123")) << nickname;
        // The nickname must appear verbatim right after the page's label, with no placeholder
        // replaced.
        EXPECT_TRUE(QString::fromUtf8(r.body).contains(QStringLiteral("昵称：") + QString::fromLatin1(nickname)))
            << nickname;
    }
}

// Control characters and direction overrides are refused in a nickname; nothing is stored.
TEST(WebService, NicknamesWithControlOrDirectionCharactersAreRefused)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    const int before = p.platform->store().accountCount();
    // These nicknames are sent as written, with no further encoding, so the server decodes each
    // escape into the characters it must refuse.
    for (const char *nickname : {"ab%00cd", "ab%E2%80%AEcd", "ab%07", "a%1Bb", "x%E2%81%A6y", "a%C2%85b", "a%7Fb"}) {
        const QByteArray body = "promo=3&nickname=" + QByteArray(nickname) + "&password=secret1&password2=secret1";
        const HttpResult r = http(p.webPort(), "/mini/register", body, true);
        EXPECT_EQ(r.status, 200) << nickname;
        EXPECT_FALSE(elementText(r.body, "message").isEmpty()) << nickname;
        EXPECT_TRUE(elementText(r.body, "Label1").isEmpty()) << nickname;
    }
    // None of the refused nicknames may leave an account behind.
    EXPECT_EQ(p.platform->store().accountCount(), before);
}

TEST(WebService, PagesTheClientOpens)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    struct Case { const char *path; int status; const char *mustContain; };
    // An empty mustContain leaves only the status to check. A kind outside the accepted ones and a
    // missing kind are both answered with 400.
    const Case cases[] = {
        {"/", 200, "<html"},
        {"/mini/", 200, "<html"},
        {"/manage/", 200, "<html"},
        {"/mini/loginbanner", 200, "id=\"successed\""},
        {"/mini/register?kind=5&promo=0", 400, ""},
        {"/mini/register?promo=0", 400, ""},
        {"/mini/nothing", 404, ""},
        {"/mini/update/ChatRoomSetup.bin", 200, "#!/bin/sh"}, // the program the platform writes at start
    };
    for (const Case &c : cases) {
        const HttpResult r = http(p.webPort(), QString::fromLatin1(c.path));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_TRUE(r.body.contains(c.mustContain)) << c.path;
    }
}

TEST(WebService, UpdateDownloadIsSignedWithThePlatformKey)
{
    RunningPlatform p;
    ASSERT_TRUE(p.started);
    const QString file = p.platform->config().updateFile;
    ASSERT_FALSE(file.isEmpty());
    // The update file's directory may not exist yet, so it is created before the known program
    // bytes are written.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray program("#!/bin/sh\necho update\n");
    ASSERT_TRUE(testsupport::writeAll(file, program));

    const HttpResult bin = http(p.webPort(), "/mini/update/ChatRoomSetup.bin");
    const HttpResult sig = http(p.webPort(), "/mini/update/ChatRoomSetup.bin.sig");
    ASSERT_EQ(bin.status, 200);
    ASSERT_EQ(sig.status, 200);
    EXPECT_EQ(bin.body, program);
    ASSERT_EQ(sig.body.size(), updatesig::SignatureSize);

    const QByteArray publicKey = testsupport::readAll(updatesig::PublicKeyFile(p.platform->config().dataDir));
    // The signature covers the version the login service requires, not the bare program: an older signed
    // program cannot be offered as another version.
    const quint32 version = p.platform->config().requiredVersion;
    // Verifying over the bare program fails; only VerifyOffer, which binds in the version,
    // succeeds.
    EXPECT_FALSE(updatesig::Verify(bin.body, sig.body, publicKey));
    EXPECT_TRUE(updatesig::VerifyOffer(version, bin.body, sig.body, publicKey));
    // Neighbouring versions and zero must all fail with the same program and signature.
    for (const quint32 other : {version - 1, version + 1, 0u})
        EXPECT_FALSE(updatesig::VerifyOffer(other, bin.body, sig.body, publicKey)) << other;
    QByteArray tampered = bin.body;
    // Changing a single byte of the program, or a single bit of the signature, must be enough to
    // make verification fail.
    tampered[0] = 'X';
    EXPECT_FALSE(updatesig::VerifyOffer(version, tampered, sig.body, publicKey));
    QByteArray badSig = sig.body;
    badSig[10] = char(badSig[10] ^ 1);
    EXPECT_FALSE(updatesig::VerifyOffer(version, bin.body, badSig, publicKey));
    EXPECT_FALSE(updatesig::VerifyOffer(version, bin.body, sig.body.left(63), publicKey));
    // A key that does not parse is reported as a failed verification.
    EXPECT_FALSE(updatesig::VerifyOffer(version, bin.body, sig.body, "not a key"));

    // Another platform's key does not vouch for it.
    QTemporaryDir other;
    QString error;
    // EnsureKeyPair creates a fresh pair in the empty directory, giving a second, unrelated
    // platform key.
    ASSERT_TRUE(updatesig::EnsureKeyPair(other.path(), &error)) << error.toStdString();
    EXPECT_FALSE(updatesig::VerifyOffer(version, bin.body, sig.body, testsupport::readAll(updatesig::PublicKeyFile(other.path()))));

    // The private key is readable by its owner only, and a second start keeps it.
    const QString priv = updatesig::PrivateKeyFile(p.platform->config().dataDir);
    // The group-read and other-read bits are masked out together; both must be clear.
    EXPECT_EQ(QFile::permissions(priv) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // A repeated EnsureKeyPair on the existing data directory must keep the same public key, so
    // programs signed before still verify.
    ASSERT_TRUE(updatesig::EnsureKeyPair(p.platform->config().dataDir, &error));
    EXPECT_EQ(testsupport::readAll(updatesig::PublicKeyFile(p.platform->config().dataDir)), publicKey);

    // A changed program gets a new signature.
    const QByteArray newer("#!/bin/sh\necho newer update\n");
    ASSERT_TRUE(testsupport::writeAll(file, newer));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Setting the modification time 10 s ahead makes it differ from the first write's time,
        // however quickly the rewrite followed.
        f.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime);
    }
    const HttpResult sig2 = http(p.webPort(), "/mini/update/ChatRoomSetup.bin.sig");
    EXPECT_TRUE(updatesig::VerifyOffer(version, newer, sig2.body, publicKey));
}

TEST(WebService, RegistrationsAreLimitedPerMinute)
{
    // With two registrations per minute allowed, the third request within the minute is answered
    // with 429 and shows no account.
    RunningPlatform p([](PlatformConfig &c) { c.registrationsPerMinute = 2; });
    ASSERT_TRUE(p.started);
    EXPECT_FALSE(elementText(http(p.webPort(), "/mini/register?kind=2&promo=0").body, "Label1").isEmpty());
    EXPECT_FALSE(elementText(http(p.webPort(), "/mini/register?kind=2&promo=0").body, "Label1").isEmpty());
    const HttpResult third = http(p.webPort(), "/mini/register?kind=2&promo=0");
    EXPECT_EQ(third.status, 429);
    EXPECT_TRUE(elementText(third.body, "Label1").isEmpty());
    // The store holds only the demo accounts plus the two allowed registrations; the refused third
    // created nothing.
    EXPECT_EQ(p.platform->store().accountCount(), p.platform->config().demoAccounts.size() + 2);
}

TEST(WebService, OffersAnUpdateProgramForTheRequiredVersionOrNone)
{
    RunningPlatform p([](PlatformConfig &c) {
        // The version text and its packed value are set together; the generated program carries
        // the text form.
        c.requiredVersionText = "3.1.4.15";
        c.requiredVersion = loginpkt::PackVersion(3, 1, 4, 15);
    });
    ASSERT_TRUE(p.started);
    const HttpResult bin = http(p.webPort(), "/mini/update/ChatRoomSetup.bin");
    ASSERT_EQ(bin.status, 200);
    EXPECT_TRUE(bin.body.startsWith("#!/bin/sh\n"));
    // The program embeds the version text as a quoted argument within its script.
    EXPECT_TRUE(bin.body.contains("FileVersion=%s\\r\\n' '3.1.4.15'"));

    // With buildUpdate off no program is written, so the download path answers 404.
    RunningPlatform none([](PlatformConfig &c) { c.buildUpdate = false; });
    ASSERT_TRUE(none.started);
    EXPECT_EQ(http(none.webPort(), "/mini/update/ChatRoomSetup.bin").status, 404);

    // Nothing but a version can reach the program's text.
    for (const char *bad : {"1.2.3", "1.2.3.4; rm -rf /", "1.2.3.4'", "a.b.c.d", ""})
        EXPECT_TRUE(updateprogram::Build(QString::fromLatin1(bad)).isEmpty()) << bad;
}
