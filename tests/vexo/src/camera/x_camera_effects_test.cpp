/*
 * Drives the camera effects client against a scripted host, with both ends joined by a
 * MessengerPair. A call travels from MethodChannelXCameraEffects through the app messenger to
 * FakeEffectsPlugin, which logs it and replies from its script. Statuses travel the other way,
 * through the sink the plugin keeps while someone listens. A test therefore sets the script before
 * it makes the call, and turns the event loop by hand where there is no task to wait on.
 */
#include "tests/support/run_task.h"
#include "vexo/src/camera/x_camera_effects.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_channel.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <map>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

// Turns the event loop a fixed ten times, because a delivery that queues another one needs more
// than a single pass and a status stream offers no task to await.
void settleEffects() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// The host's camera effects as a script: it records every call, answers each method with the
// value or the failure it was told, and sends the current status to a new listener.
class FakeEffectsPlugin {
public:
    FakeEffectsPlugin() {
        // The handler captures `this`, so the plugin must stay at one address for as long as its
        // messengers can call it.
        MethodChannel(messengers.host(), QStringLiteral("vexo/camera_effects"))
            .setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
                // Logged before the reply is chosen, so refused calls are recorded too.
                calls.emplace_back(call.method, call.arguments);
                // A scripted failure wins over a scripted answer for the same method.
                if (const auto failure = failures.find(call.method); failure != failures.end()) {
                    result.error(failure->second);
                } else if (const auto answer = answers.find(call.method); answer != answers.end()) {
                    result.success(answer->second);
                } else {
                    // A method with no script succeeds without a value, which is enough for
                    // setEffect and clear.
                    result.success();
                }
            });
        EventChannel(messengers.host(), QStringLiteral("vexo/camera_effects/events"))
            .setStreamHandler(
                {[this](const Value&, EventSink given) -> std::optional<PlatformError> {
                     // Kept so that a test can announce further statuses after the listen call has
                     // returned.
                     sink = given;
                     // Sent while the listen call is still being handled, so the current status
                     // comes ahead of whatever a test announces later.
                     given.success(current);
                     return std::nullopt;
                 },
                 [this](const Value&) -> std::optional<PlatformError> {
                     // An empty sink is how a test sees that the cancel has reached the host.
                     sink.reset();
                     return std::nullopt;
                 }});
    }

    MessengerPair messengers;
    // Method name and arguments in order of arrival, so back() is the latest call.
    std::vector<std::pair<QString, Value>> calls;
    std::map<QString, Value> answers;
    std::map<QString, PlatformError> failures;
    std::optional<EventSink> sink;
    Value current = ValueMap{{QStringLiteral("phase"), Value("idle")},
                             {QStringLiteral("effect"), Value("none")},
                             {QStringLiteral("generation"), Value(0)}};
};

class XCameraEffectsTest : public ::testing::Test {
protected:
    // The failure a call ended with, as "code: message".
    static QString failureOf(QCoro::Task<void> task) {
        try {
            // Anything other than an XCameraException passes through and fails the test.
            runTask(std::move(task));
        } catch (const XCameraException& failure) {
            // A missing description becomes "-", so the refusal without a message reads
            // "initialization_failed: -".
            return failure.code() + QStringLiteral(": ") + failure.description().value_or("-");
        }
        return QStringLiteral("no failure");
    }

    FakeEffectsPlugin plugin;
    // Declared after the plugin because it is given the address of the plugin's messenger; it is
    // also destroyed first.
    MethodChannelXCameraEffects effects{&plugin.messengers.app()};
};

TEST_F(XCameraEffectsTest, AvailableReadsTheHostsFlagAndRefusesAnythingElse) {
    plugin.answers[QStringLiteral("available")] = Value(true);
    EXPECT_TRUE(runTask(effects.available()));
    plugin.answers[QStringLiteral("available")] = Value(false);
    EXPECT_FALSE(runTask(effects.available()));
    // A text is not a flag: it must be refused and not read as true.
    plugin.answers[QStringLiteral("available")] = Value("yes");
    EXPECT_THROW(runTask(effects.available()), ChannelFormatError);
}

