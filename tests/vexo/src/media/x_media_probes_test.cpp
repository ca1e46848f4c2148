#include "tests/support/run_task.h"
#include "vexo/src/channels/channel_errors.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/media/x_media_probes.h"

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;

class XMediaProbesTest : public ::testing::Test {
protected:
    // Answers every call on `channel` with `answer` and records the calls.
    void serve(const QString& channel, Value answer) {
        // The channel object is a temporary, yet its handler goes on answering later calls, so the
        // registration lives with the messenger. Serving the same channel again replaces the
        // earlier answer. `answer` is captured by value because the parameter is gone by the time
        // a call arrives.
        MethodChannel(messengers.host(), channel)
            .setMethodCallHandler([this, answer](const MethodCall& call, MethodResult result) {
                calls.push_back(call);
                result.success(answer);
            });
    }

    MessengerPair messengers;
    std::vector<MethodCall> calls;
};

TEST_F(XMediaProbesTest, VideoProbeAsksForTheFirstFrameAtMost320Wide) {
    serve(QStringLiteral("vexo/video_probe"), ValueMap{{"width", 1080},
                                                       {"height", 1920},
                                                       {"durationMs", 12346.7},
                                                       {"png", QByteArray("png")}});
    const auto result = runTask(XVideoProbe::probe(QStringLiteral("/v.mp4"), &messengers.app()));
    // The fractional length is cut, not rounded: 12346.7 ms becomes 12346.
    EXPECT_EQ(result, (XVideoProbeResult{1080, 1920, 12346, QByteArray("png")}));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, QStringLiteral("probe"));
    EXPECT_EQ(calls[0].arguments,
              Value(ValueMap{{"path", "/v.mp4"}, {"atMs", 0}, {"maxWidth", 320}}));
}

TEST_F(XMediaProbesTest, VideoProbeAnswers) {
    const struct {
        const char* name;
        Value answer;
        std::optional<XVideoProbeResult> result;
    } cases[] = {
        {"no picture", ValueMap{{"width", 2}, {"height", 3}, {"durationMs", 4}},
         XVideoProbeResult{2, 3, 4, std::nullopt}},
        {"no video stream", Value(), std::nullopt},
        {"no length", ValueMap{{"width", 2}, {"height", 3}}, std::nullopt},
        {"a width that is text", ValueMap{{"width", "2"}, {"height", 3}, {"durationMs", 4}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serve(QStringLiteral("vexo/video_probe"), c.answer);
        EXPECT_EQ(runTask(XVideoProbe::probe(QStringLiteral("/v.mp4"), &messengers.app())),
                  c.result);
    }
}

TEST_F(XMediaProbesTest, ImageProbeKeepsTheSourceSizeAndThePicture) {
    // A 3000 × 4000 source fitted to a longest side of 100 gives 75 × 100.
    const ValueMap full{{"sourceWidth", 3000},
                        {"sourceHeight", 4000},
                        {"width", 75},
                        {"height", 100},
                        {"png", QByteArray("png")}};
    serve(QStringLiteral("vexo/image_probe"), full);
    EXPECT_EQ(runTask(XImageProbe::thumbnail(QStringLiteral("/p.jpg"), 100, &messengers.app())),
              (XImageThumbnail{3000, 4000, QByteArray("png")}));
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].method, QStringLiteral("thumbnail"));
    EXPECT_EQ(calls[0].arguments, Value(ValueMap{{"path", "/p.jpg"}, {"maxLongest", 100}}));

    // Each round leaves out one key. The scaled width and height are required too, although the
    // result does not hold them.
    for (const char* missing : {"sourceWidth", "sourceHeight", "width", "height", "png"}) {
        SCOPED_TRACE(missing);
        ValueMap partial;
        for (const auto& [key, value] : full) {
            if (key != Value(missing)) {
                partial.insert(key, value);
            }
        }
        serve(QStringLiteral("vexo/image_probe"), partial);
        EXPECT_EQ(runTask(XImageProbe::thumbnail(QStringLiteral("/p.jpg"), 100, &messengers.app())),
                  std::nullopt);
    }
    serve(QStringLiteral("vexo/image_probe"), Value());
    EXPECT_EQ(runTask(XImageProbe::thumbnail(QStringLiteral("/p.jpg"), 100, &messengers.app())),
              std::nullopt);
}

TEST_F(XMediaProbesTest, FailuresReachTheCaller) {
    // No handler is registered yet on either channel, so these two checks have to come before the
    // registrations below.
    EXPECT_THROW(runTask(XVideoProbe::probe(QStringLiteral("/v.mp4"), &messengers.app())),
                 MissingPluginException);
    EXPECT_THROW(runTask(XImageProbe::thumbnail(QStringLiteral("/p.jpg"), 1, &messengers.app())),
                 MissingPluginException);
    // An error reply reaches the caller as an exception and is not turned into an empty result.
    MethodChannel(messengers.host(), QStringLiteral("vexo/image_probe"))
        .setMethodCallHandler([](const MethodCall&, MethodResult result) {
            result.error(QStringLiteral("bad_args"), QStringLiteral("maxLongest must be > 0"));
        });
    EXPECT_THROW(runTask(XImageProbe::thumbnail(QStringLiteral("/p.jpg"), 0, &messengers.app())),
                 PlatformException);
    // A reply that is neither null nor a map breaks the channel's format and throws, unlike a map
    // with an unusable field, which gives an empty result.
    serve(QStringLiteral("vexo/video_probe"), Value(7));
    EXPECT_THROW(runTask(XVideoProbe::probe(QStringLiteral("/v.mp4"), &messengers.app())),
                 ChannelFormatError);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
