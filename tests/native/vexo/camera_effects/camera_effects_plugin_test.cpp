/*
 * Exercises the camera effects channel from a client's method call down to a camera bridge and
 * back up as replies and status events. A call crosses the messenger pair to the plug-in, which
 * passes it to the service; the service reaches the fake bridge through an adapter once install
 * has been called. The bridge pushes frames from its own thread, so tests settle the main queue
 * before they read replies or events. Bridge settings must be made before setEffect, since attach
 * reads them.
 */
#include "native/vexo/camera_effects/camera_effects_plugin.h"
#include "native/vexo/camera_effects/main_queue_effects.h"
#include "native/vexo_core/camera_effects/frame_processors.h"
#include "tests/native/vexo/audio/audio_channel_client.h"
#include "vexo/src/channels/binary_messenger.h"

#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {
namespace TOVIK_UNITY_ID {

using vexo::ValueMap;

// Lends "camera/1"; once attached, a thread of its own pushes `frames` frames through the
// handler, as a camera would.
class ThreadedBridge final : public CameraEffectsBridge {
public:
    struct Attachment final : CameraEffectsAttachment {
        std::string trackName() const override { return "camera/1"; }
    };

    // Destroying a std::thread that is still joinable ends the process, so the pusher is joined
    // first.
    ~ThreadedBridge() override { join(); }

    // Fails in two different ways on request: with an ordinary exception, or with the failure
    // value the service knows for a missing track. The first is tested first, so while
    // throwsOwnError is set even "camera/1" fails. On success the frames may start arriving before
    // the caller holds the returned attachment.
    std::shared_ptr<CameraEffectsAttachment> attach(const std::string& trackId,
                                                    effects::CameraFrameHandler process) override {
        if (throwsOwnError) {
            throw std::runtime_error("device lost");
        }
        if (trackId != "camera/1") {
            throw effects::CameraTrackAttachFailure::unknownTrack;
        }
        // Assigning to a joinable std::thread would end the process, so the pusher of an earlier
        // attach is waited for.
        join();
        // The handler and the count are copied into the thread, which outlives this call; later
        // changes to frames do not affect a running pusher.
        _pusher = std::thread([process, count = frames] {
            for (int i = 0; i < count; ++i) {
                effects::CameraFrame frame;
                // Frames are 33 ms apart in nanoseconds: the default three carry 0, 33,000,000 and
                // 66,000,000.
                frame.timestampNs = i * 33'000'000;
                process(frame);
            }
        });
        return std::make_shared<Attachment>();
    }
    effects::CameraTrackDetachOutcome
    detach(const std::shared_ptr<CameraEffectsAttachment>&) override {
        // Only counts the call. It does not stop the pusher, which runs until its frames are used
        // up or someone joins it.
        ++detached;
        return effects::CameraTrackDetachOutcome::removed;
    }
    void relinquish() override {}

    void join() {
        if (_pusher.joinable()) {
            _pusher.join();
        }
    }

    int frames = 3;
    bool throwsOwnError = false;
    std::atomic<int> detached{0};

private:
    std::thread _pusher;
};

class CameraEffectsChannel : public ::testing::Test {
protected:
    CameraEffectsChannel() {
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }

    // Kept apart from the constructor so that a test can also see the channel without a bridge, or
    // set up the bridge before it is used.
    void install() { service->install(std::make_shared<CameraEffectsBridgeAdapter>(bridge)); }
    static ValueMap statusMap(const char* phase, const char* effect, int generation) {
        return {{"phase", phase}, {"effect", effect}, {"generation", generation}};
    }
    static ValueMap setArguments(const char* track = "camera/1") {
        return {{"trackId", track}, {"effect", "blur"}, {"generation", 7}};
    }
    std::vector<ValueMap> events() const {
        std::vector<ValueMap> maps;
        for (const auto& event : client.received) {
            maps.push_back(event.map);
        }
        return maps;
    }

