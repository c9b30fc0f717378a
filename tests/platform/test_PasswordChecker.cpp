// The password checker on a real account store: answers from the workers, the memory of proven digests,
// the bounds on checks in flight and per address, and the guard in front of it all.
#include "AccountStore.h"
#include "LoginPackets.h"
#include "PasswordChecker.h"
#include "PlatformConfig.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using testsupport::waitUntil;
using Verdict = PasswordChecker::Verdict;

namespace {

// Holds a temporary database with one account and a checker whose clock reads `clockMs`, so tests
// move time simply by adding milliseconds.
struct Fixture
{
    QTemporaryDir dir;
    AccountStore store;
    quint32 account = 0;
    qint64 clockMs = 5000000;
    std::unique_ptr<PasswordChecker> checker;
    const QHostAddress peer{QStringLiteral("10.0.0.1")};

    explicit Fixture(PasswordChecker::Settings s = {})
    {
        QString error;
        if (!store.open(dir.filePath(QStringLiteral("a.sqlite")), 1000, &error))
            ADD_FAILURE() << error.toStdString();
        // `account` stays 0 if creation fails, which the tests catch with ASSERT_NE.
        if (const auto a = store.createAccount(QStringLiteral("甲"), QStringLiteral("secret1"), false, 0, &error))
            account = a->number;
        // The clock lambda reads `clockMs` each time it is called, so changes a test makes after
        // construction are seen by later checks.
        checker = std::make_unique<PasswordChecker>(store, s, [this] { return clockMs; });
    }

    // Checks and waits for the answer; `immediate` says whether it came inside the call.
    std::optional<PasswordChecker::Result> check(const QString &password, bool *immediate = nullptr,
                                                 quint32 number = 0, const QHostAddress &from = {})
    {
        std::optional<PasswordChecker::Result> out;
        // The callback is bound to a context that lives only during this call. `waitUntil` runs
        // inside the call, so the context outlives the answer.
        QObject context;
        // A null address falls back to `peer`, and account number 0 falls back to the fixture's
        // account. The password is sent as its digest.
        checker->check(from.isNull() ? peer : from, number ? number : account, loginpkt::PasswordDigest(password),
                       &context, [&](const PasswordChecker::Result &r) { out = r; });
        // This is read before waiting: `out` is already set only if `check` answered
        // synchronously, without a worker.
        if (immediate)
            *immediate = out.has_value();
        // If no answer ever arrives, `out` stays empty, and callers assert on it.
        waitUntil([&] { return out.has_value(); });
        return out;
    }
};

// Raises the free failures per address and the per-address burst to 1000, so tests of other
// behaviour are never cut short by the guard or the rate limit.
PasswordChecker::Settings openLimits()
{
    PasswordChecker::Settings s;
    s.guard.addressFreeFailures = 1000;
    s.rate.burst = 1000;
    return s;
}

} // namespace

TEST(PasswordChecker, VerdictsAndWhatTheyCost)
{
    Fixture f(openLimits());
    ASSERT_NE(f.account, 0u);
    struct Case
    {
        const char *what;
        QString password;
        quint32 account; // 0: the fixture's
        Verdict verdict;
        bool immediate;  // answered inside the call, without a worker
        qint64 stretched; // key stretchings so far
    };
    // `stretched` counts key stretchings. The first right password costs one. Repeating it is
    // answered from memory and costs nothing. Each wrong password costs one more (2, then 3),
    // because failures are not remembered. An unknown account is answered at once, so the count
    // stays at 3.
    const Case cases[] = {
        {"right password", "secret1", 0, Verdict::Proven, false, 1},
        {"the same again comes from memory", "secret1", 0, Verdict::Proven, true, 1},
        {"wrong password", "secret2", 0, Verdict::Wrong, false, 2},
        {"wrong again is checked again", "secret2", 0, Verdict::Wrong, false, 3},
        {"no such account", "secret1", 424242, Verdict::NoAccount, true, 3},
        {"still remembered", "secret1", 0, Verdict::Proven, true, 3},
    };
    for (const Case &c : cases) {
        bool immediate = false;
        const auto r = f.check(c.password, &immediate, c.account);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->verdict, c.verdict) << c.what;
        EXPECT_EQ(immediate, c.immediate) << c.what;
        EXPECT_EQ(f.checker->stretched(), c.stretched) << c.what;
        // None of these verdicts carries refusal text.
        EXPECT_TRUE(r->refusal().isEmpty()) << c.what;
    }
    // A digest that is not one is never stretched.
    std::optional<PasswordChecker::Result> bad;
    // The malformed digest is answered inside the call, with no context, as Wrong, and no
    // stretching is done.
    f.checker->check(f.peer, f.account, QStringLiteral("not-a-digest"), nullptr,
                     [&](const PasswordChecker::Result &r) { bad = r; });
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->verdict, Verdict::Wrong);
    EXPECT_EQ(f.checker->stretched(), 3);
}

