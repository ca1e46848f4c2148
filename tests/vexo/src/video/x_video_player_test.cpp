/*
 * Runs the video player controller, its method channel backend and its view against a scripted
 * host in the same process. A controller call travels through the backend and the messenger pair
 * to FakeVideoPlugin, which records it and answers; events go the other way through the sink kept
 * when the app side starts to listen. The tests then compare the recorded calls with the
 * controller's value. A controller has to be initialised before it takes playback commands, and
 * the fixture closes those it holds while the plugin can still answer.
 */
#include "tests/support/run_task.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/video/x_video_player.h"
#include "vexo/src/video/x_video_player_channel.h"
#include "vexo/src/video/x_video_player_view.h"

#include <QCoreApplication>
#include <QPainter>
#include <QUrl>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::runTask;

// The host's video player as a script: it records every call and answers as told.
class FakeVideoPlugin {
public:
    FakeVideoPlugin() {
        MethodChannel(messengers.host(), QStringLiteral("vexo/video"))
            .setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
                // Recorded before it is answered, so a create that is held back still counts as
                // received.
                calls.emplace_back(call.method, call.arguments);
                if (call.method == QLatin1String("create")) {
                    const Value answer =
                        ValueMap{{QStringLiteral("handle"), 7}, {QStringLiteral("textureId"), 3}};
                    if (holdCreate) {
                        // The result object is moved out of the handler to keep the call open. The
                        // test completes it later with heldAnswer and so decides what happens
                        // between the request and its answer.
                        heldCreate.emplace(std::move(result));
                        heldAnswer = answer;
                    } else {
                        result.success(answer);
                    }
                } else if (call.method == QLatin1String("initialize")) {
                    result.success(initializeAnswer);
                } else {
                    // The remaining methods, such as play, seekTo and dispose, succeed without a
                    // value.
                    result.success();
                }
            });
        EventChannel(messengers.host(), QStringLiteral("vexo/video/events"))
            .setStreamHandler(
                {[this](const Value&, EventSink sink) -> std::optional<PlatformError> {
                     // The sink exists only between listen and cancel, so sendEvent fails its
                     // assertion when nobody is listening.
                     this->sink = sink;
                     return std::nullopt;
                 },
                 [this](const Value&) -> std::optional<PlatformError> {
                     sink.reset();
                     return std::nullopt;
                 }});
    }

    void sendEvent(ValueMap event) {
        ASSERT_TRUE(sink);
        sink->success(Value(std::move(event)));
        // Several rounds of the event loop let posted deliveries, and whatever they post in turn,
        // run before the caller looks at the value.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // The arguments of the last call of `method`.
    std::optional<Value> last(const QString& method) const {
        // Searches from the newest call backwards, because the log keeps growing through a test;
        // an empty result means the method was never called.
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->first == method) {
                return call->second;
            }
        }
        return std::nullopt;
    }

    MessengerPair messengers;
    std::vector<std::pair<QString, Value>> calls;
    std::optional<EventSink> sink;
    bool holdCreate = false;
    std::optional<MethodResult> heldCreate;
    Value heldAnswer;
    // The default metadata: 320 by 240, one minute long, one quarter turn. A test that wants
    // another answer must assign it before the controller initialises.
    Value initializeAnswer =
        ValueMap{{QStringLiteral("size"),
                  ValueMap{{QStringLiteral("width"), 320.0}, {QStringLiteral("height"), 240.0}}},
                 {QStringLiteral("durationMs"), 60000},
                 {QStringLiteral("rotationQuarterTurns"), 1}};
};

class XVideoPlayerTest : public ::testing::Test {
protected:
    // An initialised controller, closed (its native player disposed) when the test ends.
    XVideoPlayerController* ready() {
        // The vector owns the controller through a unique_ptr, so the raw pointer returned here
        // stays valid when later calls make the vector grow.
        opened.push_back(
            XVideoPlayerController::file(QStringLiteral("/videos/clip.mp4"), &backend));
        runTask(opened.back()->initialize());
        return opened.back().get();
    }

    void TearDown() override {
        for (auto& controller : opened) {
            runTask(controller->close());
        }
    }

