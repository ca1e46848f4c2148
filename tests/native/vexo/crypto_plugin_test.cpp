/*
 * Checks the AES-CTR plug-in through its method channel, against vexo::encryptChunk as the
 * reference. The fixture writes a patterned file of a little over 4 MiB and keeps the same bytes
 * in plain, so a range read from disk can be compared with one computed in memory. call() is for
 * requests that must answer bytes and failureOf() for those that must be refused. The last test
 * goes through the XCrypto binding instead of calling the channel directly.
 */
#include "native/vexo/crypto_plugin.h"
#include "tests/support/run_task.h"
#include "vexo/src/crypto/aes_ctr.h"
#include "vexo/src/crypto/x_crypto.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using vexo::Value;
using vexo::ValueMap;

const QByteArray kKey(32, '\x21');
// A 128-bit counter of all ones wraps to zero at its first increment, so data past the first 16
// bytes also tests the carry through the whole counter.
const QByteArray kIv = QByteArray::fromHex("ffffffffffffffffffffffffffffffff");

class CryptoPluginTest : public ::testing::Test {
protected:
    CryptoPluginTest() {
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
        plain.resize(4 * 1024 * 1024 + 1000);
        for (qsizetype i = 0; i < plain.size(); ++i) {
            // The shift makes the pattern differ between stretches of 512 bytes, so a wrong offset
            // shows: byte 1 is 31, while byte 513 is 31 ^ 1 = 30.
            plain[i] = static_cast<char>((i * 31) ^ (i >> 9));
        }
        // The file closes at the end of the constructor, which flushes the bytes before the
        // plug-in opens the path.
        QFile file(path());
        file.open(QIODevice::WriteOnly);
        file.write(plain);
    }

    QString path() const { return dir.filePath(QStringLiteral("file.bin")); }

    // Returns a fresh map, so a test may replace one entry to build a bad request.
    ValueMap rangeArgs(std::int64_t pos, std::int64_t size) const {
        return {{QStringLiteral("path"), Value(path())},
                {QStringLiteral("pos"), Value(pos)},
                {QStringLiteral("size"), Value(size)},
                {QStringLiteral("key"), Value(kKey)},
                {QStringLiteral("iv"), Value(kIv)}};
    }

    QByteArray call(const QString& method, const ValueMap& args) {
        const Value answer = runTask(channel.invoke(method, args));
        const auto* bytes = answer.get<QByteArray>();
        // A fatal assertion cannot be used in a function that returns a value, so a wrong answer
        // is recorded here and empty bytes are returned.
        EXPECT_TRUE(bytes) << "answer is not bytes";
        return bytes ? *bytes : QByteArray();
    }

    // Takes any Value, not only a map, so arguments of the wrong type can be sent too. Just
    // PlatformException is caught; a call that succeeds is recorded as a failure of the test.
    vexo::PlatformError failureOf(const QString& method, const Value& args) {
        try {
            runTask(channel.invoke(method, args));
        } catch (const vexo::PlatformException& error) {
            return error.error();
        }
        ADD_FAILURE() << "no error";
        return {};
    }

    QTemporaryDir dir;
    QByteArray plain;
    vexo::MessengerPair messengers;
    std::shared_ptr<CryptoPlugin> plugin = std::make_shared<CryptoPlugin>();
    vexo::MethodChannel channel{messengers.app(), QStringLiteral("vexo/crypto")};
};

TEST_F(CryptoPluginTest, RangesAreTheStreamBytesAtTheirOffsetsAndJoinIntoTheWhole) {
    const QByteArray whole = vexo::encryptChunk(kKey, kIv, 0, plain);
    // Offset 16 is the start of the second AES block and 20 lies four bytes inside it, where the
    // first four keystream bytes of the block must be skipped.
    for (const std::int64_t pos : {0, 16, 20}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(call(QStringLiteral("aesCtrRange"), rangeArgs(pos, 100)), whole.mid(pos, 100));
    }
    const std::int64_t window = 4 * 1024 * 1024;
    // The second range holds the remaining 1000 bytes. Its keystream has to continue at block
    // 262144 for the two parts to join into the whole.
    EXPECT_EQ(call(QStringLiteral("aesCtrRange"), rangeArgs(0, window)) +
                  call(QStringLiteral("aesCtrRange"), rangeArgs(window, plain.size() - window)),
              whole);
    // A size of zero is a valid request and answers empty bytes, not an error.
    EXPECT_EQ(call(QStringLiteral("aesCtrRange"), rangeArgs(5, 0)), QByteArray());
}

