/*
 * Checks AES in counter mode against fixed vectors and against a key stream built here block by
 * block. That reference stream is XORed with repeatable random data to give the expected bytes,
 * and the offset test compares slices of them with what the cipher returns. The rule behind most
 * tests is that encrypting from a byte position gives the same bytes as cutting them out of the
 * whole encryption, also where the counter carries from its low half into its high half.
 */
#include "vexo/src/crypto/aes_ctr.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// This key and the counter below belong to the standard vector tested further down; changing
// either breaks its expected result.
const QByteArray kKey = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// The last byte is ff, so the second block already needs a carry: feff + 1 = ff00.
const QByteArray kIv = hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// Counter mode from its definition, without the library's counter handling: block i of the key
// stream is AES-ECB of (iv + i), the counter kept as a 128-bit number in two halves.
QByteArray referenceStream(const QByteArray& key, const QByteArray& iv, qsizetype length) {
    // Reads eight bytes, most significant first, so the counter must hold 16 bytes for both
    // halves.
    auto half = [&](int from) {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            value = (value << 8) | static_cast<unsigned char>(iv[from + i]);
        }
        return value;
    };
    std::uint64_t high = half(0);
    std::uint64_t low = half(8);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    // Blocks are fed whole and no final call is made, so padding must add nothing.
    EVP_CIPHER_CTX_set_padding(context, 0);
    QByteArray stream;
    while (stream.size() < length) {
        unsigned char block[16];
        for (int i = 0; i < 8; ++i) {
            // Writes the halves back most significant byte first: i = 0 shifts by 56, i = 7 by 0.
            block[i] = static_cast<unsigned char>(high >> (56 - 8 * i));
            block[8 + i] = static_cast<unsigned char>(low >> (56 - 8 * i));
        }
        // Twice the block size, as the library may write up to nearly a block more than it was
        // given.
        unsigned char out[32];
        int written = 0;
        EVP_EncryptUpdate(context, out, &written, block, 16);
        stream.append(reinterpret_cast<const char*>(out), 16);
        // Unsigned overflow turns an all-ones low half into 0, which is the moment to carry. If
        // the high half overflows too, the counter starts again from zero.
        if (++low == 0) {
            ++high;
        }
    }
    EVP_CIPHER_CTX_free(context);
    // The loop makes whole blocks, so the end is cut: 37 bytes need three blocks, and 11 of the 48
    // bytes go.
    return stream.left(length);
}

// The stream must be at least as long as the bytes. They are taken by value, so the caller's plain
// text stays as it was.
QByteArray xorWith(QByteArray bytes, const QByteArray& stream) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ stream[i]);
    }
    return bytes;
}

