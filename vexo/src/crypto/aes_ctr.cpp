/*
 * Turns a key, an initial counter block and a byte offset into an OpenSSL key stream that starts
 * at exactly that offset. The constructor splits the offset into whole blocks, which
 * ctrCounterBlock adds to the counter, and a remainder, which it uses up by transforming throwaway
 * bytes. After that the OpenSSL context carries the position, so successive transforms must follow
 * the order of the stream.
 */
#include "vexo/src/crypto/aes_ctr.h"

#include <algorithm>
#include <array>
#include <openssl/evp.h>
#include <stdexcept>

namespace vexo {
namespace {

constexpr qsizetype kBlock = 16;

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

QByteArray ctrCounterBlock(QByteArrayView iv, std::uint64_t blockIndex) {
    if (iv.size() != kBlock) {
        throw std::invalid_argument("AES-CTR needs a 16-byte initial counter block");
    }
    QByteArray counter = iv.toByteArray();
    auto* bytes = reinterpret_cast<unsigned char*>(counter.data());
    // Schoolbook addition from the last byte; what is left to add shrinks by a byte each step.
    std::uint64_t addend = blockIndex;
    unsigned carry = 0;
    // The loop ends once nothing is left to add, but a carry can run on past the eight bytes of
    // the index. For a block ending in 00 FF and index 1, the last byte sums to 256, stays as 00
    // and carries 1, giving 01 00.
    for (int i = kBlock - 1; i >= 0 && (addend != 0 || carry != 0); --i) {
        const unsigned sum = bytes[i] + static_cast<unsigned>(addend & 0xFF) + carry;
        bytes[i] = static_cast<unsigned char>(sum & 0xFF);
        carry = sum >> 8;
        addend >>= 8;
    }
    return counter;
}

struct AesCtr::State {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    ~State() { EVP_CIPHER_CTX_free(context); }
};

AesCtr::AesCtr(QByteArrayView key, QByteArrayView iv, std::uint64_t offset)
    : _state(std::make_unique<State>()) {
    // Both lengths are checked before OpenSSL sees the data, because it takes bare pointers and
    // reads as many bytes as the cipher calls for.
    const EVP_CIPHER* cipher = ctrCipherFor(key.size());
    const QByteArray counter = ctrCounterBlock(iv, offset / kBlock);
    // OpenSSL's CTR mode increments the whole 16-byte block as one big-endian number.
    if (!_state->context ||
        EVP_EncryptInit_ex(_state->context, cipher, nullptr, bytesOf(key), bytesOf(counter)) != 1) {
        throw std::runtime_error("AES-CTR set-up failed");
    }
    // Within the first block, skip the key stream bytes before the offset.
    if (const auto skip = static_cast<qsizetype>(offset % kBlock); skip > 0) {
        // Offset 35 gives counter block 2 and a skip of 3: encrypting three dummy bytes moves the
        // context to the fourth byte of that block.
        std::array<char, kBlock> discard{};
        transformInPlace(discard.data(), skip);
    }
}

AesCtr::~AesCtr() = default;
AesCtr::AesCtr(AesCtr&&) noexcept = default;
AesCtr& AesCtr::operator=(AesCtr&&) noexcept = default;

void AesCtr::transformInPlace(char* bytes, qsizetype length) {
    qsizetype done = 0;
    // EVP lengths are int; feed huge buffers in pieces.
    while (done < length) {
        const int piece = static_cast<int>(std::min<qsizetype>(length - done, 1 << 30));
        auto* at = reinterpret_cast<unsigned char*>(bytes) + done;
        int written = 0;
        // Input and output are the same buffer, which EVP allows for an exact overlap. If a later
        // piece fails, the earlier ones stay transformed.
        if (EVP_EncryptUpdate(_state->context, at, &written, at, piece) != 1 || written != piece) {
            throw std::runtime_error("AES-CTR transform failed");
        }
        done += piece;
    }
}

QByteArray AesCtr::transform(QByteArrayView bytes) {
    QByteArray out = bytes.toByteArray();
    transformInPlace(out.data(), out.size());
    return out;
}

QByteArray encryptChunk(QByteArrayView key, QByteArrayView iv, std::uint64_t pos,
                        QByteArrayView plain) {
    // Each call sets up its own cipher, so chunks can be handled in any order.
    return AesCtr(key, iv, pos).transform(plain);
}

} // namespace vexo
