/*
 * Checks the capture plugin over its channel against a fake sound server. The client sends calls
 * and records answers, frames and states with a running order number, while the test plays the
 * server: it opens a requested stream, feeds it sound or makes it fail. The tests follow a capture
 * from start through frames to a stop, an interruption or a refusal. After a failed start or an
 * interruption, the plugin must be ready to start again.
 */
#include "native/vexo/audio/audio_capture_plugin.h"
#include "tests/native/vexo/audio/audio_channel_client.h"
#include "tests/native/vexo/audio/fake_sound_server.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using audio::SampleFormat;
using audio::SampleSpec;
using vexo::Value;
using vexo::ValueMap;

// The program's permissions on the fake server, unless the test refuses one.
class SetPermissions final : public AudioPermissions {
public:
    // Wraps the permissions derived from the fake server, so a change to the server's state still
    // has an effect when neither flag is set.
    explicit SetPermissions(std::shared_ptr<audio::SoundServer> server)
        : _real(makeServerAudioPermissions(std::move(server))) {}
    // A refusal flag wins without asking the wrapped object. A cleared flag grants nothing by
    // itself.
    bool microphone() override { return !refuseMicrophone && _real->microphone(); }
    bool systemSound() override { return !refuseSystemSound && _real->systemSound(); }
    bool refuseMicrophone = false;
    bool refuseSystemSound = false;

private:
    std::shared_ptr<AudioPermissions> _real;
};

// 44.1 kHz stereo differs from the 16 kHz output in both rate and channels, so every capture
// opened with it goes through conversion.
const SampleSpec kStereo441{SampleFormat::S16, 44100, 2};

// The members depend on their order of declaration: the permissions and the plugin are built from
// the server, and the client from the messengers.
class AudioCaptureChannel : public ::testing::Test {
protected:
    // The plugin is registered before the client listens, so that the subscription finds a handler
    // on the host side.
    AudioCaptureChannel() {
        server->state = test::FakeSoundServer::usual();
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
        client.listen();
    }

    std::shared_ptr<test::FakeSoundServer> server = std::make_shared<test::FakeSoundServer>();
    std::shared_ptr<SetPermissions> permissions = std::make_shared<SetPermissions>(server);
    std::shared_ptr<AudioCapturePlugin> plugin =
        std::make_shared<AudioCapturePlugin>(server, permissions);
    vexo::MessengerPair messengers;
    test::AudioChannelClient client{messengers.app(), QStringLiteral("vexo/audio_capture")};

    // A capture from the default input, opened and answered.
    std::shared_ptr<test::FakeSoundServer::Capture> running(const Value& arguments = {}) {
        // Start is answered only after the server has opened the stream. The answer is therefore
        // checked to be missing first, and expected only after open().
        auto reply = client.send(QStringLiteral("start"), arguments);
        test::AudioChannelClient::settle();
        EXPECT_FALSE(reply->answered) << "answered before the stream opened";
        EXPECT_FALSE(server->captures.empty());
        // Assertions that leave a function need a void return type, so this returns null and the
        // callers assert on the pointer.
        if (server->captures.empty()) {
            return nullptr;
        }
        // Takes the newest capture, because the list also keeps the closed ones of earlier starts.
        auto capture = server->captures.back();
        capture->open(kStereo441);
        test::AudioChannelClient::settle();
        EXPECT_TRUE(reply->answered && reply->value && reply->value->isNull());
        return capture;
    }

    static ValueMap source(const char* id) { return {{QStringLiteral("sourceId"), id}}; }
};

TEST_F(AudioCaptureChannel, ListsTheServersMicrophonesThenPlayback) {
    const auto listed = client.call(QStringLiteral("sources"));
    ASSERT_TRUE(listed.value);
    EXPECT_EQ(*listed.value,
              Value(vexo::ValueList{ValueMap{{QStringLiteral("id"), "mic.usb"},
                                             {QStringLiteral("label"), "USB microphone"},
                                             {QStringLiteral("kind"), "microphone"}},
                                    ValueMap{{QStringLiteral("id"), "playback"},
                                             {QStringLiteral("label"), "Device playback"},
                                             {QStringLiteral("kind"), "playback"}}}));

    // With an empty snapshot the playback entry goes too, and the answer is an empty list, not an
    // error.
    server->state = audio::ServerSnapshot{};
    EXPECT_EQ(*client.call(QStringLiteral("sources")).value, Value(vexo::ValueList{}));
}