    std::shared_ptr<effects::CameraEffectsService> service = effects::CameraEffectsService::make(
        std::make_shared<effects::PassthroughEffectProcessors>(),
        std::make_shared<MainQueueScheduler>(), std::make_shared<MainQueueDelivery>(),
        std::make_shared<effects::CameraCompositeLog>(false, 1));
    // Built from the service, so it must be declared after it. The last test resets this pointer
    // to see what happens when the plug-in goes away.
    std::shared_ptr<CameraEffectsPlugin> plugin = std::make_shared<CameraEffectsPlugin>(service);
    std::shared_ptr<ThreadedBridge> bridge = std::make_shared<ThreadedBridge>();
    vexo::MessengerPair messengers;
    test::AudioChannelClient client{messengers.app(), QStringLiteral("vexo/camera_effects")};
};

TEST_F(CameraEffectsChannel, WithoutABridgeNothingAppliesAndAListenerHearsIdleOnce) {
    client.listen();
    const auto available = client.call("available");
    ASSERT_TRUE(available.value);
    EXPECT_EQ(*available.value, vexo::Value(false));
    const auto set = client.call("setEffect", setArguments());
    ASSERT_TRUE(set.error);
    EXPECT_EQ(set.error->code, "integration_unavailable");
    EXPECT_EQ(set.error->message, "no camera bridge installed");
    const auto clear = client.call("clear", ValueMap{{"generation", 8}});
    ASSERT_TRUE(clear.value);
    EXPECT_TRUE(clear.value->isNull());
    // The listener got its one event on listening. Neither the refused setEffect nor the clear
    // with generation 8 adds another, and the status keeps generation 0.
    EXPECT_EQ(events(), std::vector{statusMap("idle", "none", 0)});
}

TEST_F(CameraEffectsChannel, RefusesArgumentsAndUnknownMethods) {
    const auto list = client.call("setEffect", vexo::ValueList{"camera/1", "blur", 1});
    ASSERT_TRUE(list.error);
    EXPECT_EQ(list.error->code, "invalid_response");
    EXPECT_EQ(list.error->message, "arguments: missing");
    ValueMap numberKeyed{{"generation", 1}};
    // One key that is not a string spoils the whole map: the valid generation of 1 beside it is
    // not found either, and the error names it as if it were missing.
    numberKeyed.insert(vexo::Value(1), vexo::Value(2));
    const auto numberKeys = client.call("clear", numberKeyed);
    ASSERT_TRUE(numberKeys.error);
    EXPECT_EQ(numberKeys.error->message, "generation: expected Int");
    EXPECT_TRUE(client.call("dispose").notImplemented);
}

TEST_F(CameraEffectsChannel, FramesFromTheBridgesThreadMakeTheEffectActive) {
    install();
    client.listen();
    EXPECT_EQ(*client.call("available").value, vexo::Value(true));
    // Sent without waiting, because the answer depends on frames from the other thread. The loop
    // below gives it up to 200 rounds with 5 ms of sleep each, about a second, settling the main
    // queue in each round.
    const auto set = client.send("setEffect", setArguments());
    for (int i = 0; i < 200 && !set->answered; ++i) {
        test::AudioChannelClient::settle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After the join all three frames have gone through the handler, and the settle that follows
    // delivers what they left on the main queue.
    bridge->join();
    test::AudioChannelClient::settle();
    ASSERT_TRUE(set->value);
    EXPECT_TRUE(set->value->isNull());
    // Three frames still make a single "active" event: the status is told when it changes, not for
    // each frame.
    EXPECT_EQ(events(), (std::vector{statusMap("idle", "none", 0), statusMap("applying", "blur", 7),
                                     statusMap("active", "blur", 7)}));

    // A second listener starts with the current status; only it hears what follows.
    client.listen();
    EXPECT_EQ(client.received.back().map, statusMap("active", "blur", 7));
    const auto before = client.received.size();
    service->uninstall();
    test::AudioChannelClient::settle();
    // Exactly one more event: had the first listener stayed subscribed, the failure would have
    // arrived twice.
    EXPECT_EQ(client.received.size(), before + 1);
    // The failure keeps the effect and generation it belongs to and adds a code.
    ValueMap failed = statusMap("failed", "blur", 7);
    failed.insert(QStringLiteral("code"), "integration_unavailable");
    EXPECT_EQ(client.received.back().map, failed);
}

TEST_F(CameraEffectsChannel, BridgeErrorsBecomeTheChannelsCodes) {
    install();
    bridge->throwsOwnError = true;
    const auto own = client.call("setEffect", setArguments());
    ASSERT_TRUE(own.error);
    EXPECT_EQ(own.error->code, "initialization_failed");
    // The bridge's own text, "device lost", does not reach the client; it gets a fixed message.
    EXPECT_EQ(own.error->message, "the processor did not start");
    // Has to be cleared first, since attach throws its own error before it looks at the track.
    bridge->throwsOwnError = false;
    const auto unknown = client.call("setEffect", setArguments("camera/5"));
    ASSERT_TRUE(unknown.error);
    EXPECT_EQ(unknown.error->code, "track_not_found");
    EXPECT_EQ(unknown.error->message, "the bridge holds no such track");
}

TEST_F(CameraEffectsChannel, AHandleOfAnotherKindIsAlreadyGoneWithoutAskingTheBridge) {
    struct Foreign final : effects::CameraTrackAttachment {
        std::string trackName() const override { return "x"; }
    };
    CameraEffectsBridgeAdapter adapter(bridge);
    // Foreign derives from the service's attachment type but not from the bridge's, so the adapter
    // cannot hand it on. It answers for itself, and the bridge's count stays at 0.
    EXPECT_EQ(adapter.detach(std::make_shared<Foreign>()),
              effects::CameraTrackDetachOutcome::alreadyGone);
    EXPECT_EQ(bridge->detached.load(), 0);
}

TEST_F(CameraEffectsChannel, ThePluginGoingAnswersTheSetEffectStillWaiting) {
    // Without frames the effect never becomes active, which leaves the setEffect unanswered. Must
    // be set before the attach copies the count.
    bridge->frames = 0;
    install();
    const auto set = client.send("setEffect", setArguments());
    test::AudioChannelClient::settle();
    EXPECT_FALSE(set->answered);
    plugin.reset();
    test::AudioChannelClient::settle();
    ASSERT_TRUE(set->error);
    EXPECT_EQ(set->error->code, "integration_unavailable");
    // Besides answering the call, the plug-in's end also gives the track back to the bridge, once.
    EXPECT_EQ(bridge->detached.load(), 1);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace orvane
