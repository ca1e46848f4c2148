/*
 * Answers the camera calls from fields the test sets, so code above the backend runs without a
 * device. A call first writes its line to the shared log, where it logs at all, and then reads the
 * fields that decide its answer. Permission queries, initialize and the orientation lock leave no
 * line, so a test cannot count them there. Failures are thrown inside the coroutines and reach the
 * caller when it awaits the task.
 */
#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/camera/x_camera.h"

#include <optional>
#include <vector>

namespace vexo::test {

// The host's camera as a script on the app's side: it logs each call and can hold the create
// of a camera until the test lets it go.
class ScriptedCamera final : public XCameraBackend {
public:
    QCoro::Task<std::vector<XCameraDescription>> availableCameras() override {
        calls.push_back(QStringLiteral("list"));
        // A copy: g++ 12 moves a member named in co_return, which would empty the list.
        std::vector<XCameraDescription> listed = cameras;
        co_return listed;
    }
    QCoro::Task<bool> cameraPermissionGranted() override { co_return cameraGranted; }
    QCoro::Task<bool> requestCameraPermission() override { co_return true; }
    QCoro::Task<bool> audioPermissionGranted() override { co_return microphoneGranted; }
    QCoro::Task<bool> requestAudioPermission() override { co_return true; }
    QCoro::Task<XCameraCreateResult> create(QString cameraId, bool enableAudio) override {
        calls.push_back(QStringLiteral("create %1%2").arg(cameraId, enableAudio ? " audio" : ""));
        if (holdCreate) {
            // The copy shares its state with the test's promise and lives in the coroutine frame,
            // so the wait does not depend on the optional staying set.
            const Promise<void> released = *holdCreate;
            co_await released.result();
        }
        // Read after the hold, so a test can decide on the failure while a create is already
        // waiting.
        if (failCreate) {
            throw XCameraException(QStringLiteral("init_failed"), QStringLiteral("camera busy"));
        }
        // Only a create with audio fails here; the same camera opens when asked again without it.
        if (enableAudio && microphoneBusy) {
            throw XCameraException(QStringLiteral("audio_busy"));
        }
        XCameraCreateResult created;
        // Handles count up from 1 and a failed create uses none, so "dispose 1" in the log means
        // the first camera that opened.
        created.handle = nextHandle++;
        created.textureId = 1;
        created.previewSize = QSizeF(1280, 720);
        co_return created;
    }
    QCoro::Task<void> initialize(std::int64_t) override { co_return; }
    QCoro::Task<XCameraPreviewGeometry> setDescription(std::int64_t, QString id) override {
        calls.push_back(QStringLiteral("switch %1").arg(id));
        XCameraPreviewGeometry geometry;
        geometry.previewSize = QSizeF(1280, 720);
        co_return geometry;
    }
    QCoro::Task<void> lockCaptureOrientation(std::int64_t) override { co_return; }
    QCoro::Task<XFile> takePicture(std::int64_t, DeviceOrientation) override {
        calls.push_back(QStringLiteral("photo"));
        if (pictureFailure) {
            throw *pictureFailure;
        }
        XFile file;
        file.path = QStringLiteral("/tmp/p.jpg");
        co_return file;
    }
    QCoro::Task<void> startVideoRecording(std::int64_t, DeviceOrientation) override {
        calls.push_back(QStringLiteral("record"));
        co_return;
    }
    QCoro::Task<XFile> stopVideoRecording(std::int64_t handle) override {
        calls.push_back(QStringLiteral("stop %1").arg(handle));
        XFile file;
        file.path = recordingPath;
        co_return file;
    }
    QCoro::Task<void> setFlashMode(std::int64_t, XFlashMode mode) override {
        // Any mode other than always is logged as "flash off".
        calls.push_back(mode == XFlashMode::always ? QStringLiteral("flash always")
                                                   : QStringLiteral("flash off"));
        co_return;
    }
    QCoro::Task<void> disposeInstance(std::int64_t handle) override {
        calls.push_back(QStringLiteral("dispose %1").arg(handle));
        co_return;
    }
    EventSubscription events(std::int64_t, EventHandler, FailureHandler) override { return {}; }

    std::vector<XCameraDescription> cameras{{QStringLiteral("back"), XCameraLens::back, 0},
                                            {QStringLiteral("front"), XCameraLens::front, 0}};
    std::vector<QString> calls;
    std::optional<Promise<void>> holdCreate;
    bool microphoneBusy = false;
    bool microphoneGranted = true;
    bool cameraGranted = true;
    bool failCreate = false;
    std::optional<XCameraException> pictureFailure;
    std::int64_t nextHandle = 1;
    // What a stopped recording answers.
    QString recordingPath = QStringLiteral("/tmp/v.mp4");
};

} // namespace vexo::test