TEST_F(XCameraEffectsTest, SetEffectAndClearSendTheTrackTheEffectAndTheGeneration) {
    const struct {
        XCameraEffect effect;
        const char* name;
    } cases[] = {{XCameraEffect::blur, "blur"}, {XCameraEffect::dim, "dim"}};
    // Raised before each send, so blur goes out with 41 and dim with 42; a generation left over
    // from the previous call would show.
    std::int64_t generation = 40;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        runTask(effects.setEffect(XCameraEffects::trackName(7), row.effect, ++generation));
        const Value& sent = plugin.calls.back().second;
        EXPECT_EQ(plugin.calls.back().first, QStringLiteral("setEffect"));
        EXPECT_EQ(stringArg(sent, QStringLiteral("trackId")), QStringLiteral("camera/7"));
        EXPECT_EQ(stringArg(sent, QStringLiteral("effect")), QString::fromLatin1(row.name));
        EXPECT_EQ(intArg(sent, QStringLiteral("generation")), generation);
        // Exactly the three entries checked above, so an additional key fails the test.
        EXPECT_EQ(toMap(sent)->size(), 3u);
    }
    // 1LL << 40 is 1099511627776, which needs more than 32 bits; cut to 32 bits it would arrive as
    // 0.
    runTask(effects.clear(1LL << 40));
    EXPECT_EQ(plugin.calls.back().first, QStringLiteral("clear"));
    EXPECT_EQ(plugin.calls.back().second,
              Value(ValueMap{{QStringLiteral("generation"), Value(std::int64_t(1LL << 40))}}));
}

TEST_F(XCameraEffectsTest, TheHostsRefusalsReachTheCallerWithTheirCodeAndMessage) {
    const PlatformError cases[] = {
        {QStringLiteral("integration_unavailable"), QStringLiteral("no camera bridge installed")},
        {QStringLiteral("track_not_found"), QStringLiteral("the bridge holds no such track")},
        {QStringLiteral("track_not_processable"),
         QStringLiteral("no frame reached the processor before the attach deadline")},
        {QStringLiteral("unsupported"),
         QStringLiteral("face detection data is missing (opencv-data)")},
        {QStringLiteral("initialization_failed"), std::nullopt},
    };
    for (const PlatformError& refusal : cases) {
        SCOPED_TRACE(refusal.code.toStdString());
        // Assigning by key replaces the previous refusal, so the same method fails differently in
        // each round.
        plugin.failures[QStringLiteral("setEffect")] = refusal;
        EXPECT_EQ(failureOf(effects.setEffect(QStringLiteral("camera/1"), XCameraEffect::dim, 2)),
                  refusal.code + QStringLiteral(": ") + refusal.message.value_or("-"));
    }
    plugin.failures[QStringLiteral("clear")] = {QStringLiteral("invalid_response"),
                                                QStringLiteral("generation: expected Int")};
    EXPECT_EQ(failureOf(effects.clear(3)),
              QStringLiteral("invalid_response: generation: expected Int"));
}

TEST_F(XCameraEffectsTest, WithoutAHostTheCallsFailAsAMissingPlugin) {
    // Nothing is registered on this pair's host side, so a call finds no handler at all, which
    // must look different from a host that refuses.
    MessengerPair unserved;
    MethodChannelXCameraEffects nobody{&unserved.app()};
    EXPECT_THROW(runTask(nobody.available()), MissingPluginException);
    EXPECT_THROW(runTask(nobody.setEffect(QStringLiteral("camera/1"), XCameraEffect::blur, 1)),
                 MissingPluginException);
}

