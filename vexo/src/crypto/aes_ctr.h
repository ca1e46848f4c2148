#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <memory>

namespace vexo {

// The counter block that encrypts the 16-byte block `blockIndex` of a stream whose initial
// counter block is `iv` (16 bytes): iv + blockIndex as one 128-bit big-endian number. A carry
// out of the first byte is dropped, so the counter wraps modulo 2^128.
QByteArray ctrCounterBlock(QByteArrayView iv, std::uint64_t blockIndex);

// AES in counter mode, the whole 16-byte block counting as one big-endian number, positioned at
// any byte offset of the stream. Encrypting and decrypting are the same transform. One instance
// serves one stream; it shares no state, so it may live on a worker thread.
class AesCtr {
public:
    // `key` is 16, 24 or 32 bytes, `iv` 16 bytes (std::invalid_argument otherwise); the first
    // transformed byte is the stream byte at `offset`.
    AesCtr(QByteArrayView key, QByteArrayView iv, std::uint64_t offset = 0);
    ~AesCtr();
    AesCtr(AesCtr&&) noexcept;
    AesCtr& operator=(AesCtr&&) noexcept;

    // Transforms the next bytes of the stream; the position advances by their count.
    QByteArray transform(QByteArrayView bytes);
    void transformInPlace(char* bytes, qsizetype length);

private:
    struct State;
    std::unique_ptr<State> _state;
};

// The bytes `plain` taken as the stream bytes at offset `pos` and transformed in one go.
QByteArray encryptChunk(QByteArrayView key, QByteArrayView iv, std::uint64_t pos,
                        QByteArrayView plain);

} // namespace vexo
