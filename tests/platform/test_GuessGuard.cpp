// The password guessing guard and the per-address check rate, as plain state on a clock the tests move.
#include "GuessGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests move ms by hand, and the function that clock() returns reads it through the captured this
// pointer, so each guard sees every later change. The FakeClock must outlive the guard that holds
// that function.
struct FakeClock
{
    qint64 ms = 1000000;
    guessguard::Clock clock()
    {
        return [this] { return ms; };
    }
};

// Worked numbers the scenarios rely on: the fourth address failure waits 1 s, then 2, 4 and 8 s,
// since the cap is 8. On the account side, 6 failures from 3 addresses wait 2^(6-4) = 4 s, and 16
// failures reach the 5 s cap.
GuessGuard::Settings smallSettings()
{
    GuessGuard::Settings s;
    s.windowSeconds = 900;
    s.addressFreeFailures = 3;
    s.addressMaxDelaySeconds = 8;
    s.accountFreeFailures = 4;
    s.accountMinAddresses = 3;
    s.accountMaxDelaySeconds = 5;
    s.trustedSeconds = 3600;
    return s;
}

// One step of a scenario: the clock moves, then an address fails, succeeds or asks whether it may try, or a
// check that takes a while starts, or ends and fails.
struct Step
{
    // Start asks admit first and then marks a check as running. EndFail ends that check and then
    // records its failure, in that order.
    enum Kind { Fail, Succeed, Ask, Start, EndFail } kind;
    const char *address;
    quint32 account;
    // Added to the fake clock before the step acts, so a Fail with 4000 records the failure at the
    // later time.
    qint64 advanceMs = 0;
    bool allowed = true; // Ask: expected answer
    int wait = 0;        // Ask, refused: expected seconds
};

struct Scenario
{
    const char *name;
    std::vector<Step> steps;
};

// Returns `times` copies of s; zero gives an empty list.
std::vector<Step> repeat(int times, Step s)
{
    return std::vector<Step>(size_t(times), s);
}

// Concatenates the parts in order, so a scenario reads as one sequence of steps.
std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> out;
    for (const auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

constexpr quint32 X = 10001; // the attacked account
// A second account, used to show that a slowed account or address leaves other accounts alone.
// Account 0 stands for an account that is not known.
constexpr quint32 Y = 10002;

} // namespace

