/*
 * Checks the crypto helpers against published answers and, for counter mode, against single AES
 * blocks encrypted directly through OpenSSL. The counter mode tests share one 32-byte key. A
 * cipher object keeps its place in the key stream between calls to transform, so encryption and
 * decryption each start from a fresh object with the same IV. The later tests cover digests,
 * random bytes and the byte comparison, and share no state.
 */
#include "app/core/crypto/crypto_helpers.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

using namespace tovik::crypto;

namespace {
namespace TOVIK_UNITY_ID {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// One AES block, computed without counter mode: the independent reference for key streams.
QByteArray aesBlock(const QByteArray& key, const QByteArray& block) {
    // Two blocks long, because EVP_EncryptUpdate may in general write up to almost a block more
    // than its input. Only the first 16 bytes are returned.
    QByteArray out(32, '\0');
    int length = 0;
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(context, EVP_aes_256_ecb(), nullptr,
                       reinterpret_cast<const unsigned char*>(key.constData()), nullptr);
    // Without padding a full 16-byte block is complete after the update, so no final call has to
    // follow.
    EVP_CIPHER_CTX_set_padding(context, 0);
    EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &length,
                      reinterpret_cast<const unsigned char*>(block.constData()), 16);
    EVP_CIPHER_CTX_free(context);
    return out.left(16);
}

const QByteArray kKey = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");

TEST(CtrCipher, ReproducesTheStandardCounterModeVectors) {
    // CTR-AES256 from NIST SP 800-38A, F.5.5.
    const QByteArray plain = hex("6bc1bee22e409f96e93d7e117393172a"
                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                 "f69f2445df4f9b17ad2b417be66c3710");
    const QByteArray cipher = hex("601ec313775789a5b7a7f504bbf3d228"
                                  "f443e3ca4d62b59aca84e990cacaf5c5"
                                  "2b0930daa23de94ce87017ba2d84988d"
                                  "dfc9c58db67aada613c2dd08457941a6");
    CtrCipher encrypt(kKey, hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    EXPECT_EQ(encrypt.transform(plain).toHex(), cipher.toHex());
    CtrCipher decrypt(kKey, hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff"));
    EXPECT_EQ(decrypt.transform(cipher), plain);
}

TEST(CtrCipher, CounterCarriesAcrossAllSixteenBytes) {
    struct Case {
        const char* iv;
        const char* next;
    };
    // The counter is one 128-bit big-endian number. The first case carries out of the last byte,
    // the second out of the low twelve bytes into the fourth byte, and the third wraps from all
    // ones to zero. A counter limited to the low 32 bits would fail the last two.
    const Case cases[] = {
        {"000000000000000000000000000000ff", "00000000000000000000000000000100"},
        {"00000000ffffffffffffffffffffffff", "00000001000000000000000000000000"},
        {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
    };
    // Counter mode XORs the data with the key stream, so zeros give back the stream itself: 32
    // bytes are the encrypted IV followed by the encrypted next counter.
    const QByteArray zeros(32, '\0');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iv);
        CtrCipher cipher(kKey, hex(c.iv));
        const QByteArray stream = cipher.transform(zeros);
        EXPECT_EQ(stream.left(16), aesBlock(kKey, hex(c.iv)));
        EXPECT_EQ(stream.mid(16), aesBlock(kKey, hex(c.next)));
    }
}

TEST(CtrCipher, ChunkBoundariesDoNotMatter) {
    const QByteArray iv = randomBytes(16);
    // The 49 bytes are cut so that the first piece ends inside a block, the second ends exactly at
    // byte 16, and the third spans two full blocks and one byte more.
    QByteArray data(1 + 15 + 33, '\0');
    for (int i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 7);
    }
    const QByteArray whole = CtrCipher(kKey, iv).transform(data);
    CtrCipher chunked(kKey, iv);
    QByteArray pieces = chunked.transform(QByteArrayView(data).sliced(0, 1));
    pieces += chunked.transform(QByteArrayView(data).sliced(1, 15));
    pieces += chunked.transform(QByteArrayView(data).sliced(16, 33));
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(CtrCipher(kKey, iv).transform(whole), data);
}

TEST(CtrCipher, RefusesBadKeyOrIvLengths) {
    EXPECT_THROW(CtrCipher(QByteArray(31, 'k'), QByteArray(16, 'i')), std::invalid_argument);
    EXPECT_THROW(CtrCipher(QByteArray(32, 'k'), QByteArray(15, 'i')), std::invalid_argument);
    // A 16-byte key is accepted too, so the length check must not insist on 32.
    EXPECT_NO_THROW(CtrCipher(QByteArray(16, 'k'), QByteArray(16, 'i')));
}

TEST(Digests, KnownAnswers) {
    EXPECT_EQ(md5({}).toHex(), "d41d8cd98f00b204e9800998ecf8427e");
    Md5Stream stream;
    stream.add("The quick brown fox ");
    stream.add("jumps over the lazy dog");
    EXPECT_EQ(stream.finish().toHex(), "9e107d9d372bb6826bd81d3542a419d6");
    // RFC 2202, test cases 1 and 2.
    EXPECT_EQ(hmacMd5(QByteArray(16, '\x0b'), "Hi There").toHex(),
              "9294727a3638bb1c13f48ef8158bfc9d");
    EXPECT_EQ(hmacMd5("Jefe", "what do ya want for nothing?").toHex(),
              "750c783e6ab0b503eaa86e310a5db738");
}

TEST(RandomBytes, LengthsAndFreshness) {
    EXPECT_TRUE(randomBytes(0).isEmpty());
    EXPECT_EQ(randomBytes(32).size(), 32);
    // Two draws of 128 random bits practically never match, so equality would mean a repeating
    // generator.
    EXPECT_NE(randomBytes(16), randomBytes(16));
}

TEST(ConstantTimeBytesEqual, ComparesLengthThenEveryByte) {
    EXPECT_TRUE(constantTimeBytesEqual({}, {}));
    EXPECT_TRUE(constantTimeBytesEqual("abc", "abc"));
    EXPECT_FALSE(constantTimeBytesEqual("abc", "abd"));
    EXPECT_FALSE(constantTimeBytesEqual("abc", "ab"));
    // The explicit length keeps the zero byte, which a plain C string would lose. One zero byte
    // must still differ from no bytes at all.
    EXPECT_FALSE(constantTimeBytesEqual(QByteArray("\x00", 1), {}));
}

} // namespace TOVIK_UNITY_ID
} // namespace
