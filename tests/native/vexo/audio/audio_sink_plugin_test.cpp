/*
 * Drives the audio sink plug-in through its message channel, as an app would, with a fake sound
 * server behind it. A call travels from the client over the messenger pair to the plug-in, which
 * opens a stream on the fake and writes float samples to it. The test then sends read positions
 * and failures by hand through that stream, and the plug-in turns them into events for the client.
 * After such a report a test calls settle() before it looks at the events. Replies and events
 * carry a common order, so tests can also check which came first.
 */
#include "native/vexo/audio/audio_sink_plugin.h"
#include "tests/native/vexo/audio/audio_channel_client.h"
#include "tests/native/vexo/audio/fake_sound_server.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using vexo::Value;
using vexo::ValueMap;

// `count` samples of 16-bit little-endian PCM, all `value`.
QByteArray block(std::size_t count, std::int16_t value = 1000) {
    QByteArray bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // The low byte goes first: 1000 is 0x03e8, so it becomes e8 03. Negative values keep their
        // bit pattern: -32768 becomes 00 80.
        bytes.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    return bytes;
}

class AudioSinkChannel : public ::testing::Test {
protected:
    // The plug-in is registered before the client listens, so each test starts with one event, the
    // "idle" state, already received.
    AudioSinkChannel() {
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
        client.listen();
    }

    // Success is an explicit null: a missing answer fails the first check, an error or another
    // value the second.
    void expectNull(const test::AudioChannelClient::Reply& reply) {
        EXPECT_TRUE(reply.answered);
        EXPECT_TRUE(reply.value && reply.value->isNull());
    }

    // Members are built in this order: the plug-in takes the server and the client takes one end
    // of the messengers, so both must come before their users.
    std::shared_ptr<test::FakeSoundServer> server = std::make_shared<test::FakeSoundServer>();
    std::shared_ptr<AudioSinkPlugin> plugin = std::make_shared<AudioSinkPlugin>(server);
    vexo::MessengerPair messengers;
    test::AudioChannelClient client{messengers.app(), QStringLiteral("vexo/audio_sink")};
};

TEST_F(AudioSinkChannel, AListenerFirstHearsTheCurrentState) {
    ASSERT_EQ(client.received.size(), 1U);
    EXPECT_EQ(client.received[0].map,
              (ValueMap{{QStringLiteral("type"), "state"}, {QStringLiteral("state"), "idle"}}));
    client.call(QStringLiteral("enqueue"), block(160));
    // Listening again reports the current state once more, which accounts for the second
    // "playing"; the block itself caused only the first.
    client.listen();
    EXPECT_EQ(client.states(), (std::vector<QString>{"idle", "playing", "playing"}));
}

TEST_F(AudioSinkChannel, ThreeBlocksPlayThenDrainOnce) {
    const auto first = client.call(QStringLiteral("enqueue"), block(1600));
    expectNull(first);
    expectNull(client.call(QStringLiteral("enqueue"), block(1600)));
    expectNull(client.call(QStringLiteral("enqueue"), block(800)));
    // The three blocks share one stream, which holds 1600 + 1600 + 800 = 4000 samples.
    ASSERT_EQ(server->playbacks.size(), 1U);
    auto& playback = *server->playbacks[0];
    EXPECT_EQ(playback.written.size(), 4000U);
    EXPECT_EQ(client.states(), (std::vector<QString>{"idle", "playing"}));
    // The last event so far is "playing", and the reply to the block that caused it must come
    // before it.
    EXPECT_LT(first.order, client.received.back().order);

    // The read position passes the first two blocks, then the end of the third.
    playback.played(1000);
    // Positions count from the start of the stream: 3200 is the end of the second block, so 800
    // samples are still to play and nothing has drained.
    playback.played(3200);
    test::AudioChannelClient::settle();
    EXPECT_TRUE(client.ofType(QStringLiteral("drained")).empty());
    playback.played(4000);
    test::AudioChannelClient::settle();
    // The four events are idle, playing, drained, idle: "drained" comes before the change back to
    // idle.
    ASSERT_EQ(client.received.size(), 4U);
    EXPECT_EQ(client.received[2].map, (ValueMap{{QStringLiteral("type"), "drained"}}));
    EXPECT_EQ(client.states(), (std::vector<QString>{"idle", "playing", "idle"}));

    // The stream stays open: the next block plays on it.
    client.call(QStringLiteral("enqueue"), block(160));
    EXPECT_EQ(server->playbacks.size(), 1U);
    EXPECT_FALSE(playback.closed);
    // The count goes on across a drain, so the new block ends at 4000 + 160 = 4160.
    playback.played(4160);
    test::AudioChannelClient::settle();
    EXPECT_EQ(client.ofType(QStringLiteral("drained")).size(), 2U);
}

