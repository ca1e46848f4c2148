/*
 * Wraps OpenSSL and the library's AES for callers that work with Qt byte arrays. The stream
 * classes keep their state behind a pointer, so OpenSSL types stay out of the header, and the
 * one-shot `md5` runs a stream from start to finish. Failures reported by OpenSSL become
 * exceptions, so a caller never gets a half-made digest.
 */
#include "app/core/crypto/crypto_helpers.h"

#include "vexo/src/crypto/aes_ctr.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace tovik::crypto {
namespace {

const unsigned char* bytesOf(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

} // namespace

QByteArray randomBytes(int count) {
    // Left uninitialized because `RAND_bytes` fills it or the function throws; a count of 0
    // returns an empty array without that call.
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw std::runtime_error("the secure random source failed");
    }
    return bytes;
}

// The cipher itself is the library's, which can also start mid-stream (range encryption).
struct CtrCipher::State {
    vexo::AesCtr cipher;
};

CtrCipher::CtrCipher(QByteArrayView key, QByteArrayView iv)
    : _state(std::make_unique<State>(State{vexo::AesCtr(key, iv)})) {}

// Defaulted here and not in the header, because deleting a `State` needs its full definition. A
// moved-from object has no state and must not be used until it is assigned to.
CtrCipher::~CtrCipher() = default;
CtrCipher::CtrCipher(CtrCipher&&) noexcept = default;
CtrCipher& CtrCipher::operator=(CtrCipher&&) noexcept = default;

QByteArray CtrCipher::transform(QByteArrayView chunk) {
    return _state->cipher.transform(chunk);
}

struct Md5Stream::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Md5Stream::Md5Stream() : _state(std::make_unique<State>()) {
    // If this throws, the `_state` member is already built, so its destructor still frees the
    // context; freeing null is allowed.
    if (!_state->context || EVP_DigestInit_ex(_state->context, EVP_md5(), nullptr) != 1) {
        throw std::runtime_error("MD5 set-up failed");
    }
}

Md5Stream::~Md5Stream() = default;
Md5Stream::Md5Stream(Md5Stream&&) noexcept = default;
Md5Stream& Md5Stream::operator=(Md5Stream&&) noexcept = default;

void Md5Stream::add(QByteArrayView chunk) {
    if (EVP_DigestUpdate(_state->context, chunk.data(), static_cast<size_t>(chunk.size())) != 1) {
        throw std::runtime_error("MD5 update failed");
    }
}

QByteArray Md5Stream::finish() {
    QByteArray digest(16, Qt::Uninitialized);
    unsigned int length = 0;
    // The buffer is exactly MD5's 16 bytes, so any other reported length is treated as a failure
    // too.
    if (EVP_DigestFinal_ex(_state->context, reinterpret_cast<unsigned char*>(digest.data()),
                           &length) != 1 ||
        length != 16) {
        throw std::runtime_error("MD5 finish failed");
    }
    return digest;
}

QByteArray md5(QByteArrayView bytes) {
    Md5Stream stream;
    stream.add(bytes);
    return stream.finish();
}

QByteArray hmacMd5(QByteArrayView key, QByteArrayView message) {
    QByteArray digest(16, Qt::Uninitialized);
    unsigned int length = 0;
    if (!HMAC(EVP_md5(), key.data(), static_cast<int>(key.size()), bytesOf(message),
              static_cast<size_t>(message.size()), reinterpret_cast<unsigned char*>(digest.data()),
              &length) ||
        length != 16) {
        throw std::runtime_error("HMAC-MD5 failed");
    }
    return digest;
}

bool constantTimeBytesEqual(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Empty views may hold null pointers, so two of them are equal without a compare.
    return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

} // namespace tovik::crypto
