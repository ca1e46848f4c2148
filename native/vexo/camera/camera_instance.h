#pragma once

#include "native/vexo/camera/camera_backend.h"
#include "native/vexo/camera/movie_writer.h"
#include "native/vexo/camera/sample_fanout.h"
#include "native/vexo/camera/serial_queue.h"
#include "native/vexo/camera/video_recorder.h"
#include "vexo/src/channels/value.h"
#include "vexo/src/host/texture_registry.h"

#include <QSizeF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace orvane::camera {

// The four orientations the channel names; only a recording's rotation depends on them.
enum class DeviceOrientation { PortraitUp, LandscapeLeft, PortraitDown, LandscapeRight };
// An exact name, else portraitUp.
DeviceOrientation orientationFromName(const QString& name);
// The clockwise turn a recording is shown with.
int recordingRotationDegrees(DeviceOrientation orientation);

// What every instance captures with and writes to.
struct CaptureContext {
    std::shared_ptr<CameraBackend> backend;
    MovieWriterFactory writers;
    // The private folder of stills and movies.
    QString folder;
    Clock clock;
};

// One opened camera under a handle: its stream, the microphone when asked for (open only while a
// recording runs), the fan-out into the preview texture, stills and the recording in flight, and
// the queues its work runs on (the camera and the microphone deliver on threads of their own). The
// plug-in runs every step on `sessionQueue` in call order; events reach `onEvent` on the main
// thread, tagged with the handle, until the teardown.
class CameraInstance : public std::enable_shared_from_this<CameraInstance> {
    // Only `make` constructs: the camera's and the queues' threads hold the instance for a
    // moment, and one of them letting go last must not destroy it there.
    struct MadeOnlyByMake {
        explicit MadeOnlyByMake() = default;
    };

public:
    // Main thread; `preview` is the registered mailbox of the preview texture. The instance is
    // destroyed on the main thread, whichever thread lets go of it last.
    static std::shared_ptr<CameraInstance> make(std::int64_t handle, CaptureContext context,
                                                std::shared_ptr<vexo::FrameMailbox> preview);
    CameraInstance(MadeOnlyByMake, std::int64_t handle, CaptureContext context,
                   std::shared_ptr<vexo::FrameMailbox> preview);
    ~CameraInstance();

    std::int64_t handle() const { return _handle; }
    std::int64_t textureId() const { return _preview->textureId(); }
    bool enableAudio() const { return _enableAudio; }
    // Main thread.
    void setEventHandler(std::function<void(vexo::ValueMap)> handler);
    void runOnSessionQueue(std::function<void()> work);
    const SerialQueue& sessionQueue() const { return *_sessionQueue; }
    SampleFanout& fanout() { return *_fanout; }

    // Everything below on the session queue.
    std::optional<CameraError> prepare(const QString& cameraId, bool enableAudio);
    // Switching to another camera restores the previous one when the new one fails to open.
    std::optional<CameraError> openDevice(const QString& cameraId, bool replacing);
    QString deviceId() const { return _deviceId; }
    QSizeF previewSize() const { return _previewSize; }
    std::optional<CameraError> startRunning();
    bool running() const;
    void setFlashOn(bool on) { _flashOn = on; }
    bool flashOn() const { return _flashOn; }
    void lockOrientation(std::optional<DeviceOrientation> orientation) {
        _lockedOrientation = orientation;
    }
    std::optional<DeviceOrientation> lockedOrientation() const { return _lockedOrientation; }
    std::variant<QString, CameraError> takePicture();
    std::optional<CameraError> startRecorder(DeviceOrientation orientation);
    // No recording in flight: the outcome is the "No recording in flight" error at once. The
    // completion runs on the main thread, after the recorder was forgotten.
    void stopRecorder(std::function<void(RecordingOutcome)> completion);
    // Ends a recording (dropping its file), stops the camera and the microphone and gives up the
    // preview texture. Idempotent.
    void dispose();
    bool disposed() const { return _disposed; }

private:
    void emit(vexo::ValueMap event);
    void startMicrophone();
    void stopMicrophone();

    const std::int64_t _handle;
    CaptureContext _context;
    std::shared_ptr<vexo::FrameMailbox> _preview;
    std::function<void(vexo::ValueMap)> _onEvent;
    // Set by the teardown: events still on their way to the main thread are dropped.
    std::atomic<bool> _silenced{false};

    // The session queue is declared last so that it ends first: its steps may still post to the
    // recorder queue.
    std::unique_ptr<SerialQueue> _recorderQueue;
    std::unique_ptr<SerialQueue> _sessionQueue;
    std::unique_ptr<SampleFanout> _fanout;

    std::unique_ptr<CameraStream> _stream;
    // Made by `prepare` when asked for, opened only from the start of a recording to its end.
    std::unique_ptr<MicrophoneStream> _microphone;
    bool _microphoneOpen = false;
    QString _deviceId;
    QSizeF _previewSize;
    bool _enableAudio = false;
    bool _flashOn = false;
    bool _disposed = false;
    std::optional<DeviceOrientation> _lockedOrientation;
    std::shared_ptr<VideoRecorder> _recorder;
};

} // namespace orvane::camera
