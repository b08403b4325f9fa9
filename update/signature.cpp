/*
 * Makes and checks Ed25519 signatures through OpenSSL's EVP interface. Keys come in as raw bytes
 * or PEM text, and the helpers turn them into OpenSSL key objects and back. Signing and verifying
 * are one-shot calls over the whole data, with no state kept between them. A failing step ends in
 * an empty QByteArray or false, and the unique_ptr aliases free the OpenSSL objects on every
 * return path.
 */
#include "signature.h"

#include <QFile>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace Signature {

namespace {

struct PkeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

Pkey readPrivateKey(const QByteArray &pem)
{
    // The BIO reads pem's bytes in place without copying them, so pem must stay alive and
    // unchanged until the key is parsed.
    Bio bio(BIO_new_mem_buf(pem.constData(), pem.size()));
    if (!bio)
        return nullptr;
    Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    // PEM parsing accepts other key types too, such as RSA; they are turned away because
    // rawPublicKey and sign count on Ed25519 sizes.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

QByteArray rawPublicKey(EVP_PKEY *key)
{
    QByteArray raw(PublicKeySize, '\0');
    size_t length = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(raw.data()), &length) !=
            1 ||
        length != size_t(PublicKeySize))
        return QByteArray();
    return raw;
}

QByteArray toPem(EVP_PKEY *key, bool privatePart)
{
    Bio bio(BIO_new(BIO_s_mem()));
    if (!bio)
        return QByteArray();
    const int written = privatePart ? PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0,
                                                               nullptr, nullptr)
                                    : PEM_write_bio_PUBKEY(bio.get(), key);
    if (written != 1)
        return QByteArray();
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(length));
}

} // namespace

QByteArray publicKeyFromBase64(const QString &text)
{
    // Trimming comes first because a trailing newline would count as an error. The default
    // decoding mode skips invalid characters, so a mistyped key could turn into different bytes;
    // this mode fails instead.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != PublicKeySize)
        return QByteArray();
    return decoded.decoded;
}

bool verify(const QByteArray &publicKey, const uchar *data, qint64 length,
            const QByteArray &signature)
{
    if (publicKey.size() != PublicKeySize || signature.size() != SignatureSize || length < 0)
        return false;
    Pkey key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char *>(publicKey.constData()),
        size_t(publicKey.size())));
    Context context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    static const unsigned char nothing = 0;
    // The digest argument stays null because Ed25519 does its own hashing; OpenSSL supports it
    // through the one-shot call below, not through piecewise updates.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    // Only 1 means a match; 0 is a mismatch and a negative value an error, which a plain bool
    // conversion would take for true.
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char *>(signature.constData()),
                            size_t(signature.size()), data ? data : &nothing, size_t(length)) == 1;
}

bool verifyFile(const QByteArray &publicKey, const QString &path, const QByteArray &signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    // An empty file cannot be mapped, yet zero bytes can have a valid signature, so verify gets a
    // null pointer and length 0.
    if (size == 0)
        return verify(publicKey, nullptr, 0, signature);
    const uchar *data = file.map(0, size);
    if (!data)
        return false;
    return verify(publicKey, data, size, signature);
}

KeyPair generate()
{
    KeyPair pair;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY *made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &made) != 1)
        return pair;
    Pkey key(made);
    pair.privatePem = toPem(key.get(), true);
    pair.publicPem = toPem(key.get(), false);
    pair.publicKey = rawPublicKey(key.get());
    // A failure in either public part empties the private one as well, so callers need to test
    // only that field.
    if (pair.publicPem.isEmpty() || pair.publicKey.isEmpty())
        pair.privatePem.clear();
    return pair;
}

QByteArray publicKeyOf(const QByteArray &privatePem)
{
    Pkey key = readPrivateKey(privatePem);
    return key ? rawPublicKey(key.get()) : QByteArray();
}

QByteArray sign(const QByteArray &privatePem, const uchar *data, qint64 length)
{
    Pkey key = readPrivateKey(privatePem);
    Context context(EVP_MD_CTX_new());
    if (!key || !context || length < 0)
        return QByteArray();
    if (EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return QByteArray();
    static const unsigned char nothing = 0;
    QByteArray signature(SignatureSize, '\0');
    size_t signatureLength = size_t(signature.size());
    // signatureLength goes in as the buffer's size and comes back as the bytes written; anything
    // but 64 counts as a failure.
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()),
                       &signatureLength, data ? data : &nothing, size_t(length)) != 1 ||
        signatureLength != size_t(SignatureSize))
        return QByteArray();
    return signature;
}

} // namespace Signature