    // Gives -1 when the call was not made or the key is missing, so that a real 0 can be told from
    // no answer.
    static std::int64_t sent(const std::optional<Value>& arguments, const char* key) {
        return arguments ? intArg(*arguments, QString::fromLatin1(key)).value_or(-1) : -1;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // controllers go before the backend they point to, and the backend before the messengers it
    // uses.
    FakeVideoPlugin plugin;
    MethodChannelXVideoPlayerBackend backend{&plugin.messengers.app()};
    std::vector<std::unique_ptr<XVideoPlayerController>> opened;
};

TEST_F(XVideoPlayerTest, InitializesOnceAndTakesTheMetadata) {
    auto controller = ready();
    // ready() has initialised the controller already, so this second call must not send another
    // create.
    runTask(controller->initialize());
    EXPECT_EQ(std::count_if(plugin.calls.begin(), plugin.calls.end(),
                            [](const auto& call) { return call.first == "create"; }),
              1);
    const XVideoPlayerValue& value = controller->value();
    EXPECT_TRUE(value.isInitialized);
    EXPECT_EQ(value.size, QSizeF(320, 240));
    EXPECT_EQ(value.duration, 60s);
    EXPECT_EQ(value.rotationQuarterTurns, 1);
    EXPECT_EQ(controller->handle(), 7);
    EXPECT_EQ(controller->textureId(), 3);
    // The ratio is that of the stored size: the quarter turn in the metadata does not swap width
    // and height here.
    EXPECT_DOUBLE_EQ(value.aspectRatio(), 320.0 / 240.0);
}

TEST_F(XVideoPlayerTest, OpensAwkwardNamesByTheirEscapedUri) {
    const QString path = QStringLiteral("/videos/a #1 %20 视频?.mp4");
    opened.push_back(XVideoPlayerController::file(path, &backend));
    runTask(opened.back()->initialize());
    const QString uri = *stringArg(*plugin.last(QStringLiteral("create")), QStringLiteral("uri"));
    // The space becomes %20 and the # becomes %23. The literal %20 in the name becomes %2520, as
    // its percent sign is escaped too; otherwise it would read back as a space.
    EXPECT_TRUE(uri.startsWith(QStringLiteral("file:///videos/a%20%231%20%2520")));
    EXPECT_EQ(QUrl(uri).toLocalFile(), path);
}

TEST_F(XVideoPlayerTest, ClampsWhatItSends) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(XVideoPlayerController&)> run;
        const char* method;
        const char* key;
        double sent;
    };
    // With the default length of 60 s, a seek to -1 s is sent as 0 and one to 90 s as 60000 ms.
    const Case cases[] = {
        {"seek before the start", [](auto& c) { return c.seekTo(-1s); }, "seekTo", "positionMs", 0},
        {"seek past the end", [](auto& c) { return c.seekTo(90s); }, "seekTo", "positionMs", 60000},
        {"volume above one", [](auto& c) { return c.setVolume(1.5); }, "setVolume", "volume", 1.0},
        {"speed below a quarter", [](auto& c) { return c.setPlaybackSpeed(0.1); },
         "setPlaybackSpeed", "rate", 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case, so no position, volume or speed carries over. The call
        // log is shared, but last() finds the newest entry.
        auto controller = ready();
        runTask(c.run(*controller));
        const auto arguments = plugin.last(QString::fromLatin1(c.method));
        ASSERT_TRUE(arguments);
        EXPECT_EQ(doubleArg(*arguments, QString::fromLatin1(c.key)), c.sent);
    }
    // The controller's own value must hold the clamped numbers too, not those asked for.
    auto controller = ready();
    runTask(controller->setPlaybackSpeed(0.1));
    runTask(controller->setVolume(1.5));
    EXPECT_EQ(controller->value().playbackSpeed, 0.25);
    EXPECT_EQ(controller->value().volume, 1.0);

    // An unknown length does not limit a seek.
    plugin.initializeAnswer =
        ValueMap{{QStringLiteral("size"),
                  ValueMap{{QStringLiteral("width"), 320.0}, {QStringLiteral("height"), 240.0}}},
                 {QStringLiteral("durationMs"), 0}};
    // Opened after the answer was changed, since the length is read at initialisation. A duration
    // of 0 counts as unknown, so 90 s goes out whole as 90000 ms.
    auto unknown = ready();
    runTask(unknown->seekTo(90s));
    EXPECT_EQ(sent(plugin.last(QStringLiteral("seekTo")), "positionMs"), 90000);
    EXPECT_EQ(unknown->value().position, 90s);
    // This answer has no rotation key, which is taken as no turn.
    EXPECT_EQ(unknown->value().rotationQuarterTurns, 0);
}

