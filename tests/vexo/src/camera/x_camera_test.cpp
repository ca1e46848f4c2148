/*
 * Drives the camera controller and the camera session against a scripted host, and checks the
 * geometry of the preview. Commands go from XCameraController through the channel backend to
 * FakeCameraPlugin, which logs each one and then holds, refuses or answers it. Events come back
 * through the plugin's sink and carry the handle of the camera they are meant for. Fixture tests
 * mostly get their controllers from opened(), and TearDown closes those while backend and plugin
 * still exist. The teardown test instead destroys the host while a dispose is unanswered.
 */
#include "tests/support/run_task.h"
#include "vexo/src/camera/x_camera.h"
#include "vexo/src/camera/x_camera_channel.h"
#include "vexo/src/camera/x_camera_preview.h"
#include "vexo/src/channels/binary_messenger.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/media/camera/camera_session.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using tovik::test::runTask;
using tovik::test::waitUntil;
using namespace std::chrono_literals;

// Events offer no task to await, so the loop is turned ten times, enough for a delivery that
// queues another.
void settleCamera() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

// The host's camera as a script: it records every call, hands out handles 3, 4, ... and
// answers as told.
class FakeCameraPlugin {
public:
    FakeCameraPlugin() {
        MethodChannel(messengers.host(), QStringLiteral("vexo/camera"))
            .setMethodCallHandler([this](const MethodCall& call, MethodResult result) {
                calls.emplace_back(call.method, call.arguments);
                // Holding is checked first, then refusing, then answering, so a method in `held`
                // stays unanswered even if a failure is scripted for it.
                if (held.contains(call.method)) {
                    // Moving the result out lets the handler return without a reply, and the
                    // caller goes on waiting.
                    unanswered.push_back(std::move(result));
                } else if (const auto failure = failures.find(call.method);
                           failure != failures.end()) {
                    // Refused before the create branch is reached, so a failed create uses up no
                    // handle.
                    result.error(failure->second);
                } else if (call.method == QLatin1String("create")) {
                    // The counter moves on after the value is taken: the first camera gets 3, the
                    // second 4. No rotation is sent.
                    result.success(ValueMap{{QStringLiteral("handle"), Value(nextHandle++)},
                                            {QStringLiteral("textureId"), Value(11)},
                                            {QStringLiteral("previewSize"),
                                             ValueMap{{QStringLiteral("width"), 1280.0},
                                                      {QStringLiteral("height"), 720.0}}}});
                } else if (call.method == QLatin1String("availableCameras")) {
                    result.success(ValueList{ValueMap{{QStringLiteral("id"), Value("cam-front")},
                                                      {QStringLiteral("lens"), Value("front")}}});
                } else if (call.method == QLatin1String("audioPermissionStatus")) {
                    // Read when the question arrives, so a test has to set it before it opens a
                    // camera.
                    result.success(microphone);
                } else if (call.method == QLatin1String("takePicture")) {
                    result.success(ValueMap{{QStringLiteral("path"), Value("/tmp/a.jpg")}});
                } else {
                    // The remaining commands, such as initialize, dispose and setFlashMode,
                    // succeed without a value.
                    result.success();
                }
            });
        EventChannel(messengers.host(), QStringLiteral("vexo/camera/events"))
            .setStreamHandler(
                {[this](const Value&, EventSink given) -> std::optional<PlatformError> {
                     // Nothing is sent on listening; events come only when a test calls send().
                     sink = given;
                     return std::nullopt;
                 },
                 [this](const Value&) -> std::optional<PlatformError> {
                     sink.reset();
                     return std::nullopt;
                 }});
    }

    // Adds the handle to the event, sends it and turns the loop, so the test can check its effect
    // straight after the call.
    void send(std::int64_t handle, ValueMap event) {
        // Without a listener this records a failure and leaves send() only; the calling test goes
        // on.
        ASSERT_TRUE(sink);
        event.insert(QStringLiteral("handle"), Value(handle));
        sink->success(Value(std::move(event)));
        settleCamera();
    }