TEST_F(AudioSinkChannel, ADrainedStreamRestsUntilTheNextBlock) {
    client.call(QStringLiteral("enqueue"), block(1600));
    auto playback = server->playbacks.at(0);
    playback->played(800);
    test::AudioChannelClient::settle();
    EXPECT_FALSE(playback->resting) << "half of the block is still to play";
    playback->played(1600);
    test::AudioChannelClient::settle();
    EXPECT_TRUE(playback->resting) << "nothing is left to play";
    EXPECT_FALSE(playback->closed);

    client.call(QStringLiteral("enqueue"), block(160));
    // The fake clears this flag on a write, so the new block alone wakes the stream.
    EXPECT_FALSE(playback->resting);
    EXPECT_EQ(server->playbacks.size(), 1U);
    // 1600 samples from before the rest plus 160 new ones.
    playback->played(1760);
    test::AudioChannelClient::settle();
    EXPECT_TRUE(playback->resting);
    EXPECT_EQ(client.states(),
              (std::vector<QString>{"idle", "playing", "idle", "playing", "idle"}));
}

TEST_F(AudioSinkChannel, AFlushDropsTheQueueWithoutDrained) {
    client.call(QStringLiteral("enqueue"), block(1600));
    client.call(QStringLiteral("enqueue"), block(1600));
    auto playback = server->playbacks.at(0);
    const auto flushed = client.call(QStringLiteral("flush"));
    expectNull(flushed);
    // Closed means that the plug-in has destroyed its stream. The fake's played() would now do
    // nothing, so the late report below calls the stored callback directly.
    EXPECT_TRUE(playback->closed);
    EXPECT_EQ(client.states(), (std::vector<QString>{"idle", "playing", "idle"}));
    // The reply to the flush comes before the "idle" event that it causes.
    EXPECT_LT(flushed.order, client.received.back().order);
    // A report of the old stream that was already on its way changes nothing.
    playback->callbacks.played(3200);
    test::AudioChannelClient::settle();
    EXPECT_TRUE(client.ofType(QStringLiteral("drained")).empty());

    // A flush on an idle sink still says "idle".
    expectNull(client.call(QStringLiteral("flush")));
    // The four are idle, playing, idle from the first flush, and idle again from this one.
    EXPECT_EQ(client.states().size(), 4U);
    EXPECT_EQ(client.states().back(), QStringLiteral("idle"));
}

