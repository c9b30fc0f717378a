#pragma once
// Signatures of the update program: Ed25519 over the whole file and the version it is offered as. The platform signs with a private key
// that it generates in its data folder on first start (never part of the sources); the client checks the
// downloaded program against the public key of its installation data before running it.
#include <QByteArray>
#include <QString>

namespace updatesig {

constexpr int SignatureSize = 64;

// Key files inside a data folder: the private key (PEM, owner-only permissions) and the public key (PEM).
QString PrivateKeyFile(const QString &dataDir);
QString PublicKeyFile(const QString &dataDir);

// Makes the key pair in the folder unless the private key is already there; writes the public key
// (again) from the private one. False with `error` set when a key cannot be made, read or written.
bool EnsureKeyPair(const QString &dataDir, QString *error);

// The 64-byte signature of `data` with the private key in that PEM file; empty on failure.
QByteArray Sign(const QByteArray &data, const QString &privateKeyFile, QString *error = nullptr);

// True only when `signature` is a valid Ed25519 signature of `data` by the key in `publicKeyPem`.
bool Verify(const QByteArray &data, const QByteArray &signature, const QByteArray &publicKeyPem);

// An update offer: the program together with the version it claims (packed as the login service sends it).
// The signature covers both, so a program signed for one version cannot be offered as another, and an older
// signed program offered again is seen for the older version it is.
QByteArray OfferMessage(quint32 version, const QByteArray &program);
QByteArray SignOffer(quint32 version, const QByteArray &program, const QString &privateKeyFile,
                     QString *error = nullptr);
bool VerifyOffer(quint32 version, const QByteArray &program, const QByteArray &signature,
                 const QByteArray &publicKeyPem);

} // namespace updatesig