// CTR mode XORs the data with a keystream, so the same call both encrypts and decrypts.
TEST_F(CryptoPluginTest, BytesTransformTwiceComeBack) {
    const QByteArray data = plain.left(100);
    auto args = [&](const QByteArray& bytes) {
        return ValueMap{{QStringLiteral("pos"), Value(0)},
                        {QStringLiteral("key"), Value(kKey)},
                        {QStringLiteral("iv"), Value(kIv)},
                        {QStringLiteral("data"), Value(bytes)}};
    };
    const QByteArray once = call(QStringLiteral("aesCtrBytes"), args(data));
    EXPECT_EQ(once, vexo::encryptChunk(kKey, kIv, 0, data));
    EXPECT_EQ(call(QStringLiteral("aesCtrBytes"), args(once)), data);
    EXPECT_EQ(call(QStringLiteral("aesCtrBytes"), args({})), QByteArray());
}

TEST_F(CryptoPluginTest, RefusalsNameWhatIsWrong) {
    const ValueMap noIv{{QStringLiteral("path"), Value(path())},
                        {QStringLiteral("pos"), Value(0)},
                        {QStringLiteral("size"), Value(1)},
                        {QStringLiteral("key"), Value(kKey)}};
    ValueMap shortKey = rangeArgs(0, 1);
    shortKey.insert(QStringLiteral("key"), Value(QByteArray(16, 'k')));
    ValueMap missingFile = rangeArgs(0, 1);
    missingFile.insert(QStringLiteral("path"), Value(path() + QStringLiteral(".gone")));
    const ValueMap bytesWithoutData{{QStringLiteral("pos"), Value(0)},
                                    {QStringLiteral("key"), Value(kKey)},
                                    {QStringLiteral("iv"), Value(kIv)}};
    struct Case {
        const char* name;
        QString method;
        Value args;
        vexo::PlatformError expected;
    };
    // The "past the end" case asks for 11 bytes where 10 are left. A missing file gives the same
    // "shortRead", so callers cannot tell the two apart by the error.
    const Case cases[] = {
        {"no iv", "aesCtrRange", noIv, {"bad_args", QString("path/pos/size/key/iv required")}},
        {"not a map",
         "aesCtrRange",
         Value(3),
         {"bad_args", QString("path/pos/size/key/iv required")}},
        {"short key",
         "aesCtrRange",
         shortKey,
         {"bad_args", QString("key must be 32 bytes, iv 16")}},
        {"past the end",
         "aesCtrRange",
         rangeArgs(plain.size() - 10, 11),
         {"aes_failed", QString("shortRead")}},
        {"missing file", "aesCtrRange", missingFile, {"aes_failed", QString("shortRead")}},
        {"no data",
         "aesCtrBytes",
         bytesWithoutData,
         {"bad_args", QString("data/pos/key/iv required")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf(c.method, c.args), c.expected);
    }
    // A method the plug-in does not implement is reported by another exception type, which
    // failureOf() would let through.
    EXPECT_THROW(runTask(channel.invoke(QStringLiteral("aesCtrFile"), rangeArgs(0, 1))),
                 vexo::MissingPluginException);
}

TEST_F(CryptoPluginTest, TheBindingGetsThePluginsAnswerWithoutFallingBack) {
    QStringList console;
    // The result alone would not show who computed it, so the lines the binding prints are
    // collected and must stay empty.
    vexo::XCrypto crypto(&messengers.app(), [&](const QString& line) { console << line; });
    // The binding takes the iv before the key, the reverse of encryptChunk. Both are byte arrays,
    // so swapping them would still compile.
    EXPECT_EQ(runTask(crypto.aesCtrEncryptRange(kIv, kKey, path(), 20, 4096)),
              vexo::encryptChunk(kKey, kIv, 20, plain.mid(20, 4096)));
    EXPECT_TRUE(console.isEmpty()) << console.join('\n').toStdString();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