TEST_F(XVideoPlayerTest, AppliesEventsOfItsOwnHandle) {
    auto controller = ready();
    // Playing is switched on first, so that the first case can show a position event leaving it
    // on.
    runTask(controller->play());
    EXPECT_TRUE(controller->value().isPlaying);
    struct Case {
        const char* name;
        ValueMap event;
        std::function<void(const XVideoPlayerValue&)> check;
    };
    // The cases run in order on one controller and build on each other: the second expects the
    // 1500 ms set by the first.
    const Case cases[] = {
        {"a position alone keeps the playing state",
         {{QStringLiteral("event"), "stateChanged"}, {QStringLiteral("positionMs"), 1500}},
         [](const XVideoPlayerValue& v) {
             EXPECT_TRUE(v.isPlaying);
             EXPECT_FALSE(v.isBuffering);
             EXPECT_EQ(v.position, 1500ms);
         }},
        {"another handle's event changes nothing",
         {{QStringLiteral("event"), "stateChanged"},
          {QStringLiteral("positionMs"), 9},
          {QStringLiteral("handle"), 8}},
         [](const XVideoPlayerValue& v) { EXPECT_EQ(v.position, 1500ms); }},
        {"buffered ranges",
         {{QStringLiteral("event"), "stateChanged"},
          {QStringLiteral("positionMs"), 1600},
          {QStringLiteral("buffered"),
           ValueList{ValueMap{{QStringLiteral("startMs"), 0}, {QStringLiteral("endMs"), 60000}}}}},
         [](const XVideoPlayerValue& v) {
             EXPECT_EQ(v.buffered, (std::vector<XDurationRange>{{0ms, 60000ms}}));
         }},
        {"a new size",
         {{QStringLiteral("event"), "sizeChanged"},
          {QStringLiteral("size"),
           ValueMap{{QStringLiteral("width"), 640.0}, {QStringLiteral("height"), 360.0}}}},
         [](const XVideoPlayerValue& v) { EXPECT_EQ(v.size, QSizeF(640, 360)); }},
        {"a bare error",
         {{QStringLiteral("event"), "error"}},
         [](const XVideoPlayerValue& v) {
             // With neither code nor description in the event, a fixed code stands in as the text.
             EXPECT_EQ(v.errorDescription, QStringLiteral("player_runtime_error"));
         }},
        {"an error with a description",
         {{QStringLiteral("event"), "error"},
          {QStringLiteral("code"), "playback_failed"},
          {QStringLiteral("description"), "broken"}},
         [](const XVideoPlayerValue& v) {
             // The description wins over the code when both are sent.
             EXPECT_EQ(v.errorDescription, QStringLiteral("broken"));
         }},
        {"an unknown event",
         {{QStringLiteral("event"), "hello"}},
         [](const XVideoPlayerValue& v) {
             EXPECT_EQ(v.errorDescription, QStringLiteral("unknown_event"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ValueMap event = c.event;
        if (!event.contains(QStringLiteral("handle"))) {
            // Adds the controller's handle unless the case names its own. It is sent as a double
            // though create answered an integer, so both forms must match.
            event.insert(QStringLiteral("handle"), Value(7.0));
        }
        plugin.sendEvent(event);
        c.check(controller->value());
    }
}

TEST_F(XVideoPlayerTest, CompletesUnlessLooping) {
    auto controller = ready();
    runTask(controller->setLooping(true));
    runTask(controller->play());
    plugin.sendEvent({{QStringLiteral("handle"), 7}, {QStringLiteral("event"), "completed"}});
    // While looping, the end of a pass is not the end of playback, so completed leaves the playing
    // state alone.
    EXPECT_TRUE(controller->value().isPlaying);
    runTask(controller->setLooping(false));
    plugin.sendEvent({{QStringLiteral("handle"), 7}, {QStringLiteral("event"), "completed"}});
    EXPECT_FALSE(controller->value().isPlaying);
}

TEST_F(XVideoPlayerTest, RefusesWorkBeforeInitialisationAndAfterDispose) {
    auto fresh = XVideoPlayerController::file(QStringLiteral("/videos/clip.mp4"), &backend);
    try {
        // runTask passes on the exception thrown inside the task, so the catch below can read its
        // code.
        runTask(fresh->play());
        FAIL() << "play before initialize";
    } catch (const XVideoPlayerException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("not_initialized"));
        EXPECT_EQ(error.text(), QStringLiteral("XVideoPlayerException(not_initialized)"));
    }

    // Disposed while "create" is on its way: the new native player goes as soon as it exists.
    plugin.holdCreate = true;
    auto early = XVideoPlayerController::file(QStringLiteral("/videos/clip.mp4"), &backend);
    auto initialising = early->initialize();
    // Lets the create call reach the plugin, which holds it; closing then happens with the request
    // still open.
    QCoreApplication::processEvents();
    runTask(early->close());
    ASSERT_TRUE(plugin.heldCreate);
    plugin.heldCreate->success(plugin.heldAnswer);
    try {
        runTask(std::move(initialising));
        FAIL() << "initialize of a disposed controller";
    } catch (const XVideoPlayerException& error) {
        EXPECT_EQ(error.code(), QStringLiteral("disposed"));
        EXPECT_TRUE(error.message()->startsWith(
            QStringLiteral("initialize called on a disposed controller")));
    }
    // The late answer brought handle 7, and that player is disposed of at once. The next check
    // shows that initialize was never sent for it.
    EXPECT_EQ(sent(plugin.last(QStringLiteral("dispose")), "handle"), 7);
    EXPECT_FALSE(plugin.last(QStringLiteral("initialize")));
    EXPECT_THROW(runTask(early->initialize()), XVideoPlayerException);
}

TEST_F(XVideoPlayerTest, TheViewTurnsTheFrameAndKeepsIt) {
    auto registry = std::make_shared<TextureRegistry>();
    auto mailbox = FrameMailbox::create(registry);
    auto mailbox2 = FrameMailbox::create(registry);
    auto mailbox3 = FrameMailbox::create(registry);
    // The plugin answers create with texture 3, so the view can find its frames only if the third
    // mailbox has that id. The first two just use up the lower ids.
    ASSERT_EQ(mailbox3->textureId(), 3);
    // Opened by hand and not with ready(), because the view has to be drawn once before
    // initialisation.
    opened.push_back(XVideoPlayerController::file(QStringLiteral("/videos/clip.mp4"), &backend));
    XVideoPlayerController* controller = opened.back().get();
    XVideoPlayerView view(*controller, nullptr, registry.get());
    view.resize(40, 80);
    // An empty box until the value is initialised.
    QImage before(40, 80, QImage::Format_RGB32);
    before.fill(Qt::white);
    // DrawChildren alone leaves out the widget's background, so the white stays wherever the view
    // itself paints nothing.
    view.render(&before, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(before.pixel(20, 40), qRgb(255, 255, 255));

    runTask(controller->initialize());
    // A frame 80 wide and 40 high, left half red, right half blue: a quarter turn clockwise
    // puts red on top.
    QImage frame(80, 40, QImage::Format_RGB32);
    frame.fill(Qt::red);
    // The temporary painter ends with this statement, so the frame is no longer being painted on
    // when it is pushed.
    QPainter(&frame).fillRect(40, 0, 40, 40, Qt::blue);
    mailbox3->push(frame);
    QImage shown(40, 80, QImage::Format_RGB32);
    shown.fill(Qt::white);
    view.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(shown.pixel(20, 10), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(20, 70), qRgb(0, 0, 255));
    // The host learns the size the frames are drawn at before they are turned.
    EXPECT_EQ(mailbox3->shownSize(), QSize(80, 40));
    // No new frame: the last one stays.
    QImage again(40, 80, QImage::Format_RGB32);
    // A fresh white image, so red at the top can only come from the frame the view has kept.
    again.fill(Qt::white);
    view.render(&again, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(again.pixel(20, 10), qRgb(255, 0, 0));
    // The kept frame has the size that was pushed, 80 by 40, not the turned 40 by 80.
    EXPECT_EQ(view.lastFrame().size(), QSize(80, 40));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