TEST(PasswordChecker, ProvenDigestsExpireAndNeverOutliveTheirRecord)
{
    PasswordChecker::Settings s = openLimits();
    // Proofs last 60 s. At +59 s the answer still comes from memory; at +60 s it is stretched
    // again, so a proof expires once its full age is reached.
    s.provenSeconds = 60;
    Fixture f(s);
    bool immediate = false;
    ASSERT_EQ(f.check("secret1")->verdict, Verdict::Proven);
    f.clockMs += 59 * 1000;
    ASSERT_EQ(f.check("secret1", &immediate)->verdict, Verdict::Proven);
    EXPECT_TRUE(immediate);
    f.clockMs += 1000;
    ASSERT_EQ(f.check("secret1", &immediate)->verdict, Verdict::Proven);
    EXPECT_FALSE(immediate) << "an expired proof was used";

    // A new record (the password changed elsewhere): the remembered digest does not match it, even
    // without being told.
    ASSERT_TRUE(f.store.setPasswordDigest(f.account, loginpkt::PasswordDigest("secret9")));
    EXPECT_EQ(f.check("secret1", &immediate)->verdict, Verdict::Wrong);
    EXPECT_FALSE(immediate);
    EXPECT_EQ(f.check("secret9")->verdict, Verdict::Proven);
    EXPECT_TRUE(f.check("secret9", &immediate)->proven());
    EXPECT_TRUE(immediate);
    // `forget` drops what is remembered for the account, so the next right password is stretched
    // again.
    f.checker->forget(f.account);
    EXPECT_TRUE(f.check("secret9", &immediate)->proven());
    EXPECT_FALSE(immediate);
}

TEST(PasswordChecker, ChecksInFlightAreBounded)
{
    PasswordChecker::Settings s = openLimits();
    // With one thread and at most 3 in flight, the 4th and 5th checks get Busy synchronously,
    // before any worker answers. That is why `answers` already holds two entries here.
    s.threads = 1;
    s.maxInFlight = 3;
    Fixture f(s);
    QObject context;
    QList<Verdict> answers;
    for (int i = 0; i < 5; ++i)
        f.checker->check(f.peer, f.account, loginpkt::PasswordDigest(QStringLiteral("guess%1").arg(i)), &context,
                         [&](const PasswordChecker::Result &r) { answers.append(r.verdict); });
    // Two beyond the bound are answered at once; the three in flight come later.
    ASSERT_EQ(answers, (QList<Verdict>{Verdict::Busy, Verdict::Busy}));
    EXPECT_EQ(f.checker->inFlight(), 3);
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 5; }));
    EXPECT_EQ(answers.mid(2), (QList<Verdict>{Verdict::Wrong, Verdict::Wrong, Verdict::Wrong}));
    EXPECT_EQ(f.checker->inFlight(), 0);
    // Busy carries the refusal text from `checktext::busy()`.
    EXPECT_EQ(PasswordChecker::Result{Verdict::Busy}.refusal(), checktext::busy());
}

TEST(PasswordChecker, OneAddressGetsABurstOfChecks)
{
    PasswordChecker::Settings s = openLimits();
    // Burst 2 at 30 per minute: a third check at the same clock time is refused inside the call,
    // is told to wait 2 seconds, and costs no stretching.
    s.rate.burst = 2;
    s.rate.perMinute = 30;
    Fixture f(s);
    EXPECT_EQ(f.check("a1")->verdict, Verdict::Wrong);
    EXPECT_EQ(f.check("a2")->verdict, Verdict::Wrong);
    bool immediate = false;
    const auto refused = f.check("a3", &immediate);
    EXPECT_EQ(refused->verdict, Verdict::TooManyChecks);
    EXPECT_TRUE(immediate);
    EXPECT_EQ(refused->waitSeconds, 2);
    EXPECT_EQ(refused->refusal(), QStringLiteral("验证请求太频繁，请2秒后再试！"));
    EXPECT_EQ(f.checker->stretched(), 2);
    // Another address has its own; a proven digest needs no token.
    EXPECT_EQ(f.check("a4", nullptr, 0, QHostAddress(QStringLiteral("10.0.0.2")))->verdict, Verdict::Wrong);
    EXPECT_EQ(f.check("secret1", nullptr, 0, QHostAddress(QStringLiteral("10.0.0.3")))->verdict, Verdict::Proven);
    EXPECT_EQ(f.check("secret1")->verdict, Verdict::Proven);
}