    int count(const QString& method) const {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const auto& call) { return call.first == method; }));
    }
    std::optional<QString> sentString(const QString& method, const QString& key) const {
        // Searches from the newest call back, so a command sent twice gives its latest argument:
        // after "always" and then "off" the answer is "off". A method that was never called gives
        // nullopt.
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->first == method) {
                return stringArg(call->second, key);
            }
        }
        return std::nullopt;
    }

    // Calls of the `held` methods, kept unanswered as by a host that answers from a thread of
    // its own later; they outlive the messengers, whose end comes first.
    std::set<QString> held;
    std::vector<MethodResult> unanswered;
    MessengerPair messengers;
    std::vector<std::pair<QString, Value>> calls;
    std::map<QString, PlatformError> failures;
    std::optional<EventSink> sink;
    std::int64_t nextHandle = 3;
    bool microphone = true;
};

const XCameraDescription kFrontCamera{QStringLiteral("cam-front"), XCameraLens::front, 0};

class XCameraTest : public ::testing::Test {
protected:
    // An initialised controller, closed (its native camera disposed) when the test ends.
    XCameraController* opened(XCameraDescription description = kFrontCamera) {
        // The callback reads the fixture's `held` each time it is asked, so a later change of that
        // field is seen too. The controller is stored before it is initialised, so TearDown closes
        // it even when initialize throws.
        controllers.push_back(std::make_unique<XCameraController>(description, true, &backend,
                                                                  [this] { return held; }));
        runTask(controllers.back()->initialize());
        // The vector holds pointers, so this address stays valid when further controllers are
        // added.
        return controllers.back().get();
    }

    void TearDown() override {
        for (auto& controller : controllers) {
            // A close can fail when the test has scripted a refusal for dispose; ignoring that
            // lets the remaining controllers be closed as well. Controllers that a test has
            // already closed are closed again here.
            try {
                runTask(controller->close());
            } catch (const XCameraException&) {
            }
        }
    }

    static QString failureText(QCoro::Task<void> task) {
        try {
            // Only an XCameraException becomes text; any other exception leaves the helper and
            // fails the test.
            runTask(std::move(task));
        } catch (const XCameraException& failure) {
            return failure.text();
        }
        return QStringLiteral("no failure");
    }

    FakeCameraPlugin plugin;
    MethodChannelXCameraBackend backend{&plugin.messengers.app()};
    DeviceOrientation held = DeviceOrientation::portraitUp;
    // Declared last and so destroyed first, while the backend and the orientation that the
    // controllers refer to still exist.
    std::vector<std::unique_ptr<XCameraController>> controllers;
};

TEST_F(XCameraTest, InitializeOpensStartsAndTakesThePreviewGeometry) {
    // Set before opening, because the permission is read on the way. A denied microphone must not
    // keep the camera from being initialised.
    plugin.microphone = false;
    auto camera = opened();
    EXPECT_EQ(camera->handle(), 3);
    EXPECT_EQ(camera->textureId(), 11);
    const XCameraValue& value = camera->value();
    EXPECT_TRUE(value.isInitialized);
    EXPECT_EQ(value.previewSize, QSizeF(1280, 720));
    // The host's answer to create names no rotation, which has to count as zero turns.
    EXPECT_EQ(value.previewRotationQuarterTurns, 0);
    EXPECT_FALSE(value.audioPermissionGranted);
    EXPECT_EQ(plugin.sentString(QStringLiteral("create"), QStringLiteral("preset")), "high");
    EXPECT_EQ(plugin.count(QStringLiteral("initialize")), 1);
}

