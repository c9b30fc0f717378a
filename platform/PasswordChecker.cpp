/*
 * Checks a login digest against an account's stored password record, keeping the slow verification
 * off the calling thread. check() passes through cheaper gates in a fixed order: the guess guard,
 * the account lookup, the digest's shape, a remembered proof, the per-address rate and the
 * in-flight cap. Whichever gate decides answers at once. Otherwise check() stores a Pending entry
 * under a fresh id and runs passwordhash::Verify on m_pool, whose result is queued back to
 * finish() on this object's thread. A proven digest is remembered as an HMAC under a random key,
 * so a repeat within provenSeconds skips the hash; forget() drops that proof.
 */
#include "PasswordChecker.h"

#include "AccountStore.h"
#include "PasswordHash.h"
#include "PlatformConfig.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <openssl/crypto.h>

PasswordChecker::Settings PasswordChecker::settingsFrom(const PlatformConfig &c)
{
    Settings s;
    s.threads = c.passwordThreads;
    s.maxInFlight = c.passwordMaxInFlight;
    s.provenSeconds = c.provenDigestSeconds;
    s.guard.windowSeconds = c.failureWindowSeconds;
    s.guard.addressFreeFailures = c.addressFreeFailures;
    s.guard.addressMaxDelaySeconds = c.addressMaxDelaySeconds;
    s.guard.accountFreeFailures = c.accountFreeFailures;
    s.guard.accountMinAddresses = c.accountMinAddresses;
    s.guard.accountMaxDelaySeconds = c.accountMaxDelaySeconds;
    // Hours become seconds here, so for example 24 hours gives 86400.
    s.guard.trustedSeconds = c.trustedAddressHours * 3600;
    s.rate.burst = c.checkBurst;
    s.rate.perMinute = c.checksPerMinute;
    return s;
}

QString PasswordChecker::Result::refusal() const
{
    switch (verdict) {
    case Verdict::TooManyFailures:
        return checktext::tooManyFailures().arg(waitSeconds);
    case Verdict::TooManyChecks:
        return checktext::tooManyChecks().arg(waitSeconds);
    case Verdict::Busy:
        return checktext::busy();
    case Verdict::Proven:
    case Verdict::Wrong:
    case Verdict::NoAccount:
        break;
    }
    return {};
}

PasswordChecker::PasswordChecker(AccountStore &store, const Settings &settings, guessguard::Clock clock,
                                 QObject *parent)
    : QObject(parent), m_store(store), m_settings(settings),
      m_clock(clock ? std::move(clock) : guessguard::SteadyClock()), m_guard(settings.guard, m_clock),
      m_rate(settings.rate, m_clock)
{
    // A zero thread count or in-flight cap would let no check ever run, so both are raised to at
    // least 1; a provenSeconds of 0 turns remembering off.
    m_settings.threads = qMax(1, m_settings.threads);
    m_settings.maxInFlight = qMax(1, m_settings.maxInFlight);
    m_settings.provenSeconds = qMax(0, m_settings.provenSeconds);
    m_pool.setMaxThreadCount(m_settings.threads);
    // A 32-byte key, filled as eight 32-bit words, is drawn anew for each object, so remembered
    // proofs never outlive it.
    m_key.resize(32);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(m_key.data()),
                                         reinterpret_cast<quint32 *>(m_key.data() + m_key.size()));
}

PasswordChecker::~PasswordChecker()
{
    // Checks not started are dropped; running ones finish, and their answers, queued to this object, go
    // with it, as do the callbacks still waiting.
    m_pool.clear();
    m_pool.waitForDone();
}

QByteArray PasswordChecker::proofMac(const QString &record, const QString &digest) const
{
    QByteArray message = record.toUtf8();
    message += '\n';
    // The digest is normalised, so "AB12 " and "ab12" give the same MAC. Including the record ties
    // a proof to the current password: once the record changes, older proofs stop matching.
    message += digest.trimmed().toLower().toLatin1();
    return QMessageAuthenticationCode::hash(message, m_key, QCryptographicHash::Sha256);
}

