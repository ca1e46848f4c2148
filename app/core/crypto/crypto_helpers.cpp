#include "app/core/crypto/crypto_helpers.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace tovik::crypto {
namespace {

const EVP_CIPHER* ctrCipherFor(qsizetype keyLength) {
    switch (keyLength) {
    case 16:
        return EVP_aes_128_ctr();
    case 24:
        return EVP_aes_192_ctr();
    case 32:
        return EVP_aes_256_ctr();
    default:
        throw std::invalid_argument("AES key must be 16, 24 or 32 bytes");
    }
}

const unsigned char* bytesOf(QByteArrayView view) {
    return reinterpret_cast<const unsigned char*>(view.data());
}

} // namespace

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw std::runtime_error("the secure random source failed");
    }
    return bytes;
}

struct CtrCipher::State {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ~State() { EVP_CIPHER_CTX_free(context); }
};

CtrCipher::CtrCipher(QByteArrayView key, QByteArrayView iv) : _state(std::make_unique<State>()) {
    const EVP_CIPHER* cipher = ctrCipherFor(key.size());
    if (iv.size() != 16) {
        throw std::invalid_argument("AES-CTR needs a 16-byte initial counter block");
    }
    // OpenSSL's CTR mode increments the whole 16-byte block as one big-endian number.
    if (!_state->context ||
        EVP_EncryptInit_ex(_state->context, cipher, nullptr, bytesOf(key), bytesOf(iv)) != 1) {
        throw std::runtime_error("AES-CTR set-up failed");
    }
}

CtrCipher::~CtrCipher() = default;
CtrCipher::CtrCipher(CtrCipher&&) noexcept = default;
CtrCipher& CtrCipher::operator=(CtrCipher&&) noexcept = default;

QByteArray CtrCipher::transform(QByteArrayView chunk) {
    QByteArray out(chunk.size(), Qt::Uninitialized);
    qsizetype done = 0;
    // EVP lengths are int; feed huge chunks in pieces.
    while (done < chunk.size()) {
        const int piece = static_cast<int>(std::min<qsizetype>(chunk.size() - done, 1 << 30));
        int written = 0;
        if (EVP_EncryptUpdate(_state->context, reinterpret_cast<unsigned char*>(out.data()) + done,
                              &written, bytesOf(chunk) + done, piece) != 1 ||
            written != piece) {
            throw std::runtime_error("AES-CTR transform failed");
        }
        done += piece;
    }
    return out;
}

struct Md5Stream::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Md5Stream::Md5Stream() : _state(std::make_unique<State>()) {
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
    return a.isEmpty() || CRYPTO_memcmp(a.data(), b.data(), static_cast<size_t>(a.size())) == 0;
}

} // namespace tovik::crypto