TEST_F(AudioCaptureChannel, StartWithoutArgumentsRecordsTheDefaultInputWithEchoCancelling) {
    auto reply = client.send(QStringLiteral("start"));
    test::AudioChannelClient::settle();
    ASSERT_EQ(server->captures.size(), 1U);
    // An empty source name in the request stands for the server's default input.
    EXPECT_EQ(server->captures[0]->request.source, QString());
    EXPECT_TRUE(server->captures[0]->request.echoCancel);
    // The default input needs no listing.
    const int asked = server->snapshots;

    server->captures[0]->open(kStereo441);
    test::AudioChannelClient::settle();
    ASSERT_TRUE(reply->answered);
    EXPECT_TRUE(reply->value && reply->value->isNull());
    EXPECT_EQ(client.states(), std::vector<QString>{"running"});
    // The order numbers show that the caller gets its answer before the running state is
    // announced.
    EXPECT_LT(reply->order, client.ofType(QStringLiteral("state"))[0].order);
    EXPECT_EQ(server->snapshots, asked);
}

TEST_F(AudioCaptureChannel, ReadsItsArgumentsByKind) {
    // A value of the wrong type counts as absent and leaves the default in place: a
    // voiceProcessing of 0 keeps echo cancelling on, where false turns it off.
    struct Case {
        const char* name;
        Value arguments;
        QString source;
        bool echoCancel;
    };
    const std::vector<Case> cases = {
        {"voice processing off", ValueMap{{QStringLiteral("voiceProcessing"), false}}, {}, false},
        {"a number is not a flag", ValueMap{{QStringLiteral("voiceProcessing"), 0}}, {}, true},
        {"a chosen microphone", source("mic.usb"), QStringLiteral("mic.usb"), true},
        {"an id that is no string", ValueMap{{QStringLiteral("sourceId"), 5}}, {}, true},
        {"no map", Value(vexo::ValueList{Value("mic.usb")}), {}, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto capture = running(test.arguments);
        ASSERT_TRUE(capture);
        EXPECT_EQ(capture->request.source, test.source);
        EXPECT_EQ(capture->request.echoCancel, test.echoCancel);
        // Without this stop the next round's start would be answered but would open no new stream.
        client.call(QStringLiteral("stop"));
    }
}

TEST_F(AudioCaptureChannel, SendsExactFramesWhileRunningAndNoneAfterAStop) {
    auto capture = running();
    ASSERT_TRUE(capture);
    // 100 ms in buffers of 1000 frames: 5 frames of 20 ms, less what the resampler holds.
    for (std::size_t first = 0; first < 4410; first += 1000) {
        // 4410 frames at 44.1 kHz are 100 ms, sent as four buffers of 1000 and one of 410. The
        // offset is passed along so that each buffer continues where the last one ended.
        capture->feed(test::synthetic(kStereo441, std::min<std::size_t>(1000, 4410 - first), 440,
                                      0.5, first));
    }
    test::AudioChannelClient::settle();
    const auto frames = client.ofType(QStringLiteral("frame"));
    // At 16 kHz, 100 ms are 1600 samples, or five frames of 320. The last one may be missing while
    // the resampler still holds some samples.
    EXPECT_GE(frames.size(), 4U);
    EXPECT_LE(frames.size(), 5U);
    for (const auto& frame : frames) {
        const auto pcm = vexo::bytesArg(frame.map, QStringLiteral("pcm"));
        ASSERT_TRUE(pcm);
        // 20 ms at 16 kHz are 320 samples, and at two bytes each that makes 640 bytes for one
        // channel.
        EXPECT_EQ(pcm->size(), 640);
    }

    // Sound captured while the stop is on its way, and sent after it, does not go out.
    const auto stopped = client.send(QStringLiteral("stop"));
    // Nothing has been settled since the stop was sent, so the stream is still open when this
    // sound arrives.
    capture->feed(test::synthetic(kStereo441, 4410, 440));
    test::AudioChannelClient::settle();
    EXPECT_TRUE(stopped->value && stopped->value->isNull());
    EXPECT_EQ(client.ofType(QStringLiteral("frame")).size(), frames.size());
    EXPECT_TRUE(capture->closed);
    EXPECT_EQ(client.states(), (std::vector<QString>{"running", "idle"}));
}

TEST_F(AudioCaptureChannel, SendsNoFramesWhileNobodyListens) {
    auto capture = running();
    ASSERT_TRUE(capture);
    // Only the listener goes away; the capture itself keeps running and still receives sound.
    client.subscription.cancel();
    capture->feed(test::synthetic(kStereo441, 4410, 440));
    test::AudioChannelClient::settle();
    client.listen();
    capture->feed(test::synthetic(kStereo441, 4410, 440));
    test::AudioChannelClient::settle();
    // Only the second 100 ms, and nothing replayed on listening again.
    EXPECT_GE(client.ofType(QStringLiteral("frame")).size(), 4U);
    // Replaying the first 100 ms would add about five more frames and break this limit.
    EXPECT_LE(client.ofType(QStringLiteral("frame")).size(), 6U);
    // Listening again does not repeat the running state, which was received before the cancel.
    EXPECT_EQ(client.states(), std::vector<QString>{"running"});
}

TEST_F(AudioCaptureChannel, OneCaptureAtMost) {
    // A second start while the first still opens answers null at once and opens nothing.
    auto first = client.send(QStringLiteral("start"));
    // Asks for a different source on purpose: the request is answered but does not change or
    // replace the stream that is opening.
    const auto during = client.call(QStringLiteral("start"), source("playback"));
    EXPECT_TRUE(during.value && during.value->isNull());
    EXPECT_FALSE(first->answered);
    ASSERT_EQ(server->captures.size(), 1U);

    server->captures[0]->open(kStereo441);
    test::AudioChannelClient::settle();
    EXPECT_TRUE(first->answered);
    // The same holds once the stream is open: the running capture is neither closed nor switched
    // to playback.
    const auto again = client.call(QStringLiteral("start"), source("playback"));
    EXPECT_TRUE(again.value && again.value->isNull());
    EXPECT_EQ(server->captures.size(), 1U);
    EXPECT_FALSE(server->captures[0]->closed);
    EXPECT_EQ(client.states(), std::vector<QString>{"running"});
}

TEST_F(AudioCaptureChannel, StopWhileIdleAnswersNullThenIdle) {
    const auto reply = client.call(QStringLiteral("stop"));
    EXPECT_TRUE(reply.value && reply.value->isNull());
    // The idle state is sent even though nothing was running, so a client that stops always sees a
    // state after the answer.
    EXPECT_EQ(client.states(), std::vector<QString>{"idle"});
    EXPECT_LT(reply.order, client.received.back().order);
}

TEST_F(AudioCaptureChannel, AnswersStartErrors) {
    // An empty "then" means that the start must fail before any stream is requested. Otherwise it
    // acts on the one stream that was requested.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        Value arguments;
        // What the opened stream then does, when one opens.
        std::function<void(test::FakeSoundServer::Capture&)> then;
        const char* code;
        const char* message;
        // The states sent meanwhile.
        std::vector<QString> states = {};
    };
    // The first five cases are refused without a stream. In the others, a failure flagged with
    // true becomes no_input_device with the source's id, while an unflagged one becomes
    // start_failed with the server's own text.
    const std::vector<Case> cases = {
        {"the empty id", [] {}, source(""), {}, "unknown_source", ""},
        {"playback with no monitor",
         [this] { server->state.defaultSinkMonitor.clear(); },
         source("playback"),
         {},
         "unknown_source",
         "playback"},
        {"a microphone refused",
         [this] { permissions->refuseMicrophone = true; },
         Value(),
         {},
         "permission_denied",
         "microphone"},
        {"no microphone, only the monitor the server would fall back to",
         [this] { server->state.sources.erase(server->state.sources.begin()); },
         Value(),
         {},
         "permission_denied",
         "microphone"},
        {"the system's sound refused",
         [this] { permissions->refuseSystemSound = true; },
         source("playback"),
         {},
         "permission_denied",
         "screen recording"},
        {"the chosen microphone went", [] {}, source("mic.usb"),
         [](auto& capture) { capture.fail("No such entity", true); }, "no_input_device", "mic.usb"},
        {"the server refuses the stream", [] {}, Value(),
         [](auto& capture) { capture.fail("Access denied"); }, "start_failed", "Access denied"},
        {"a format that cannot be converted", [] {}, Value(),
         [](auto& capture) {
             // The server reports success here, but a rate of 0 Hz gives no ratio to convert by,
             // so the start fails after the stream has opened.
             capture.open({SampleFormat::S16, 0, 2});
         },
         "start_failed", "cannot convert 0 Hz, 2 ch, s16 to 16 kHz Int16"},
        {"a stop while the stream opens",
         [] {},
         Value(),
         [this](auto& capture) {
             // Two calls are open at once: the stop is answered with null, and the start it
             // interrupts is answered with the cancelled error.
             const auto stopped = client.call(QStringLiteral("stop"));
             EXPECT_TRUE(stopped.value && stopped.value->isNull());
             EXPECT_TRUE(capture.closed) << "the stream is dropped at the stop";
             // An answer of the server that crossed the stop starts nothing.
             capture.callbacks.opened(kStereo441);
         },
         "cancelled",
         "capture stopped while starting",
         {"idle"}},
    };
    // All cases share one fixture, so the server's state, the refusals, the captures and the
    // received events are reset before each one arranges its own fault.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        server->state = test::FakeSoundServer::usual();
        permissions->refuseMicrophone = permissions->refuseSystemSound = false;
        server->captures.clear();
        client.received.clear();
        test.arrange();
        auto reply = client.send(QStringLiteral("start"), test.arguments);
        test::AudioChannelClient::settle();
        if (test.then) {
            ASSERT_EQ(server->captures.size(), 1U);
            test.then(*server->captures[0]);
            test::AudioChannelClient::settle();
            // A start that fails after requesting a stream must not leave that stream open.
            EXPECT_TRUE(server->captures[0]->closed);
        } else {
            EXPECT_TRUE(server->captures.empty());
        }
        ASSERT_TRUE(reply->error);
        EXPECT_EQ(reply->error->code, QString::fromUtf8(test.code));
        EXPECT_EQ(reply->error->message, QString::fromUtf8(test.message));
        // A failed start sends no state. Only the case with a stop expects one, the idle that
        // belongs to the stop.
        EXPECT_EQ(client.states(), test.states);
        // The plug-in is idle again: a start opens a stream.
        server->state = test::FakeSoundServer::usual();
        permissions->refuseMicrophone = permissions->refuseSystemSound = false;
        ASSERT_TRUE(running());
        // Leaves the plugin idle for the next case, whose start would otherwise open nothing.
        client.call(QStringLiteral("stop"));
    }
}

