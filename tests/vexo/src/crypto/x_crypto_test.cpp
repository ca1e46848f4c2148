/*
 * Checks the encryption of a file range, which may be done by the host or in this process. The
 * fixture writes a known file and keeps the same bytes in memory, so the expected result comes
 * from the cipher alone, without reading the file. Tests pass either no messenger, to stay in
 * process, or the app end of a pair whose host end answers or fails. Notes about a fallback are
 * collected in a list, which should stay empty when nothing went wrong.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/crypto/aes_ctr.h"
#include "vexo/src/crypto/x_crypto.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

const QByteArray kKey(32, '\x5a');
const QByteArray kIv = QByteArray::fromHex("000102030405060708090a0b0c0d0eff");

class XCryptoTest : public ::testing::Test {
protected:
    XCryptoTest() {
        plain.resize(100'000);
        for (qsizetype i = 0; i < plain.size(); ++i) {
            // The step 7 is odd, so the pattern repeats only after 256 bytes, and reading from a
            // slightly wrong place changes the data.
            plain[i] = static_cast<char>(i * 7 + 3);
        }
        // The file is closed, and so flushed, when this object goes at the end of the constructor,
        // before a test reads it.
        QFile file(path());
        file.open(QIODevice::WriteOnly);
        file.write(plain);
    }

    QString path() const { return dir.filePath(QStringLiteral("source.bin")); }

    QByteArray expected(std::int64_t pos, std::int64_t size) const {
        // The position also sets the counter: a range from 65,536 is encrypted as that part of the
        // whole file, not as a stream of its own.
        return encryptChunk(kKey, kIv, static_cast<std::uint64_t>(pos), plain.mid(pos, size));
    }

    // The callback captures the fixture, so the returned object must not outlive it.
    XCrypto crypto(BinaryMessenger* messenger) {
        return XCrypto(messenger, [this](const QString& line) { console << line; });
    }

    QTemporaryDir dir;
    QByteArray plain;
    QStringList console;
    MessengerPair messengers;
};

TEST_F(XCryptoTest, WithoutAHostTheRangesAreEncryptedInProcess) {
    auto local = crypto(nullptr);
    // 65,536 + 34,464 ends exactly at the end of the file. An empty range at that end gives no
    // bytes and is not a short read.
    for (const auto& [pos, size] : {std::pair<std::int64_t, std::int64_t>{0, 100'000},
                                    {20, 1000},
                                    {65'536, 34'464},
                                    {99'999, 1},
                                    {100'000, 0}}) {
        SCOPED_TRACE(pos);
        EXPECT_EQ(runTask(local.aesCtrEncryptRange(kIv, kKey, path(), pos, size)),
                  expected(pos, size));
    }
    // Having no messenger is a normal setup, not a failure, so nothing is noted.
    EXPECT_TRUE(console.isEmpty());
}

TEST_F(XCryptoTest, ARangePastTheEndOfTheFileIsAShortRead) {
    auto local = crypto(nullptr);
    try {
        // Only 10 bytes remain after 99,990, and the call fails as a whole instead of returning
        // them.
        runTask(local.aesCtrEncryptRange(kIv, kKey, path(), 99'990, 20));
        FAIL() << "no error";
    } catch (const ShortReadError& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()),
                  QStringLiteral("short read: 10 of 20 at 99990 (%1)").arg(path()));
    }
    EXPECT_THROW(runTask(local.aesCtrEncryptRange(kIv, kKey, path() + "-missing", 0, 1)),
                 std::runtime_error);
}

TEST_F(XCryptoTest, TheNativeAnswerIsUsedWhenThereIsOne) {
    Value received;
    MethodChannel(messengers.host(), QStringLiteral("vexo/crypto"))
        .setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
            received = call.arguments;
            result.success(Value(QByteArray("native")));
        });
    auto bound = crypto(&messengers.app());
    // The answer has 6 bytes where 32 were asked for, so it cannot come from the fallback, and it
    // is passed on as it is.
    EXPECT_EQ(runTask(bound.aesCtrEncryptRange(kIv, kKey, path(), 16, 32)), "native");
    EXPECT_EQ(received, Value(ValueMap{{QStringLiteral("path"), Value(path())},
                                       {QStringLiteral("pos"), Value(16)},
                                       {QStringLiteral("size"), Value(32)},
                                       {QStringLiteral("key"), Value(kKey)},
                                       {QStringLiteral("iv"), Value(kIv)}}));
    EXPECT_TRUE(console.isEmpty());
}

TEST_F(XCryptoTest, EveryNativeFailureFallsBackToTheSameBytes) {
    struct Case {
        const char* name;
        std::function<void(MethodResult&)> answer; // empty: no handler at all
        // A null answer falls back too, but without a note.
        bool noted;
    };
    const Case cases[] = {
        {"no plug-in", {}, true},
        {"not implemented", [](MethodResult& r) { r.notImplemented(); }, true},
        {"platform error", [](MethodResult& r) { r.error("aes_failed", QString("shortRead")); },
         true},
        {"null answer", [](MethodResult& r) { r.success(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so notes of the case before would spoil the count.
        console.clear();
        MethodChannel host(messengers.host(), QStringLiteral("vexo/crypto"));
        if (c.answer) {
            host.setMethodCallHandler(
                [answer = c.answer](const MethodCall&, MethodResult result) { answer(result); });
        } else {
            host.setMethodCallHandler({});
        }
        auto bound = crypto(&messengers.app());
        EXPECT_EQ(runTask(bound.aesCtrEncryptRange(kIv, kKey, path(), 20, 5000)),
                  expected(20, 5000));
        // Stops here on a wrong count, since front() below needs an entry.
        ASSERT_EQ(console.size(), c.noted ? 1 : 0);
        if (c.noted) {
            EXPECT_TRUE(console.front().contains(QStringLiteral("aesCtrRange")));
            EXPECT_TRUE(console.front().contains(QStringLiteral("fallback")));
        }
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
