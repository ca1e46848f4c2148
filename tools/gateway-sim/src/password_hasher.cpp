/*
 * Derives salted password hashes, checks passwords against them, and makes token digests and
 * random hex text. hash() draws a fresh salt, and verify() repeats the derivation with the stored
 * one, so a stored hash matches only under the salt and iteration count that made it. OpenSSL
 * failures become std::runtime_error, so no half-filled buffer is returned.
 */
#include "tools/gateway-sim/src/password_hasher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace gwsim {

namespace {

constexpr int kSaltSize = 16;
constexpr int kHashSize = 32;

QByteArray randomBytes(int size) {
    // The buffer starts with indeterminate contents, which is why anything but 1 from RAND_bytes
    // must throw.
    QByteArray bytes(size, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size) != 1) {
        throw std::runtime_error("no secure random bytes");
    }
    return bytes;
}

} // namespace

PasswordHasher::Hashed PasswordHasher::hash(const QString& password) const {
    Hashed result;
    result.salt = randomBytes(kSaltSize);
    result.hash = derive(password, result.salt);
    return result;
}

bool PasswordHasher::verify(const QString& password, const QByteArray& salt,
                            const QByteArray& hash) const {
    const QByteArray candidate = derive(password, salt);
    // The sizes must match first, because CRYPTO_memcmp reads hash.size() bytes from both sides.
    // Its running time does not tell where the first difference lies.
    return candidate.size() == hash.size() &&
           CRYPTO_memcmp(candidate.constData(), hash.constData(), hash.size()) == 0;
}

QByteArray PasswordHasher::derive(const QString& password, const QByteArray& salt) const {
    const QByteArray utf8 = password.toUtf8();
    QByteArray out(kHashSize, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()),
                          static_cast<int>(salt.size()), _iterations, EVP_sha256(), kHashSize,
                          reinterpret_cast<unsigned char*>(out.data())) != 1) {
        throw std::runtime_error("password hashing failed");
    }
    return out;
}

QByteArray PasswordHasher::tokenDigest(const QString& token) {
    const QByteArray utf8 = token.toUtf8();
    // Sized for the largest digest OpenSSL has, then cut to the length reported, 32 bytes for
    // SHA-256.
    QByteArray out(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(utf8.constData(), utf8.size(), reinterpret_cast<unsigned char*>(out.data()),
                   &size, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("token digest failed");
    }
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// The text is twice as long as the count: 16 bytes give 32 characters.
QString PasswordHasher::randomHex(int bytes) {
    return QString::fromLatin1(randomBytes(bytes).toHex());
}

} // namespace gwsim