bool PasswordChecker::provenBefore(quint32 account, const QByteArray &mac) const
{
    const auto it = m_proofs.constFind(account);
    // A proof must be unexpired and of equal length, and CRYPTO_memcmp compares it in constant
    // time.
    return it != m_proofs.cend() && m_clock() < it->until && it->mac.size() == mac.size()
           && CRYPTO_memcmp(it->mac.constData(), mac.constData(), size_t(mac.size())) == 0;
}

void PasswordChecker::remember(quint32 account, const QByteArray &mac)
{
    if (m_settings.provenSeconds == 0)
        return;
    const qint64 t = m_clock();
    // The clock counts milliseconds, so for example 300 proven seconds give t + 300000.
    m_proofs.insert(account, Proof{mac, t + qint64(m_settings.provenSeconds) * 1000});
    // Expired proofs are swept only when the map outgrows m_nextSweep, which is then set to twice
    // what remains but never below 1024. For example, 1500 proofs left after a sweep put the next
    // sweep at 3000.
    if (m_proofs.size() > m_nextSweep) {
        for (auto it = m_proofs.begin(); it != m_proofs.end();)
            it = t < it->until ? std::next(it) : m_proofs.erase(it);
        m_nextSweep = qMax<qsizetype>(1024, m_proofs.size() * 2);
    }
}

void PasswordChecker::forget(quint32 account)
{
    m_proofs.remove(account);
}

void PasswordChecker::check(const QHostAddress &peer, quint32 account, const QString &digest, QObject *context,
                            Done done)
{
    const QString address = guessguard::AddressKey(peer);
    const GuessGuard::Decision admitted = m_guard.admit(address, account);
    if (!admitted.allowed) {
        done({Verdict::TooManyFailures, admitted.waitSeconds});
        return;
    }
    // Account 0 is never looked up and counts as a missing account; that failure is charged to the
    // address with account 0.
    const std::optional<QString> record = account != 0 ? m_store.passwordRecord(account) : std::nullopt;
    if (!record) {
        m_guard.failed(address, 0);
        done({Verdict::NoAccount});
        return;
    }
    // The record lookup comes before the shape test, so a malformed digest counts as a failure
    // against a real account.
    if (!passwordhash::IsDigest(digest)) {
        m_guard.failed(address, account);
        done({Verdict::Wrong});
        return;
    }
    const QByteArray mac = proofMac(*record, digest);
    // A remembered proof answers before the rate limit, so it spends no rate token and no pool
    // slot.
    if (provenBefore(account, mac)) {
        m_guard.succeeded(address, account);
        done({Verdict::Proven});
        return;
    }
    int wait = 0;
    if (!m_rate.take(address, &wait)) {
        done({Verdict::TooManyChecks, wait});
        return;
    }
    // Neither the rate refusal above nor Busy is reported to the guard as a failure.
    if (m_inFlight >= m_settings.maxInFlight) {
        done({Verdict::Busy});
        return;
    }
    ++m_inFlight;
    ++m_stretched;
    m_guard.started(address, account);
    // The worker gets the record and the digest only; everything else stays on this thread.
    const quint64 id = ++m_lastId;
    // hasContext records whether a context was given, so finish() can tell "none given" from
    // "given and now null".
    m_pending.insert(id, Pending{address, account, mac, context, context != nullptr, std::move(done)});
    m_pool.start([this, id, record = *record, digest] {
        const bool proven = passwordhash::Verify(digest, record);
        // The result is posted back to this object's thread, so m_pending and the guard are
        // touched only there.
        QMetaObject::invokeMethod(this, [this, id, proven] { finish(id, proven); }, Qt::QueuedConnection);
    });
}

void PasswordChecker::finish(quint64 id, bool proven)
{
    const Pending p = m_pending.take(id);
    --m_inFlight;
    // The guard hears that the check ended before it hears the outcome.
    m_guard.ended(p.address, p.account);
    if (proven) {
        remember(p.account, p.mac);
        m_guard.succeeded(p.address, p.account);
    } else {
        m_guard.failed(p.address, p.account);
    }
    // done runs only when it is set and the context, if one was given, still exists.
    if (p.done && (!p.hasContext || p.context))
        p.done({proven ? Verdict::Proven : Verdict::Wrong});
}