TEST_F(XCameraTest, EventsReachOnlyTheirOwnHandle) {
    auto first = opened();
    auto second = opened();
    ASSERT_EQ(second->handle(), 4);
    // Each row sends one event and names the error the first controller, handle 3, must then show.
    // The description wins over the code, the code over the default "session_runtime_error".
    // Handle -1 belongs to neither controller.
    struct Case {
        const char* name;
        std::int64_t handle;
        ValueMap event;
        std::optional<QString> firstError;
    };
    const Case cases[] = {
        {"another handle",
         4,
         {{QStringLiteral("event"), Value("sessionError")}, {QStringLiteral("code"), Value("x")}},
         std::nullopt},
        {"the host's own line",
         -1,
         {{QStringLiteral("event"), Value("diagnostic")}, {QStringLiteral("message"), Value("m")}},
         std::nullopt},
        {"an unknown event", 3, {{QStringLiteral("event"), Value("zoomed")}}, "unknown_event"},
        {"an error without description",
         3,
         {{QStringLiteral("event"), Value("sessionError")}, {QStringLiteral("code"), Value("c")}},
         "c"},
        {"an error without code",
         3,
         {{QStringLiteral("event"), Value("sessionError")}},
         "session_runtime_error"},
        {"an error with description",
         3,
         {{QStringLiteral("event"), Value("sessionError")},
          {QStringLiteral("description"), Value("the camera went away")}},
         "the camera went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error of the previous row is cleared first; otherwise a row that expects no error
        // would find an old one, and a row whose event was lost could still pass.
        XCameraValue cleared = first->value();
        cleared.errorDescription.reset();
        first->setValue(cleared);
        plugin.send(c.handle, c.event);
        EXPECT_EQ(first->value().errorDescription, c.firstError);
    }
    // Left by the first row, the only event for handle 4; none of the events for handle 3 has
    // replaced it.
    EXPECT_EQ(second->value().errorDescription, QStringLiteral("x"));
    plugin.send(3, {{QStringLiteral("event"), Value("previewSizeChanged")},
                    {QStringLiteral("previewSize"), ValueMap{{QStringLiteral("width"), 640.0},
                                                             {QStringLiteral("height"), 480.0}}}});
    EXPECT_EQ(first->value().previewSize, QSizeF(640, 480));
    EXPECT_EQ(second->value().previewSize, QSizeF(1280, 720));
}

TEST_F(XCameraTest, OperationsNeedAnOpenControllerAndSendTheirArguments) {
    XCameraController unopened(kFrontCamera, false, &backend);
    // takePicture yields a picture while failureText takes a task without a value, so a small
    // coroutine wraps the call. Its closure lives until the end of the full expression, which
    // covers the whole run.
    EXPECT_EQ(failureText([&]() -> QCoro::Task<void> { co_await unopened.takePicture(); }()),
              QStringLiteral("XCameraException(not_initialized)"));

    // Must differ from the default portraitUp, or the check could not tell a held orientation that
    // was read from one that was ignored.
    held = DeviceOrientation::landscapeRight;
    auto camera = opened();
    EXPECT_EQ(runTask(camera->takePicture()).path, QStringLiteral("/tmp/a.jpg"));
    EXPECT_EQ(
        plugin.sentString(QStringLiteral("takePicture"), QStringLiteral("snapshotOrientation")),
        "landscapeRight");
    // Called without an orientation, the lock sends portraitUp, although the device is held in
    // landscapeRight at this point.
    runTask(camera->lockCaptureOrientation());
    EXPECT_EQ(
        plugin.sentString(QStringLiteral("lockCaptureOrientation"), QStringLiteral("orientation")),
        "portraitUp");
    for (const auto& [mode, wire] :
         {std::pair{XFlashMode::always, "always"}, std::pair{XFlashMode::off, "off"}}) {
        runTask(camera->setFlashMode(mode));
        EXPECT_EQ(plugin.sentString(QStringLiteral("setFlashMode"), QStringLiteral("mode")), wire);
    }
    // A closed controller fails with another code than one never opened, and its message names the
    // refused operation.
    runTask(camera->close());
    EXPECT_EQ(failureText([&]() -> QCoro::Task<void> { co_await camera->takePicture(); }()),
              QStringLiteral("XCameraException(disposed: takePicture called on a disposed "
                             "controller)"));
}

TEST_F(XCameraTest, AFailedCreateLeavesADisposedControllerWithoutEvents) {
    plugin.failures[QStringLiteral("create")] = {
        QStringLiteral("device_busy"), QStringLiteral("cam-front"), {}};
    XCameraController camera(kFrontCamera, false, &backend);
    EXPECT_EQ(failureText(camera.initialize()),
              QStringLiteral("XCameraException(device_busy: cam-front)"));
    // A refused create gives no handle, so there is nothing to dispose on the host and no event
    // stream to follow; the controller ends as disposed all the same.
    EXPECT_TRUE(camera.isDisposed());
    EXPECT_FALSE(plugin.sink);
    EXPECT_EQ(plugin.count(QStringLiteral("dispose")), 0);
}

TEST_F(XCameraTest, DisposeSendsOneDisposeAndEndsTheEventsEvenWhenItFails) {
    auto camera = opened();
    plugin.failures[QStringLiteral("dispose")] = {
        QStringLiteral("disposed"), QStringLiteral("No camera for handle 3"), {}};
    EXPECT_EQ(failureText(camera->close()),
              QStringLiteral("XCameraException(disposed: No camera for handle 3)"));
    // The first close has reported the refusal; this one succeeds without asking the host again,
    // so the count stays at 1.
    runTask(camera->close());
    EXPECT_EQ(plugin.count(QStringLiteral("dispose")), 1);
    EXPECT_TRUE(camera->isDisposed());
    // The controller no longer follows its handle's events.
    plugin.send(3, {{QStringLiteral("event"), Value("sessionError")}});
    // On an open controller this event would have set "session_runtime_error", as it carries
    // neither a description nor a code.
    EXPECT_EQ(camera->value().errorDescription, std::nullopt);
}

// The picker's camera session closes as the program ends: its dispose reaches the host, which
// would answer from its camera's thread, but the host's channels go first. The session still
// ends, and the late answer reaches nothing.
TEST(XCameraTeardown, ASessionClosingWhileTheHostGoesEndsWithItsCamera) {
    // On the heap, so the test can end the host while the session still exists.
    auto host = std::make_unique<FakeCameraPlugin>();
    host->held.insert(QStringLiteral("dispose"));
    // Set before the session is made, since the session takes its channels from the default
    // messenger.
    setDefaultMessenger(&host->messengers.app());
    CameraSession session; // the channel backend, on the default messenger, as in the program
    XCameraController* camera = runTask(session.initialize());
    ASSERT_NE(camera, nullptr);
    ASSERT_TRUE(camera->value().isInitialized);

    bool closed = false;
    // Session and flag are parameters and not captures, so the frame refers to the test's own
    // objects. The coroutine starts at once and runs until close() has to wait.
    const auto closing = [](CameraSession& session, bool& closed) -> QCoro::Task<void> {
        co_await session.close();
        closed = true;
    }(session, closed);
    // Goes on only when the dispose is in the host's hands; ending the host earlier would test a
    // message that was never delivered.
    ASSERT_TRUE(waitUntil([&] { return !host->unanswered.empty(); }, 10s));
    EXPECT_EQ(host->count(QStringLiteral("dispose")), 1);
    EXPECT_FALSE(closed);

    host.reset();
    // The default must not go on pointing at a messenger that has been destroyed.
    EXPECT_EQ(defaultMessenger(), nullptr);
    // Nothing will ever answer now: the session's waiters resume on the next turns.
    settleCamera();
    EXPECT_TRUE(closed) << "the session ends once the host is gone";
    EXPECT_EQ(session.controller(), nullptr);
    // Closing again, or after the host is gone, ends at once.
    runTask(session.close(), 5s);
}

TEST(XCameraPreview, AFrontCameraIsMirroredAndTheFrameCoversTheBox) {
    struct Case {
        const char* name;
        int turns;
        bool mirrored;
        // Where the frame's corner (0, 0) lands in the box. As is: (200 - 400) / 2 = -100.
        // Mirrored, x becomes 200 - (-100) = 300. After a quarter turn the 300×400 frame needs the
        // larger of 200/300 and 300/400, so 0.75; it is then 225 wide, hangs over by 12.5 on each
        // side, and its right edge lies at 212.5.
        QPointF leftTopGoesTo;
    };
    // A 400×300 frame in a 200×300 box: scaled by 1, overflowing 100 on each side; turned it
    // is 300×400, scaled by 0.75, and its top left corner becomes the top right.
    const Case cases[] = {
        {"as is", 0, false, {-100, 0}},
        {"mirrored", 0, true, {300, 0}},
        {"a quarter turn", 1, false, {212.5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QTransform transform =
            XCameraPreview::frameTransform({400, 300}, {200, 300}, c.turns, c.mirrored);
        const QPointF mapped = transform.map(QPointF(0, 0));
        // Scaling and turning work in floating point, so the corner is compared with a small
        // tolerance.
        EXPECT_NEAR(mapped.x(), c.leftTopGoesTo.x(), 1e-6);
        EXPECT_NEAR(mapped.y(), c.leftTopGoesTo.y(), 1e-6);
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
