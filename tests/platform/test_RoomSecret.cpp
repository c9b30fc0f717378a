// Room passwords at rest: the cipher and its key file, and a store that enciphers what an older one kept in
// clear.
#include "RoomSecret.h"
#include "RoomStore.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(RoomSecretTest, SealedPasswordsOpenOnlyWithTheirKeyAndRoom)
{
    QTemporaryDir dir;
    RoomSecret a;
    QString error;
    ASSERT_TRUE(a.open(dir.filePath(RoomSecret::keyFileName()), &error)) << error.toStdString();
    const QString sealed = a.seal(1004, QStringLiteral("房间密码"));
    EXPECT_TRUE(RoomSecret::isSealed(sealed));
    EXPECT_NE(sealed, a.seal(1004, QStringLiteral("房间密码"))) << "a fresh nonce each time";
    EXPECT_EQ(a.unseal(1004, sealed), QStringLiteral("房间密码"));
    EXPECT_EQ(a.unseal(1004, QString()), QString());
    EXPECT_FALSE(a.unseal(1005, sealed)) << "bound to its room";
    // Any changed byte (nonce, cipher text or tag) is found out.
    const QByteArray raw = QByteArray::fromBase64(sealed.mid(RoomSecret::prefix().size()).toLatin1());
    for (int at : {0, 15, int(raw.size()) - 1}) {
        QByteArray changed = raw;
        changed[at] = char(changed[at] ^ 0x01);
        EXPECT_FALSE(a.unseal(1004, RoomSecret::prefix() + QString::fromLatin1(changed.toBase64()))) << at;
    }
    EXPECT_FALSE(a.unseal(1004, RoomSecret::prefix() + QStringLiteral("!!!")));
    EXPECT_FALSE(a.unseal(1004, QStringLiteral("clear text")));
    // The same key file opens again; another key does not open it.
    RoomSecret again;
    ASSERT_TRUE(again.open(dir.filePath(RoomSecret::keyFileName()), &error));
    EXPECT_EQ(again.unseal(1004, sealed), QStringLiteral("房间密码"));
    QTemporaryDir other;
    RoomSecret stranger;
    ASSERT_TRUE(stranger.open(other.filePath(RoomSecret::keyFileName()), &error));
    EXPECT_FALSE(stranger.unseal(1004, sealed));
    // A damaged key file is an error, not a new key.
    QFile broken(other.filePath(QStringLiteral("short.key")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("short");
    broken.close();
    RoomSecret bad;
    EXPECT_FALSE(bad.open(broken.fileName(), &error));
}

TEST(RoomSecretTest, AStoreWithClearPasswordsEnciphersThemAndAnUnreadableOneLetsNobodyIn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("platform.sqlite"));
    {
        RoomStore store;
        QString error;
        ASSERT_TRUE(store.open(file, &error)) << error.toStdString();
        RoomRecord r;
        r.info.number = 2001;
        r.info.name = QStringLiteral("老房间");
        r.info.password = QStringLiteral("old-clear");
        r.info.hasPassword = 1;
        ASSERT_TRUE(store.create(r));
    }
    // As an older platform left it: the password in clear.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("older"));
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE rooms SET password = 'old-clear' WHERE number = 2001")));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("older"));
    {
        RoomStore store;
        QString error;
        ASSERT_TRUE(store.open(file, &error));
        const auto r = store.find(2001);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->info.password, QStringLiteral("old-clear"));
        EXPECT_FALSE(r->passwordUnreadable);
    }
    // Another key (the key file lost): the password cannot be read and the room says so.
    ASSERT_TRUE(QFile::remove(dir.filePath(RoomSecret::keyFileName())));
    RoomStore store;
    QString error;
    ASSERT_TRUE(store.open(file, &error));
    const auto r = store.find(2001);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->passwordUnreadable);
    EXPECT_EQ(r->info.hasPassword, 1);
    EXPECT_TRUE(r->info.password.isEmpty());
}
