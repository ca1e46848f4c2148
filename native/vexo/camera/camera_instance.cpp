/*
 * Runs one opened camera: its preview, stills, movies and optional microphone. Camera frames and
 * microphone sound go into one SampleFanout, from which stills take the newest frame and to which
 * a recorder is attached while a movie is made. Events and recording answers are posted to the
 * main thread, while the end of a recording is handled on the session queue. prepare comes first,
 * then startRunning; dispose ends everything and silences later events.
 */
#include "native/vexo/camera/camera_instance.h"

#include "native/vexo/camera/camera_files.h"
#include "native/vexo/media_runtime.h"
#include "vexo/src/async/destroyed_on_main.h"

#include <algorithm>

namespace orvane::camera {
namespace {

// How long a still waits for the camera's first frame.
constexpr std::chrono::milliseconds kFirstFrameWait{1000};

vexo::ValueMap sizeMap(QSizeF size) {
    return {{QStringLiteral("width"), vexo::Value(size.width())},
            {QStringLiteral("height"), vexo::Value(size.height())}};
}

CameraError missingCamera(const QString& id) {
    return {-1, QStringLiteral("Camera %1 not found").arg(id)};
}

} // namespace

// An unknown name counts as portraitUp, so this never fails.
DeviceOrientation orientationFromName(const QString& name) {
    if (name == QLatin1String("landscapeLeft")) {
        return DeviceOrientation::LandscapeLeft;
    }
    if (name == QLatin1String("portraitDown")) {
        return DeviceOrientation::PortraitDown;
    }
    if (name == QLatin1String("landscapeRight")) {
        return DeviceOrientation::LandscapeRight;
    }
    return DeviceOrientation::PortraitUp;
}

// Clockwise and counter-clockwise are easily swapped here: "landscapeLeft" gives 270 and
// "landscapeRight" gives 90. The final return covers a value outside the enum.
int recordingRotationDegrees(DeviceOrientation orientation) {
    switch (orientation) {
    case DeviceOrientation::PortraitUp:
        return 0;
    case DeviceOrientation::LandscapeLeft:
        return 270;
    case DeviceOrientation::PortraitDown:
        return 180;
    case DeviceOrientation::LandscapeRight:
        return 90;
    }
    return 0;
}

std::shared_ptr<CameraInstance> CameraInstance::make(std::int64_t handle, CaptureContext context,
                                                     std::shared_ptr<vexo::FrameMailbox> preview) {
    return vexo::makeDestroyedOnMain<CameraInstance>(MadeOnlyByMake{}, handle, std::move(context),
                                                     std::move(preview));
}

// The fan-out is built from the members _preview and _context, because the parameters of the same
// meaning have been moved from.
CameraInstance::CameraInstance(MadeOnlyByMake, std::int64_t handle, CaptureContext context,
                               std::shared_ptr<vexo::FrameMailbox> preview)
    : _handle(handle)
    , _context(std::move(context))
    , _preview(std::move(preview))
    , _recorderQueue(
          std::make_unique<SerialQueue>(QStringLiteral("vexo.camera.recorder.%1").arg(handle)))
    , _sessionQueue(
          std::make_unique<SerialQueue>(QStringLiteral("vexo.camera.session.%1").arg(handle)))
    , _fanout(std::make_unique<SampleFanout>(_preview, _context.clock)) {}

CameraInstance::~CameraInstance() {
    // Frames stop before the fan-out they feed goes.
    if (_stream) {
        _stream->stop();
    }
    if (_microphone) {
        _microphone->stop();
    }
}

void CameraInstance::setEventHandler(std::function<void(vexo::ValueMap)> handler) {
    _onEvent = std::move(handler);
}

void CameraInstance::runOnSessionQueue(std::function<void()> work) {
    _sessionQueue->post(std::move(work));
}

// Tags the event with this instance's handle and delivers it on the main thread. The weak
// reference keeps a queued event from prolonging the instance's life, and _silenced is read at
// delivery, so an event queued before dispose is dropped if its turn comes afterwards.
void CameraInstance::emit(vexo::ValueMap event) {
    vexo::ValueMap tagged{{QStringLiteral("handle"), vexo::Value(_handle)}};
    for (const auto& [key, value] : event) {
        tagged.insert(key, value);
    }
    postToMain([weak = weak_from_this(), tagged = std::move(tagged)]() mutable {
        auto self = weak.lock();
        if (self && !self->_silenced && self->_onEvent) {
            self->_onEvent(std::move(tagged));
        }
    });
}

// Opens the camera before the microphone, so a camera failure leaves no microphone open. A missing
// microphone is no error: _microphone stays null and movies are recorded without sound.
std::optional<CameraError> CameraInstance::prepare(const QString& cameraId, bool enableAudio) {
    _enableAudio = enableAudio;
    if (auto failed = openDevice(cameraId, false)) {
        return failed;
    }
    // Weak because the instance owns the fan-out that keeps this callback; a strong reference
    // would form a cycle and neither would be freed.
    std::weak_ptr<CameraInstance> weak = weak_from_this();
    _fanout->setFirstFrameSize([weak](QSize size) {
        if (auto self = weak.lock()) {
            self->emit({{QStringLiteral("event"), vexo::Value("previewSizeChanged")},
                        {QStringLiteral("previewSize"), vexo::Value(sizeMap(QSizeF(size)))}});
        }
    });
    if (enableAudio) {
        _microphone = _context.backend->openMicrophone();
    }
    return std::nullopt;
}

// Opens a camera, or with `replacing` swaps the current one and keeps its running state. An id
// that is not listed is refused before the current stream is touched, so that camera carries on.
std::optional<CameraError> CameraInstance::openDevice(const QString& cameraId, bool replacing) {
    const auto devices = _context.backend->devices();
    const bool present =
        std::any_of(devices.begin(), devices.end(),
                    [&](const CameraDevice& device) { return device.id == cameraId; });
    if (!present) {
        return missingCamera(cameraId);
    }
    // Read before the old stream is stopped and reset; afterwards there would be no telling
    // whether the new one should run.
    const bool wasRunning = _stream && _stream->running();
    const QString previousId = _deviceId;
    if (replacing && _stream) {
        // The device is let go first: the new camera may be the same one, opened again.
        _stream->stop();
        _stream.reset();
    }
    CameraError error;
    auto stream = _context.backend->openCamera(cameraId, &error);
    if (!stream) {
        // Tries to go back to the camera that was let go. If a running "a" is to be replaced by
        // "b" and "b" fails, "a" is opened and started again, yet the error for "b" is still
        // returned. If "a" fails too, _stream stays null and startRunning reports that there is no
        // camera.
        if (replacing && !previousId.isEmpty()) {
            CameraError ignored;
            _stream = _context.backend->openCamera(previousId, &ignored);
            if (_stream && wasRunning) {
                startRunning();
            }
        }
        return error;
    }
    _stream = std::move(stream);
    _deviceId = cameraId;
    _previewSize = QSizeF(_stream->frameSize());
    if (wasRunning) {
        startRunning();
    }
    return std::nullopt;
}

// Starting a camera that already runs counts as success and leaves its callbacks in place.
std::optional<CameraError> CameraInstance::startRunning() {
    if (_disposed || !_stream) {
        return CameraError{-1, QStringLiteral("No camera for handle %1").arg(_handle)};
    }
    if (_stream->running()) {
        return std::nullopt;
    }
    // The frame callback keeps a raw pointer, so the stream has to be stopped before the fan-out
    // is destroyed, as the destructor does.
    SampleFanout* fanout = _fanout.get();
    std::weak_ptr<CameraInstance> weak = weak_from_this();
    _stream->start({[fanout](QImage frame) { fanout->pushFrame(std::move(frame)); },
                    [weak](QString description) {
                        if (auto self = weak.lock()) {
                            self->emit(
                                {{QStringLiteral("event"), vexo::Value("sessionError")},
                                 {QStringLiteral("code"), vexo::Value("session_runtime_error")},
                                 {QStringLiteral("description"), vexo::Value(description)}});
                        }
                    }});
    return std::nullopt;
}

// Does nothing without a microphone or when it is already open. Rate and channel count are read
// once here and accompany every chunk, since the callback itself brings only bytes.
void CameraInstance::startMicrophone() {
    if (!_microphone || _microphoneOpen) {
        return;
    }
    SampleFanout* fanout = _fanout.get();
    const int rate = _microphone->sampleRate();
    const int channels = _microphone->channels();
    _microphone->start([fanout, rate, channels](QByteArray samples) {
        fanout->pushSound(std::move(samples), rate, channels);
    });
    _microphoneOpen = true;
}

void CameraInstance::stopMicrophone() {
    if (_microphone && _microphoneOpen) {
        _microphone->stop();
    }
    _microphoneOpen = false;
}

bool CameraInstance::running() const {
    return _stream && _stream->running();
}

// Needs a running camera and may block its caller for up to kFirstFrameWait when no frame has come
// yet. A null frame after the wait gives the same error as a camera that is not running.
std::variant<QString, CameraError> CameraInstance::takePicture() {
    if (!running()) {
        return CameraError{-1, QStringLiteral("Photo connection unavailable")};
    }
    const QImage frame = _fanout->newestFrame(kFirstFrameWait);
    if (frame.isNull()) {
        return CameraError{-1, QStringLiteral("Photo connection unavailable")};
    }
    std::weak_ptr<CameraInstance> weak = weak_from_this();
    return writeStill(frame, _context.folder, [weak](QString line) {
        if (auto self = weak.lock()) {
            self->emit({{QStringLiteral("event"), vexo::Value("diagnostic")},
                        {QStringLiteral("message"), vexo::Value(line)}});
        }
    });
}

// One recording at a time. _recorder and the fan-out are set only after the recorder has started,
// so a failed start leaves the instance ready for another try.
std::optional<CameraError> CameraInstance::startRecorder(DeviceOrientation orientation) {
    if (_recorder) {
        return CameraError{-20, QStringLiteral("Recording already in flight")};
    }
    if (!_stream) {
        return CameraError{-21, QStringLiteral("Video output unavailable")};
    }
    auto file = newCameraFile(_context.folder, QStringLiteral(".mp4"));
    if (auto* error = std::get_if<CameraError>(&file)) {
        return *error;
    }
    // Rotation is fixed for the whole movie from the orientation at its start: LandscapeRight
    // gives 90. The last field says whether the movie gets sound, which follows from having a
    // microphone at all.
    MovieRecorder::Setup setup{std::get<QString>(file), recordingRotationDegrees(orientation),
                               _microphone != nullptr};
    auto recorder = std::make_shared<VideoRecorder>(std::move(setup), _context.writers,
                                                    _context.clock, *_recorderQueue);
    std::weak_ptr<CameraInstance> weak = weak_from_this();
    const auto diagnostic = [weak](QString line) {
        if (auto self = weak.lock()) {
            self->emit({{QStringLiteral("event"), vexo::Value("diagnostic")},
                        {QStringLiteral("message"), vexo::Value(line)}});
        }
    };
    // A movie that ends on its own (its writer failed) takes no more sound: the microphone
    // closes then, not only when the application asks for the movie.
    const auto ended = [weak, ending = std::weak_ptr<VideoRecorder>(recorder)] {
        if (auto self = weak.lock()) {
            self->runOnSessionQueue([self, ending] {
                // By the time this runs the movie may have been forgotten or followed by another,
                // whose microphone must stay open, hence the comparison. The null check matters
                // too: with both recorders gone, two null pointers would compare equal.
                if (self->_recorder && self->_recorder == ending.lock()) {
                    self->stopMicrophone();
                }
            });
        }
    };
    if (auto failed = recorder->start(diagnostic, ended)) {
        return failed;
    }
    // The recorder is attached before the microphone opens, so the first sound already has
    // somewhere to go.
    _recorder = recorder;
    _fanout->setRecorder(std::move(recorder));
    // The microphone is open only while a recording takes its sound, never for the preview.
    startMicrophone();
    return std::nullopt;
}

// Answers through `completion` on the main thread on every path, with error -22 when nothing is
// being recorded.
void CameraInstance::stopRecorder(std::function<void(RecordingOutcome)> completion) {
    if (!_recorder) {
        postToMain([completion = std::move(completion)] {
            completion(CameraError{-22, QStringLiteral("No recording in flight")});
        });
        return;
    }
    std::weak_ptr<CameraInstance> weak = weak_from_this();
    _recorder->stop([weak, completion = std::move(completion)](RecordingOutcome outcome) {
        // The recorder is forgotten on the session queue before the answer goes out, so a start
        // sent after the answer finds none in flight.
        auto self = weak.lock();
        // With the instance gone there is no state left to clear, but the caller still gets its
        // outcome.
        if (!self) {
            postToMain([completion, outcome] { completion(outcome); });
            return;
        }
        self->runOnSessionQueue([self, completion, outcome]() mutable {
            // The recorder took the sound it needed past the stop before it answered.
            self->stopMicrophone();
            self->_fanout->takeRecorder();
            self->_recorder.reset();
            // The reference is moved, not copied, so that the work on the session queue keeps none
            // and a last one is released on the main thread. It is dropped before the completion
            // runs, which therefore does not find the instance held by this call.
            postToMain([self = std::move(self), completion, outcome]() mutable {
                self.reset();
                completion(outcome);
            });
        });
    });
}

// Safe to repeat: the second call returns at once. The flags go up first, so events raised during
// the teardown are not delivered and startRunning refuses from here on. A movie in flight is
// cancelled, not finished, and the microphone is stopped before its pointer is reset. The preview
// is captured by the posted work and so lives until it has been disposed.
void CameraInstance::dispose() {
    if (_disposed) {
        return;
    }
    _disposed = true;
    _silenced = true;
    if (_recorder) {
        _recorder->cancel();
        _recorder.reset();
        _fanout->takeRecorder();
    }
    if (_stream) {
        _stream->stop();
        _stream.reset();
    }
    stopMicrophone();
    _microphone.reset();
    _deviceId.clear();
    // The texture is given up on the main thread, where the registry lives.
    postToMain([preview = _preview] { preview->dispose(); });
}

} // namespace orvane::camera
