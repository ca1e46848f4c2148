/*
 * Checks how a camera session opens, flips, reopens with sound, stops recording and shuts down,
 * against a scripted camera that records each call as text. The order of those calls is often the
 * expectation itself, since it shows that an old camera is disposed before a new one is created.
 * Overlapping work is made by starting tasks before waiting for them or by holding the camera's
 * creation. The session is closed after each test and the log put back.
 */
#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/media/camera/camera_session.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using test::ScriptedCamera;
using tovik::test::runTask;

// Keeps the text of each message from trace level up, so a test can look for one afterwards.
class RecordingSink final : public LogSink {
public:
    LogLevel minLevel() const override { return LogLevel::trace; }
    void emit(const LogRecord& record) override { messages.push_back(record.message); }
    std::vector<QString> messages;
};

class CameraSessionTest : public ::testing::Test {
protected:
    void TearDown() override {
        runTask(session->close());
        // One test installs its own sink in the shared log; without the reset it would still
        // receive messages from later tests.
        Log::reset();
    }

    ScriptedCamera camera;
    std::unique_ptr<CameraSession> session = std::make_unique<CameraSession>(&camera);
};

TEST_F(CameraSessionTest, TwoInitializesOpenOneCameraFacingTheUser) {
    // Both calls start before either is awaited, so the second arrives while the first is still
    // under way. Same pointer and a single "list" show that they share one opening.
    auto first = runTask([&]() -> QCoro::Task<std::pair<XCameraController*, XCameraController*>> {
        auto a = session->initialize();
        auto b = session->initialize();
        XCameraController* one = co_await std::move(a);
        XCameraController* two = co_await std::move(b);
        co_return std::pair{one, two};
    }());
    ASSERT_NE(first.first, nullptr);
    EXPECT_EQ(first.first, first.second);
    EXPECT_EQ(first.first->description().id, QStringLiteral("front"));
    EXPECT_EQ(std::count(camera.calls.begin(), camera.calls.end(), QStringLiteral("list")), 1);
    EXPECT_EQ(session->cameras().size(), 2u);
}

TEST_F(CameraSessionTest, NoCameraOpensNothing) {
    camera.cameras.clear();
    EXPECT_EQ(runTask(session->initialize()), nullptr);
    EXPECT_EQ(session->controller(), nullptr);
}

TEST_F(CameraSessionTest, FlippingGoesToTheOtherLensOnlyWhenThereIsOneAndNoRecording) {
    runTask(session->initialize());
    int heard = 0;
    session->addListener([&heard] { ++heard; });
    runTask(session->flipCamera());
    EXPECT_EQ(session->controller()->description().id, QStringLiteral("back"));
    EXPECT_EQ(heard, 1);

    XCameraValue recording = session->controller()->value();
    // Marks the camera as recording by hand, which is enough for the session to refuse the flip.
    recording.isRecordingVideo = true;
    session->controller()->setValue(recording);
    // Reset after setValue(), so that only what the refused flip causes is counted.
    heard = 0;
    runTask(session->flipCamera());
    EXPECT_EQ(session->controller()->description().id, QStringLiteral("back"));
    EXPECT_EQ(heard, 0);
}

// Two cameras are not enough to flip: both face away, so the session stays on "a" and tells its
// listeners nothing.
TEST_F(CameraSessionTest, OnlyBackCamerasFlipNowhere) {
    camera.cameras = {{QStringLiteral("a"), XCameraLens::back, 0},
                      {QStringLiteral("b"), XCameraLens::back, 0}};
    runTask(session->initialize());
    int heard = 0;
    session->addListener([&heard] { ++heard; });
    runTask(session->flipCamera());
    EXPECT_EQ(session->controller()->description().id, QStringLiteral("a"));
    EXPECT_EQ(heard, 0);
}

TEST_F(CameraSessionTest, DisposingWhileOpeningClosesTheNewCameraAndLaterCallsDoNothing) {
    // Keeps the camera from being created until the promise is completed, which leaves time to
    // dispose the session in between.
    camera.holdCreate = Promise<void>();
    // Optional so that a call that has not returned differs from one that returned null.
    std::optional<XCameraController*> opened;
    // Named: the coroutine reads its captures from the lambda while it waits.
    const auto opening = [&]() -> QCoro::Task<void> { opened = co_await session->initialize(); };
    detach(opening());
    QCoreApplication::processEvents();
    session->dispose();
    camera.holdCreate->complete();
    // Waits for the interrupted opening to end: the camera made too late is disposed, and the
    // caller receives null.
    runTask(session->close());
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, nullptr);
    EXPECT_EQ(camera.calls.back(), QStringLiteral("dispose 1"));
    camera.calls.clear();
    EXPECT_EQ(runTask(session->initialize()), nullptr);
    EXPECT_TRUE(camera.calls.empty());
}

TEST_F(CameraSessionTest, ABusyMicrophoneBringsTheCameraBackWithoutSound) {
    auto sink = std::make_shared<RecordingSink>();
    Log::configure(sink);
    runTask(session->initialize());
    camera.microphoneBusy = true;
    XCameraController* reopened = runTask(session->ensureAudio());
    ASSERT_NE(reopened, nullptr);
    EXPECT_FALSE(reopened->enableAudio());
    EXPECT_EQ(session->controller(), reopened);
    // The silent camera is disposed first, the attempt with audio fails, and a third creation
    // brings the picture back without sound.
    EXPECT_EQ(camera.calls, (std::vector<QString>{"list", "create front", "dispose 1",
                                                  "create front audio", "create front"}));
    EXPECT_NE(std::find(sink->messages.begin(), sink->messages.end(),
                        QStringLiteral("audio camera failed")),
              sink->messages.end());
    // With the microphone free the camera is reopened with it, once.
    camera.microphoneBusy = false;
    XCameraController* withSound = runTask(session->ensureAudio());
    EXPECT_TRUE(withSound->enableAudio());
    // The camera already has sound, so the same controller comes back instead of a new one.
    EXPECT_EQ(runTask(session->ensureAudio()), withSound);
}

// A real file takes the place of the recording, so its deletion can be seen. The first
// stopRecording() comes before any recording and must not reach the camera; the second stops it
// once and removes the file.
TEST_F(CameraSessionTest, StoppingARecordingDeletesItsFileAndOtherwiseDoesNothing) {
    QTemporaryDir folder;
    camera.recordingPath = folder.filePath(QStringLiteral("recording.mp4"));
    QFile recording(camera.recordingPath);
    ASSERT_TRUE(recording.open(QIODevice::WriteOnly));
    recording.write("movie");
    recording.close();

    runTask(session->initialize());
    runTask(session->stopRecording());
    EXPECT_EQ(std::count(camera.calls.begin(), camera.calls.end(), QStringLiteral("stop 1")), 0);
    runTask(session->controller()->startVideoRecording());
    runTask(session->stopRecording());
    EXPECT_EQ(std::count(camera.calls.begin(), camera.calls.end(), QStringLiteral("stop 1")), 1);
    EXPECT_FALSE(session->controller()->value().isRecordingVideo);
    EXPECT_FALSE(QFileInfo::exists(camera.recordingPath)) << "a broken-off recording stays";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