TEST_F(AudioSinkChannel, TakesTheBytesOfAnyTypedData) {
    // An empty `plays` means that the call succeeds but opens no stream and sends no state.
    struct Case {
        const char* name;
        Value arguments;
        std::vector<float> plays;
    };
    // Two bytes make a sample, and an odd byte at the end is dropped: 00 80 55 plays only 0x8000.
    // Samples are divided by 32768, so -32768 gives exactly -1.0 and 32767 stays just below 1. The
    // 64-bit float is 8 bytes, hence four samples.
    const std::vector<Case> cases = {
        {"1 byte plays nothing", QByteArray(1, char(0x7f)), {}},
        {"3 bytes play one sample", QByteArray("\x00\x80\x55", 3), {-1.0f}},
        {"the extremes",
         block(1, 32767) + block(1, -32768) + block(1, 0),
         {32767 / 32768.0f, -1.0f, 0.0f}},
        // Little-endian 0x7fff8000: the samples 0x8000 and 0x7fff.
        {"32-bit integers", vexo::Int32List{0x7fff8000}, {-1.0f, 32767 / 32768.0f}},
        {"64-bit floats, by their bytes", vexo::Float64List{0.0}, {0, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The flush closes the stream of the case before, so this case has to open its own, which
        // is then at index 0 of the cleared list. States are counted after the flush, because the
        // flush adds an "idle" of its own.
        client.call(QStringLiteral("flush"));
        server->playbacks.clear();
        const auto states = client.states().size();
        expectNull(client.call(QStringLiteral("enqueue"), test.arguments));
        if (test.plays.empty()) {
            EXPECT_TRUE(server->playbacks.empty());
            EXPECT_EQ(client.states().size(), states);
        } else {
            ASSERT_EQ(server->playbacks.size(), 1U);
            EXPECT_EQ(server->playbacks[0]->written, test.plays);
        }
    }
}

TEST_F(AudioSinkChannel, RefusesArgumentsThatAreNoPcm) {
    // Bytes inside a map are refused too: the PCM must be the argument itself.
    for (const Value& arguments :
         {Value(ValueMap{{QStringLiteral("pcm"), QByteArray(4, 0)}}), Value("pcm"), Value()}) {
        SCOPED_TRACE(vexo::describe(arguments).toStdString());
        const auto reply = client.call(QStringLiteral("enqueue"), arguments);
        ASSERT_TRUE(reply.error);
        EXPECT_EQ(reply.error->code, QStringLiteral("start_failed"));
        EXPECT_EQ(reply.error->message, QStringLiteral("expected PCM bytes"));
    }
    EXPECT_TRUE(server->playbacks.empty());
    // An unknown method is answered as not implemented, which differs from an error reply.
    EXPECT_TRUE(client.call(QStringLiteral("pause")).notImplemented);
}

TEST_F(AudioSinkChannel, AServerThatCannotPlayAnswersItsReasonAndIsAskedAgain) {
    server->playError = QStringLiteral("Connection refused");
    const auto refused = client.call(QStringLiteral("enqueue"), block(160));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, QStringLiteral("start_failed"));
    EXPECT_EQ(refused.error->message, QStringLiteral("Connection refused"));
    // A refused start sends no state event, so the client never hears "playing" for it.
    EXPECT_EQ(client.states(), std::vector<QString>{"idle"});

    server->playError.clear();
    expectNull(client.call(QStringLiteral("enqueue"), block(160)));
    // There is one stream, not two, because the fake records nothing for a refused call.
    EXPECT_EQ(server->playbacks.size(), 1U);
    EXPECT_EQ(client.states(), (std::vector<QString>{"idle", "playing"}));
}

TEST_F(AudioSinkChannel, AStreamThatEndsUnderItInterrupts) {
    client.call(QStringLiteral("enqueue"), block(160));
    auto playback = server->playbacks.at(0);
    // The whole block has played, so the sink is idle but its stream is still open when the
    // failure arrives.
    playback->played(160);
    test::AudioChannelClient::settle();
    // Also after a drain, while the stream is open.
    playback->fail("Connection terminated");
    test::AudioChannelClient::settle();
    EXPECT_EQ(client.states(), (std::vector<QString>{"idle", "playing", "idle", "interrupted"}));
    EXPECT_TRUE(playback->closed);

    // The next block opens a new stream.
    client.call(QStringLiteral("enqueue"), block(160));
    ASSERT_EQ(server->playbacks.size(), 2U);
    EXPECT_EQ(client.states().back(), QStringLiteral("playing"));
    // The new stream counts from zero again: its block ends at 160, not at 320.
    server->playbacks[1]->played(160);
    test::AudioChannelClient::settle();
    EXPECT_EQ(client.states().back(), QStringLiteral("idle"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