TEST(PasswordChecker, TheGuardRefusesBeforeAnyCheckAndCountsEveryAnswer)
{
    // Default settings except that only two failures per address are free.
    PasswordChecker::Settings s;
    s.guard.addressFreeFailures = 2;
    Fixture f(s);
    {
        // A client that goes away before its answer: no callback, but the failure counts.
        bool called = false;
        // Destroying the context before the answer means the callback is never called. The failure
        // still counts toward the guard.
        auto context = std::make_unique<QObject>();
        f.checker->check(f.peer, f.account, loginpkt::PasswordDigest("x1"), context.get(),
                         [&](const PasswordChecker::Result &) { called = true; });
        context.reset();
        // Waiting until nothing is in flight, then processing events, delivers any queued
        // callback, so `called` staying false is meaningful.
        ASSERT_TRUE(waitUntil([&] { return f.checker->inFlight() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(called);
    }
    // This is the second failure. With both free failures used, the right password is refused at
    // once with a one-second wait, and the count stays at 2 (x1 and x2).
    EXPECT_EQ(f.check("x2")->verdict, Verdict::Wrong);
    bool immediate = false;
    const auto refused = f.check("secret1", &immediate);
    EXPECT_EQ(refused->verdict, Verdict::TooManyFailures);
    EXPECT_TRUE(immediate);
    EXPECT_EQ(refused->waitSeconds, 1);
    EXPECT_EQ(refused->refusal(), QStringLiteral("密码错误次数过多，请1秒后再试！"));
    EXPECT_EQ(f.checker->stretched(), 2);
    // Unknown accounts count too (cheap to try, but guesses at names).
    f.clockMs += 1000;
    EXPECT_EQ(f.check("x3", nullptr, 999999)->verdict, Verdict::NoAccount);
    EXPECT_EQ(f.check("secret1")->verdict, Verdict::TooManyFailures);
    // Another address is not concerned.
    EXPECT_TRUE(f.check("secret1", nullptr, 0, QHostAddress(QStringLiteral("10.0.0.2")))->proven());
}

// The checker's settings come from [Security] of the configuration, with defaults and bounds.
TEST(PasswordChecker, SettingsFromTheConfiguration)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("platform.ini"));
    // Each case writes a fresh `[Security]` section with CRLF lines, loads it into a
    // PlatformConfig and derives Settings from it.
    const auto settingsOf = [&](const QByteArray &security) {
        EXPECT_TRUE(testsupport::writeAll(ini, "[Security]\r\n" + security));
        PlatformConfig c;
        QString error;
        EXPECT_TRUE(PlatformConfig::load(ini, QString(), c, &error)) << error.toStdString();
        return PasswordChecker::settingsFrom(c);
    };
    using S = PasswordChecker::Settings;
    // An empty section gives the defaults. Some cases pack two values into one number: for
    // example, 4 threads and queue 10 give 4 * 100 + 10 = 410. Hours are turned into seconds (2 →
    // 7200), the account delay is capped at 120, the minimum number of addresses is raised to 2,
    // and zero threads become 1.
    const struct
    {
        const char *ini;
        std::function<int(const S &)> value;
        int expected;
    } cases[] = {
        {"", [](const S &s) { return s.threads; }, 2},
        {"", [](const S &s) { return s.maxInFlight; }, 64},
        {"", [](const S &s) { return s.provenSeconds; }, 300},
        {"", [](const S &s) { return s.guard.windowSeconds; }, 900},
        {"", [](const S &s) { return s.guard.addressFreeFailures; }, 10},
        {"", [](const S &s) { return s.guard.accountMinAddresses; }, 3},
        {"", [](const S &s) { return s.guard.accountMaxDelaySeconds; }, 30},
        {"", [](const S &s) { return s.guard.trustedSeconds; }, 168 * 3600},
        {"", [](const S &s) { return s.rate.burst; }, 20},
        {"", [](const S &s) { return s.rate.perMinute; }, 240},
        {"PasswordThreads=4\r\nPasswordQueue=10\r\n", [](const S &s) { return s.threads * 100 + s.maxInFlight; }, 410},
        {"ProvenDigestSeconds=0\r\n", [](const S &s) { return s.provenSeconds; }, 0},
        {"AddressFreeFailures=3\r\nAddressMaxDelaySeconds=60\r\n",
         [](const S &s) { return s.guard.addressFreeFailures * 1000 + s.guard.addressMaxDelaySeconds; }, 3060},
        {"TrustedAddressHours=2\r\n", [](const S &s) { return s.guard.trustedSeconds; }, 7200},
        {"CheckBurst=5\r\nChecksPerMinute=30\r\n", [](const S &s) { return s.rate.burst * 1000 + s.rate.perMinute; }, 5030},
        // Slowing an account delays its owner as well: minutes are not allowed, nor one address alone.
        {"AccountMaxDelaySeconds=3600\r\n", [](const S &s) { return s.guard.accountMaxDelaySeconds; }, 120},
        {"AccountMinAddresses=1\r\n", [](const S &s) { return s.guard.accountMinAddresses; }, 2},
        {"PasswordThreads=0\r\n", [](const S &s) { return s.threads; }, 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.value(settingsOf(c.ini)), c.expected) << c.ini;
}
