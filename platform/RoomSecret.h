#pragma once
// Room passwords at rest: the room store keeps each room's password enciphered with AES-256-GCM under a key
// of its own, a file of 32 random bytes beside the database (readable by the owner only), made on the first
// start. The room number is bound into each cipher text (a password copied to another room's row does not
// open), and each text has a fresh 12-byte nonce. The service deciphers in memory to check entries and to
// show the password to the room's editors.
//
// Stored form: "aes256gcm:" + base64(nonce | cipher text | 16-byte tag). A value without that prefix is an
// older clear value; the store enciphers it when it opens.
#include <QByteArray>
#include <QString>

#include <optional>

class RoomSecret
{
public:
    static QString keyFileName() { return QStringLiteral("room-password.key"); }
    static QString prefix() { return QStringLiteral("aes256gcm:"); }

    // Reads the key file, or makes it (owner-only) when it does not exist. False, with the reason, when the
    // file cannot be read or written or holds no 32-byte key.
    bool open(const QString &keyFile, QString *error);
    // A key of this run only (a store in memory has no folder for a file).
    void useEphemeralKey();
    bool isOpen() const { return m_key.size() == 32; }

    // An empty password stays empty.
    QString seal(qint32 room, const QString &password) const;
    // The password, or nothing when the text was not made with this key for this room (or is damaged).
    std::optional<QString> unseal(qint32 room, const QString &stored) const;
    static bool isSealed(const QString &stored) { return stored.startsWith(prefix()); }

private:
    QByteArray m_key;
};