TEST_F(AudioCaptureChannel, AnEndedStreamInterruptsWithItsReasonAndLeavesItIdle) {
    // The tap records the default output's monitor; its stream ending is "playbackStopped".
    auto tap = running(source("playback"));
    ASSERT_TRUE(tap);
    // The channel's id "playback" is translated into the name of the default output's monitor.
    // Echo cancelling is off here although the arguments do not say so.
    EXPECT_EQ(tap->request.source, QStringLiteral("out.monitor"));
    EXPECT_FALSE(tap->request.echoCancel);
    // The same failure before opening would be an error answer to start. After it the start is
    // already answered, so the client learns of the failure through a state.
    tap->fail("Stream killed");
    test::AudioChannelClient::settle();
    EXPECT_EQ(client.states(), (std::vector<QString>{"running", "interrupted/playbackStopped"}));
    EXPECT_TRUE(tap->closed);

    // A microphone that goes away: "configurationChange".
    auto microphone = running(source("mic.usb"));
    ASSERT_TRUE(microphone);
    // No stop was sent in between, so the second stream shows that the interruption itself freed
    // the plugin.
    EXPECT_EQ(server->captures.size(), 2U);
    microphone->fail("Connection terminated");
    test::AudioChannelClient::settle();
    EXPECT_EQ(client.states().back(), QStringLiteral("interrupted/configurationChange"));

    const auto stopped = client.call(QStringLiteral("stop"));
    EXPECT_TRUE(stopped.value && stopped.value->isNull());
    // A stop after an interruption is still answered and still announces idle, although no stream
    // is left to close.
    EXPECT_EQ(client.states().back(), QStringLiteral("idle"));
}

TEST_F(AudioCaptureChannel, AnswersUnknownMethodsAsNotImplemented) {
    // Method names are case sensitive, so "Start" is not taken for "start".
    EXPECT_TRUE(client.call(QStringLiteral("Start")).notImplemented);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