TEST_F(XCameraEffectsTest, StatusMapsDecodeWithOrWithoutTheirCode) {
    const auto map = [](const char* phase, const char* effect, Value generation,
                        std::optional<QString> code = std::nullopt) {
        ValueMap status{{QStringLiteral("phase"), Value(phase)},
                        {QStringLiteral("effect"), Value(effect)},
                        {QStringLiteral("generation"), std::move(generation)}};
        // Without a code the key is left out altogether and is not sent as a null value.
        if (code) {
            status.insert(QStringLiteral("code"), Value(*code));
        }
        return Value(std::move(status));
    };
    using P = XCameraEffectPhase;
    using E = XCameraEffect;
    // Each row pairs a raw event with the status it must decode to; nullopt means that the event
    // is refused. Names must match exactly, so "Active" is refused, and the generation must be an
    // integer: -3 is accepted while the text "1" is not.
    const struct {
        const char* name;
        Value event;
        std::optional<XCameraEffectStatus> status;
    } cases[] = {
        {"idle", map("idle", "none", Value(0)), XCameraEffectStatus{P::idle, E::none, 0, {}}},
        {"applying", map("applying", "blur", Value(5)),
         XCameraEffectStatus{P::applying, E::blur, 5, {}}},
        {"active", map("active", "dim", Value(6)), XCameraEffectStatus{P::active, E::dim, 6, {}}},
        {"failed with its code", map("failed", "blur", Value(7), "processing_failed"),
         XCameraEffectStatus{P::failed, E::blur, 7, QStringLiteral("processing_failed")}},
        {"a negative generation", map("idle", "none", Value(-3)),
         XCameraEffectStatus{P::idle, E::none, -3, {}}},
        {"an unknown phase", map("paused", "blur", Value(1)), std::nullopt},
        {"a phase in capitals", map("Active", "blur", Value(1)), std::nullopt},
        {"an unknown effect", map("active", "sepia", Value(1)), std::nullopt},
        {"a generation as text", map("active", "blur", Value("1")), std::nullopt},
        {"no map", Value(), std::nullopt},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Decoding is a static function, so these rows need no message to or from the host.
        EXPECT_EQ(MethodChannelXCameraEffects::decodeStatus(row.event), row.status);
    }
}

TEST_F(XCameraEffectsTest, AListenerHearsTheCurrentStatusThenEachAnnouncedOneUntilItGoes) {
    std::vector<XCameraEffectStatus> heard;
    // Replaced before the subscription, because the plugin sends `current` as it handles the
    // listen call.
    plugin.current = ValueMap{{QStringLiteral("phase"), Value("active")},
                              {QStringLiteral("effect"), Value("dim")},
                              {QStringLiteral("generation"), Value(4)}};
    auto subscription = effects.statuses([&](const XCameraEffectStatus& s) { heard.push_back(s); });
    settleEffects();
    ASSERT_TRUE(plugin.sink);
    // This event does not decode and must be dropped without ending the stream: of three events
    // sent, two are heard, and the valid one after it still arrives.
    plugin.sink->success(Value("not a status"));
    plugin.sink->success(ValueMap{{QStringLiteral("phase"), Value("failed")},
                                  {QStringLiteral("effect"), Value("dim")},
                                  {QStringLiteral("generation"), Value(4)},
                                  {QStringLiteral("code"), Value("integration_unavailable")}});
    settleEffects();
    const std::vector<XCameraEffectStatus> expected{
        {XCameraEffectPhase::active, XCameraEffect::dim, 4, {}},
        {XCameraEffectPhase::failed, XCameraEffect::dim, 4,
         QStringLiteral("integration_unavailable")}};
    EXPECT_EQ(heard, expected);

    subscription.cancel();
    // The cancel travels to the host as a message too, so the sink empties only after further
    // turns.
    settleEffects();
    EXPECT_FALSE(plugin.sink);
    EXPECT_EQ(heard.size(), 2u);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