// Every scenario gets a fresh clock and guard, so no state carries from one scenario to the next.
// Failures are reported with the scenario name and the 1-based step index.
TEST(GuessGuard, Scenarios)
{
    using S = Step;
    // In the first scenario, three failures are free. An ask at once must wait 1 s. After 999 ms
    // the answer is still 1, because 1 ms left counts as a whole second. One ms later the ask is
    // allowed.
    const Scenario scenarios[] = {
        {"free failures, then 1, 2, 4 s from the last failure, capped",
         join({repeat(3, {S::Fail, "10.0.0.1", X}),
               {{S::Ask, "10.0.0.1", X, 0, false, 1},
                {S::Ask, "10.0.0.1", X, 999, false, 1},
                {S::Ask, "10.0.0.1", X, 1, true},
                {S::Fail, "10.0.0.1", X},
                {S::Ask, "10.0.0.1", X, 1000, false, 1},
                {S::Ask, "10.0.0.1", X, 1000, true},
                {S::Fail, "10.0.0.1", X},
                {S::Ask, "10.0.0.1", X, 0, false, 4},
                {S::Fail, "10.0.0.1", X, 4000},
                {S::Ask, "10.0.0.1", X, 0, false, 8},
                {S::Fail, "10.0.0.1", X, 8000},
                {S::Ask, "10.0.0.1", X, 0, false, 8}}})},
        {"the address waits for every account, also unknown ones",
         join({repeat(3, {S::Fail, "10.0.0.1", 0}),
               {{S::Ask, "10.0.0.1", Y, 0, false, 1}, {S::Ask, "10.0.0.1", 0, 0, false, 1},
                {S::Ask, "10.0.0.2", Y, 0, true}}})},
        {"failures are forgotten a window after the last one",
         join({repeat(6, {S::Fail, "10.0.0.1", X}),
               {{S::Ask, "10.0.0.1", X, 899 * 1000, true}, // the 8 s cap is long over, the failures are not
                {S::Fail, "10.0.0.1", X},
                {S::Ask, "10.0.0.1", X, 0, false, 8},
                {S::Ask, "10.0.0.1", X, 900 * 1000, true},
                {S::Fail, "10.0.0.1", X},
                {S::Fail, "10.0.0.1", X},
                {S::Ask, "10.0.0.1", X, 0, true}}})},
        {"a success forgets that address's failures on that account",
         join({repeat(2, {S::Fail, "10.0.0.1", X}),
               {{S::Succeed, "10.0.0.1", X}},
               repeat(2, {S::Fail, "10.0.0.1", X}),
               {{S::Ask, "10.0.0.1", X, 0, true}}})},
        {"signing in to an own account does not forget guesses at another",
         join({repeat(2, {S::Fail, "10.0.0.1", X}),
               {{S::Succeed, "10.0.0.1", Y}, {S::Fail, "10.0.0.1", X}, {S::Ask, "10.0.0.1", X, 0, false, 1}}})},
        {"one attacker never slows the account for its owner elsewhere",
         join({repeat(20, {S::Fail, "10.0.0.1", X}),
               {{S::Ask, "10.0.0.1", X, 0, false, 8}, {S::Ask, "192.168.7.7", X, 0, true}}})},
        {"failures from several addresses slow the account for unknown addresses only, briefly",
         join({{{S::Succeed, "192.168.7.7", X, 0}},
               repeat(2, {S::Fail, "10.0.0.1", X}),
               repeat(2, {S::Fail, "10.0.0.2", X}),
               {{S::Ask, "172.16.0.9", X, 0, true}}, // 4 failures but from 2 addresses
               repeat(2, {S::Fail, "10.0.0.3", X}),
               {{S::Ask, "172.16.0.9", X, 0, false, 4}, // 6 failures from 3 addresses: 2^(6-4) s
                {S::Ask, "10.0.0.3", X, 0, false, 4},
                {S::Ask, "192.168.7.7", X, 0, true}, // the owner's address signed in before
                {S::Ask, "172.16.0.9", Y, 0, true}}, // other accounts are not slowed
               repeat(10, {S::Fail, "10.0.0.4", X}),
               {{S::Ask, "172.16.0.9", X, 0, false, 5}, // the account's cap
                {S::Ask, "172.16.0.9", X, 5000, true}}})},
        {"beyond the free failures, one check at a time: when a wait ends, one goes through, not a wave",
         join({repeat(3, {S::Start, "10.0.0.1", X}), // free failures may run side by side
               {{S::Ask, "10.0.0.1", X, 0, true}},
               repeat(3, {S::EndFail, "10.0.0.1", X}),
               {{S::Ask, "10.0.0.1", X, 0, false, 1},
                {S::Ask, "10.0.0.1", X, 1000, true},
                {S::Start, "10.0.0.1", X},
                {S::Ask, "10.0.0.1", X, 0, false, 1}, // the wait is over, but one check runs
                {S::Ask, "10.0.0.1", Y, 0, false, 1}, // on any account
                {S::EndFail, "10.0.0.1", X, 10},
                {S::Ask, "10.0.0.1", X, 0, false, 2}}})},
        {"an account slowed by several addresses takes one check at a time from the others",
         join({{{S::Succeed, "192.168.7.7", X, 0}},
               {{S::Fail, "10.0.0.1", X}, {S::Fail, "10.0.0.2", X}, {S::Fail, "10.0.0.3", X}, {S::Fail, "10.0.0.4", X}},
               {{S::Ask, "10.0.0.5", X, 0, false, 1},
                {S::Ask, "10.0.0.5", X, 1000, true},
                {S::Start, "10.0.0.5", X},
                {S::Ask, "10.0.0.6", X, 0, false, 1},
                {S::Ask, "192.168.7.7", X, 0, true}, // the owner's address is not slowed
                {S::Ask, "10.0.0.6", Y, 0, true}}})},
        {"an address trusted long ago is not trusted any more",
         join({{{S::Succeed, "192.168.7.7", X}},
               {{S::Ask, "192.168.7.7", X, 3600 * 1000, true}},
               repeat(2, {S::Fail, "10.0.0.1", X}),
               repeat(2, {S::Fail, "10.0.0.2", X}),
               repeat(2, {S::Fail, "10.0.0.3", X}),
               {{S::Ask, "192.168.7.7", X, 0, false, 4}}})},
    };
    for (const Scenario &sc : scenarios) {
        FakeClock t;
        GuessGuard guard(smallSettings(), t.clock());
        int index = 0;
        for (const Step &s : sc.steps) {
            ++index;
            // The time moves first, so the action and any decision are both made at the new time.
            t.ms += s.advanceMs;
            // Addresses here are plain ASCII, so Latin-1 decoding reproduces them exactly.
            const QString address = QString::fromLatin1(s.address);
            switch (s.kind) {
            case Step::Fail:
                guard.failed(address, s.account);
                break;
            case Step::Succeed:
                guard.succeeded(address, s.account);
                break;
            case Step::Start:
                // ASSERT stops the whole test at the first refused Start, because the later steps
                // would assume the check is running.
                ASSERT_TRUE(guard.admit(address, s.account).allowed) << sc.name << ", step " << index;
                guard.started(address, s.account);
                break;
            case Step::EndFail:
                // The running check is ended before the failure is counted, as the Kind comment
                // requires.
                guard.ended(address, s.account);
                guard.failed(address, s.account);
                break;
            case Step::Ask: {
                const GuessGuard::Decision d = guard.admit(address, s.account);
                EXPECT_EQ(d.allowed, s.allowed) << sc.name << ", step " << index;
                // The wait is compared only when a refusal is expected; the wait of an allowed
                // decision is not checked.
                if (!s.allowed)
                    EXPECT_EQ(d.waitSeconds, s.wait) << sc.name << ", step " << index;
                break;
            }
            }
        }
    }
}

