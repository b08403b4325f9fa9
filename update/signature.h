// Detached Ed25519 signatures of update files (OpenSSL libcrypto): the
// program verifies with the publisher's public key, the publisher's tool
// makes key pairs and signs.
//
// Formats: a signature file holds the 64 raw signature bytes; a public key
// is given as the Base64 text of its 32 raw bytes (the form of the setting);
// a private key is a PKCS#8 PEM file, as OpenSSL writes it.
#pragma once

#include <QByteArray>
#include <QString>

namespace Signature {

constexpr int SignatureSize = 64;
constexpr int PublicKeySize = 32;

// The raw key of Base64 text; empty unless it decodes to exactly 32 bytes.
QByteArray publicKeyFromBase64(const QString &text);

// True when signature is the Ed25519 signature of data under publicKey
// (32 raw bytes). False for a key or signature of the wrong size.
bool verify(const QByteArray &publicKey, const uchar *data, qint64 length,
            const QByteArray &signature);
// The same for the contents of a file (read through a memory map).
bool verifyFile(const QByteArray &publicKey, const QString &path, const QByteArray &signature);

struct KeyPair
{
    QByteArray privatePem; // PKCS#8 PEM
    QByteArray publicPem;  // SubjectPublicKeyInfo PEM
    QByteArray publicKey;  // 32 raw bytes
};

// A fresh key pair; an empty privatePem when the library failed.
KeyPair generate();

// The raw public key of a PEM private key; empty when it is not an Ed25519
// private key.
QByteArray publicKeyOf(const QByteArray &privatePem);

// The 64-byte signature of data with a PEM private key; empty when the key
// is not an Ed25519 private key.
QByteArray sign(const QByteArray &privatePem, const uchar *data, qint64 length);

} // namespace Signature