QByteArray randomBytes(qsizetype count) {
    QByteArray bytes(count, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (auto& byte : bytes) {
        byte = static_cast<char>(generator.bounded(256));
    }
    return bytes;
}

TEST(CtrCounterBlock, AddsTheBlockIndexAsOneBigEndianNumber) {
    struct Case {
        const char* iv;
        std::uint64_t index;
        const char* expected;
    };
    // The cases step through the carries: none, into the next byte, into the high half, through
    // several bytes, and off the top, where ...fe + 3 passes zero and ends at 1. The last uses the
    // largest index and fills the low half without a carry.
    const Case cases[] = {
        {"0102030405060708090a0b0c0d0e0f10", 0, "0102030405060708090a0b0c0d0e0f10"},
        {"0102030405060708090a0b0c0d0e0f10", 1, "0102030405060708090a0b0c0d0e0f11"},
        {"000000000000000000000000000000ff", 1, "00000000000000000000000000000100"},
        {"0000000000000000ffffffffffffffff", 1, "00000000000000010000000000000000"},
        {"00000000000000000000000000ffff00", 0x0100, "00000000000000000000000001000000"},
        {"ffffffffffffffffffffffffffffffff", 1, "00000000000000000000000000000000"},
        {"fffffffffffffffffffffffffffffffe", 3, "00000000000000000000000000000001"},
        {"00000000000000000000000000000000", 0xffffffffffffffffULL,
         "0000000000000000ffffffffffffffff"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iv);
        EXPECT_EQ(ctrCounterBlock(hex(c.iv), c.index).toHex(), QByteArray(c.expected));
    }
    EXPECT_THROW(ctrCounterBlock(hex("00"), 0), std::invalid_argument);
}

TEST(AesCtr, ReproducesTheStandardVectorAndWrapsTheWholeCounter) {
    // CTR-AES256 from NIST SP 800-38A, F.5.5, first block.
    EXPECT_EQ(encryptChunk(kKey, kIv, 0, hex("6bc1bee22e409f96e93d7e117393172a")).toHex(),
              QByteArray("601ec313775789a5b7a7f504bbf3d228"));
    // With an all-ones counter the second block is encrypted from zero.
    const QByteArray key = hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    // The plain text is all zeros, so the output is the key stream itself, two blocks long.
    EXPECT_EQ(
        encryptChunk(key, hex("ffffffffffffffffffffffffffffffff"), 0, QByteArray(32, '\0')).toHex(),
        QByteArray("e999e41d4ca770da5387117b5d8f57eef29000b62a499fd0a9f39a6add2e7780"));
}

TEST(AesCtr, AnyOffsetGivesTheBytesOfTheWholeStreamAtThatOffset) {
    // The low half ends in fe, so block 2, from byte 32 on, is the first with a carry into the
    // high half.
    const QByteArray ivNearWrap = hex("00000000000000fffffffffffffffffe");
    // The 37 extra bytes leave the last block partly filled.
    const QByteArray plain = randomBytes(5 * 1024 * 1024 + 37);
    for (const QByteArray& iv : {kIv, ivNearWrap}) {
        const QByteArray whole = xorWith(plain, referenceStream(kKey, iv, plain.size()));
        // The positions sit on, just before and just after block edges, inside a block, and far
        // into the stream.
        for (const qsizetype pos : {0, 1, 15, 16, 20, 31, 33, 4 * 1024 * 1024}) {
            SCOPED_TRACE(pos);
            const QByteArray part = plain.mid(pos, 1000);
            EXPECT_EQ(encryptChunk(kKey, iv, pos, part), whole.mid(pos, 1000));
        }
        // Consecutive ranges join into the encryption of the whole.
        const qsizetype window = 4 * 1024 * 1024;
        EXPECT_EQ(encryptChunk(kKey, iv, 0, plain.left(window)) +
                      encryptChunk(kKey, iv, window, plain.mid(window)),
                  whole);
    }
}

TEST(AesCtr, ChunkBoundariesDoNotMatterAndTheTransformIsItsOwnInverse) {
    const QByteArray plain = randomBytes(1 + 15 + 33 + 100);
    const QByteArray whole = encryptChunk(kKey, kIv, 7, plain);
    // Starting at 7, the pieces begin at bytes 7, 8, 23 and 56, none on a block edge, so the
    // unused rest of a key stream block must carry over between calls.
    AesCtr stream(kKey, kIv, 7);
    QByteArray pieces;
    qsizetype at = 0;
    for (const qsizetype length : {1, 15, 33, 100}) {
        pieces += stream.transform(plain.mid(at, length));
        at += length;
    }
    EXPECT_EQ(pieces, whole);
    // XOR with the same key stream from the same position undoes itself, so there is no separate
    // decryption.
    EXPECT_EQ(encryptChunk(kKey, kIv, 7, whole), plain);
}

TEST(AesCtr, RefusesKeysAndCountersOfTheWrongLength) {
    EXPECT_NO_THROW(AesCtr(QByteArray(16, 'k'), kIv));
    EXPECT_NO_THROW(AesCtr(QByteArray(24, 'k'), kIv));
    EXPECT_THROW(AesCtr(QByteArray(31, 'k'), kIv), std::invalid_argument);
    EXPECT_THROW(AesCtr(kKey, QByteArray(15, 'i')), std::invalid_argument);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