// Sends 1000 failures from distinct addresses against distinct accounts, 10 ms apart, with room
// for 100 entries. Both tables may hold at most one entry over the limit.
TEST(GuessGuard, TablesStayBounded)
{
    FakeClock t;
    GuessGuard::Settings s = smallSettings();
    s.maxEntries = 100;
    GuessGuard guard(s, t.clock());
    for (int i = 0; i < 1000; ++i) {
        t.ms += 10;
        guard.failed(QStringLiteral("10.1.%1.%2").arg(i / 256).arg(i % 256), quint32(20000 + i));
    }
    EXPECT_LE(guard.addressEntries(), 101);
    EXPECT_LE(guard.accountEntries(), 101);
    // The newest are kept: the last address still waits after its failures.
    for (int k = 0; k < 3; ++k)
        guard.failed(QStringLiteral("10.9.9.9"), X);
    // Three failures match addressFreeFailures, and a refusal follows only if all three were
    // counted on the new entry. That means the newest entry survived the trimming done by these
    // same calls.
    EXPECT_FALSE(guard.admit(QStringLiteral("10.9.9.9"), X).allowed);
}

// An IPv4-mapped IPv6 peer keys as its dotted IPv4 form. Other IPv6 addresses key by their /64
// prefix, so the two addresses in 2001:db8:1:2 share a key and 2001:db8:1:3 gets its own.
TEST(GuessGuard, AddressKeys)
{
    const struct
    {
        const char *address;
        const char *key;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"::ffff:10.1.2.3", "10.1.2.3"}, // an IPv4 peer of a dual-stack socket
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::9", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::9", "2001:db8:1:3::/64"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(guessguard::AddressKey(QHostAddress(QString::fromLatin1(c.address))).toStdString(), c.key) << c.address;
}

// Traces a burst of three and then a refill. At 500 ms after the refusal the answer is still 1 s,
// as a partial second rounds up. At 1000 ms one take succeeds. After 10 s the bucket holds only
// the burst of three again.
TEST(CheckRate, BurstThenRefill)
{
    FakeClock t;
    CheckRate rate({3, 60, 1000}, t.clock()); // 3 at once, then one a second
    const QString a = QStringLiteral("10.0.0.1");
    const QString b = QStringLiteral("10.0.0.2");
    struct Case
    {
        qint64 advanceMs;
        QString address;
        bool taken;
        int wait;
    };
    const Case cases[] = {
        {0, a, true, 0},    {0, a, true, 0},     {0, a, true, 0},   {0, a, false, 1},
        {0, b, true, 0},    // another address has its own bucket
        {500, a, false, 1}, {500, a, true, 0},   {0, a, false, 1},
        {10000, a, true, 0}, {0, a, true, 0},    {0, a, true, 0},   {0, a, false, 1}, // refilled up to the burst
    };
    int i = 0;
    for (const Case &c : cases) {
        ++i;
        t.ms += c.advanceMs;
        int wait = 0;
        // take reports its wait through the out pointer. The wait is compared only for refused
        // cases, so a successful take may leave it untouched.
        EXPECT_EQ(rate.take(c.address, &wait), c.taken) << "case " << i;
        if (!c.taken)
            EXPECT_EQ(wait, c.wait) << "case " << i;
    }
}
