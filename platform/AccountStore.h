#pragma once
// The platform's account store: an SQLite or PostgreSQL database (QtSql, see StoreDatabase.h) with accounts, their password records
// (salted PBKDF2 over the password digest, never the password) and their coins in hand and in the bank.
// Every statement binds its values; nothing from outside is pasted into SQL.
#include "PlatformConfig.h"
#include "Sqlite.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct AccountRecord
{
    quint32 number = 0;
    QString name; // empty for accounts known only by number
    QString nickname;
    qint16 face = 0;
    qint32 points = 0;
    qint32 coins = 0;
    qint32 bank = 0;
    quint16 level = 0;
    quint16 rank = 0;
    quint16 star = 0;
    quint16 netKind = 0;
    bool visitor = false;
};

class QSqlDatabase;

class AccountStore
{
public:
    AccountStore();
    ~AccountStore();
    AccountStore(const AccountStore &) = delete;
    AccountStore &operator=(const AccountStore &) = delete;

    // Opens the store and brings its schema up to date (creating the tables of a new store).
    bool open(const StoreSettings &settings, int passwordIterations, QString *error);
    // The same on an SQLite file (created when missing).
    bool open(const QString &file, int passwordIterations, QString *error);
    bool isOpen() const;

    // Creates the demo accounts when the store has no account yet. Returns how many were made.
    int createDemoAccounts(const QList<DemoAccount> &demo);

    std::optional<AccountRecord> findByNumber(quint32 number) const;
    // Names are compared without regard to case.
    std::optional<AccountRecord> findByName(const QString &name) const;
    // Whether the digest proves the account's password (key stretching on the calling thread; the services
    // check through PasswordChecker instead).
    bool checkPassword(quint32 number, const QString &digest) const;
    // The account's password record (see PasswordHash.h); nothing for an account that does not exist.
    std::optional<QString> passwordRecord(quint32 number) const;

    // A new account with the next free number (at least FirstNewNumber). visitor: a guest account.
    std::optional<AccountRecord> createAccount(const QString &nickname, const QString &password, bool visitor,
                                               int promotion, QString *error);
    static constexpr quint32 FirstNewNumber = 100000;

    enum class BankResult { Done, NoAccount, NotEnoughCarried, NotEnoughBanked, BadAmount, Failed };
    // Moves coins: deposit takes them from the coins carried into the bank, withdraw the other way. The
    // record afterwards is returned in `after` (also when refused).
    BankResult moveCoins(quint32 number, bool deposit, qint64 amount, AccountRecord *after);

    int accountCount() const;

    // Adds the deltas to the coins carried and the gift points in one statement; refused (false) when either
    // would fall below 0 or leave the 32-bit range. `after` gets the record as it is afterwards.
    bool adjustBalance(quint32 number, qint64 coinsDelta, qint64 pointsDelta, AccountRecord *after);
    // Takes `coins` from an account and runs `alongside` (statements on the store's connection, which is
    // passed to it) in one transaction: both happen, or neither. False when the coins are not there or a
    // statement fails; `after` is the account as it is then.
    bool payAlongside(quint32 number, qint64 coins, const std::function<bool(QSqlDatabase &db)> &alongside,
                      AccountRecord *after);
    // Nickname (cut to 31 bytes) and head picture.
    bool updateProfile(quint32 number, const QString &nickname, qint16 face);
    // A new password record for a password digest.
    bool setPasswordDigest(quint32 number, const QString &digest);
    // City titles (levels 100 and 200) end: each such account takes the level of its rank (rank / 100).
    // Returns the accounts changed; nullopt when the store could not be written.
    std::optional<QList<quint32>> resetCityTitles();
    // The store's database file (the room store keeps its tables beside the accounts).
    QString databaseFile() const;
    // The store's own connection, for the stores whose transactions must move accounts' coins with their
    // own rows (the gift ledger).
    QString connectionName() const { return m_connection; }

private:
    QString m_connection;
    int m_iterations = 0;
    mutable sqlite::StatementCache m_statements; // the lookups on every entry and sign-in
};
