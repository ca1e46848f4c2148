/*
 * Carries out the camera screen's operations on a session it does not own and tells its listeners
 * what changed. The operations are coroutines that can outlast the model, so they take a weak
 * handle before waiting and test it before touching members again. `_busy` keeps captures from
 * overlapping, and `_closed` silences notifications and turns late results away. Finished captures
 * pass through `deliver`, which hands over one at most and deletes the file of a refused one.
 * Background commands carry a rising generation number, by which answers to overtaken commands are
 * recognised and dropped.
 */
#include "vexo/src/media/camera/camera_page_model.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

#include <QFile>

namespace vexo {
namespace {

const Logger& pageLog() {
    static const Logger log = Log::tag(QStringLiteral("camera"));
    return log;
}

// Removes whatever effect the camera carries; a failure is only logged, since nothing is shown
// for it and the next command replaces the effect anyway.
QCoro::Task<void> clearEffect(XCameraEffects& effects, std::int64_t generation) {
    // Uses its two arguments and no model state, so a detached call can still finish after the
    // model is gone, as long as the effects object lives.
    try {
        co_await effects.clear(generation);
    } catch (...) {
        pageLog().w(QStringLiteral("background clear failed"), std::current_exception());
    }
}

} // namespace

CameraPageModel::CameraPageModel(CameraSession& session, Setup setup)
    : _session(session)
    , _sessionAlive(weak(&session))
    , _setup(std::move(setup))
    , _photoMode(_setup.filter != CameraFilter::videoOnly)
    , _effects(_setup.effects ? *_setup.effects : XCameraEffects::instance()) {
    // `takePhoto` calls the reader without testing it, so an empty one is replaced here.
    if (!_setup.orientation) {
        _setup.orientation = [] { return DeviceOrientation::portraitUp; };
    }
    // The effect is followed first, so listeners are told after the model has reacted to a new
    // controller.
    _sessionListener = _session.addListener([this] {
        followController();
        changed();
    });
}

CameraPageModel::~CameraPageModel() {
    // The picker's session may be gone before a page that somebody still holds.
    if (_sessionListener && _sessionAlive) {
        _session.removeListener(*_sessionListener);
    }
}

bool CameraPageModel::recording() const {
    // Asked of the controller each time instead of being kept as a flag, so it is also right when
    // a recording ends outside this model. No controller means no recording.
    const XCameraController* camera = _session.controller();
    return camera && camera->value().isRecordingVideo;
}

CameraButtonState CameraPageModel::buttonState() const {
    if (_photoMode) {
        return CameraButtonState::photo;
    }
    return recording() ? CameraButtonState::recording : CameraButtonState::video;
}

bool CameraPageModel::recordsOnLongPress() const {
    return !_busy && !recording() && _setup.filter != CameraFilter::imageOnly;
}

void CameraPageModel::changed() {
    if (!_closed) {
        notifyListeners();
    }
}

void CameraPageModel::setBusy(bool busy) {
    _busy = busy;
    changed();
}

void CameraPageModel::captureError(std::exception_ptr error) {
    pageLog().e(QStringLiteral("camera operation failed"), error);
    if (_closed) {
        return;
    }
    // The general text stands unless the exception is an `XCameraException` with a description.
    // Rethrowing is how the stored exception's type is found out.
    _error = _setup.texts.cameraError;
    try {
        std::rethrow_exception(error);
    } catch (const XCameraException& failure) {
        if (failure.description()) {
            _error = *failure.description();
        }
    } catch (...) {
    }
    changed();
}

bool CameraPageModel::complete(XMediaPtr media) {
    if (_closed || _finished) {
        return false;
    }
    // Set before the handler runs, so a second capture that arrives during or after it is refused.
    _finished = true;
    if (_setup.finish) {
        _setup.finish(std::move(media));
    }
    // Also true when no handler is set: the capture then counts as taken and its file is kept.
    return true;
}

void CameraPageModel::deliver(const Weak<CameraPageModel>& self, XMediaPtr capture) {
    // A capture that comes back after the screen closed (Escape while the photo was made
    // upright, or right after a recording ended) is taken by nobody: it goes at once.
    if (!self || !self->complete(capture)) {
        QFile::remove(capture->file());
    }
}

QCoro::Task<void> CameraPageModel::start() {
    const auto self = weak(this);
    // A screen for photos only never records sound, so it skips the microphone query.
    if (_setup.filter != CameraFilter::imageOnly) {
        co_await refreshMicPermission();
        if (!self) {
            co_return;
        }
    }
    std::exception_ptr failure;
    try {
        XCameraController* camera = co_await _session.initialize();
        if (!self || _closed) {
            co_return;
        }
        // The session can also report failure by returning null without throwing. An empty camera
        // list means there is none; otherwise one exists but could not be used.
        if (!camera) {
            _error = _session.cameras().empty() ? _setup.texts.noCameraFound
                                                : _setup.texts.failedToAccessCamera;
        }
        changed();
        if (camera) {
            co_await readEffects();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self && !_closed) {
        // A camera that exists but does not open reads the same whatever the plug-in said.
        pageLog().e(QStringLiteral("camera operation failed"), failure);
        _error = _session.cameras().empty() ? _setup.texts.noCameraFound
                                            : _setup.texts.failedToAccessCamera;
        changed();
    }
}

QCoro::Task<void> CameraPageModel::takePhoto() {
    if (_closed || _busy) {
        co_return;
    }
    // In video mode the shutter is a toggle: `endVideo` stops a running recording, or passes on to
    // `takeVideo` when there is none.
    if (!_photoMode) {
        co_await endVideo();
        co_return;
    }
    if (recording()) {
        co_return;
    }
    // Set before the first wait, so a second tap during the capture returns at the guard above.
    setBusy(true);
    const auto self = weak(this);
    std::exception_ptr failure;
    try {
        std::optional<CaptureRecord> record;
        // The flash setting and the orientation reader are copied, so the action does not reach
        // into a model that may be gone by the time it runs. `record` is a local of this
        // coroutine, which waits for the action to end.
        const bool flashOn = _flashOn;
        auto orientation = _setup.orientation;
        // Named before the co_await: a temporary callable in a co_await expression is destroyed
        // twice by this compiler.
        CameraSession::Action take = [&record, flashOn,
                                      orientation](XCameraController& camera) -> QCoro::Task<void> {
            // Read just before the picture is taken, so it is the device's position at the capture
            // and not at the opening of the screen.
            const DeviceOrientation physical = orientation();
            const bool front = camera.description().lens == XCameraLens::front;
            const int sensor = camera.description().sensorOrientation;
            // Only a camera facing away has a flash worth firing.
            co_await camera.setFlashMode(flashOn && !front ? XFlashMode::always : XFlashMode::off);
            XFile file = co_await camera.takePicture();
            record = CaptureRecord{std::move(file), front, physical, sensor};
        };
        co_await _session.useController(std::move(take));
        if (record && (!self || _closed)) {
            // Closed while the photo was taken: it is never made upright, nor kept.
            QFile::remove(record->file.path);
        } else if (record) {
            // The model may disappear during this wait too; `deliver` takes the weak handle and
            // treats a missing model like a refusal.
            const QString upright = co_await _setup.normalize(*record);
            // The program's own copy: sending moves it, discarding deletes it.
            deliver(self, std::make_shared<ImageMedia>(upright, std::nullopt, std::nullopt, true));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        captureError(failure);
    }
    setBusy(false);
}

QCoro::Task<void> CameraPageModel::takeVideo() {
    if (_closed || _busy || recording() || _setup.filter == CameraFilter::imageOnly) {
        co_return;
    }
    // Set directly rather than through `setBusy`, so listeners hear once about both changes. A
    // long press in photo mode thus moves the screen to video mode, and a failed start leaves it
    // there.
    _busy = true;
    _photoMode = false;
    changed();
    const auto self = weak(this);
    std::exception_ptr failure;
    try {
        XCameraController* camera = co_await _session.ensureAudio();
        // A screen closed while sound was being set up must not begin a recording, since its
        // `close` has already run and would not stop it.
        if (self && !_closed && camera) {
            CameraSession::Action record = [](XCameraController& open) -> QCoro::Task<void> {
                co_await open.startVideoRecording();
            };
            co_await _session.useController(std::move(record));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        captureError(failure);
    }
    setBusy(false);
}

QCoro::Task<void> CameraPageModel::endVideo() {
    if (_closed || _busy || _setup.filter == CameraFilter::imageOnly) {
        co_return;
    }
    if (!recording()) {
        co_await takeVideo();
        co_return;
    }
    setBusy(true);
    const auto self = weak(this);
    std::exception_ptr failure;
    try {
        std::optional<XFile> file;
        CameraSession::Action stop = [&file](XCameraController& camera) -> QCoro::Task<void> {
            file = co_await camera.stopVideoRecording();
        };
        co_await _session.useController(std::move(stop));
        // Delivered even when the model is gone, because `deliver` then removes the file.
        if (file) {
            deliver(self,
                    std::make_shared<VideoMedia>(file->path, std::nullopt, std::nullopt, true));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        captureError(failure);
    }
    _busy = false;
    // Runs after failures as well. With both modes allowed, a long press goes from photo to video
    // and the end of the recording goes back to photo; a screen for videos only stays in video.
    _photoMode = _setup.filter != CameraFilter::videoOnly;
    changed();
}

void CameraPageModel::setPhoto(bool photo) {
    // The mode is fixed while a capture or recording runs, and a mode the filter rules out is
    // ignored without an error.
    if (_closed || _busy || recording() || photo == _photoMode ||
        (!photo && _setup.filter == CameraFilter::imageOnly) ||
        (photo && _setup.filter == CameraFilter::videoOnly)) {
        return;
    }
    _photoMode = photo;
    changed();
}

void CameraPageModel::toggleFlash() {
    // Only remembered here; the camera gets its flash mode when the next photo is taken.
    _flashOn = !_flashOn;
    changed();
}

QCoro::Task<void> CameraPageModel::flipCamera() {
    if (_closed || _busy || recording()) {
        co_return;
    }
    const auto self = weak(this);
    std::exception_ptr failure;
    try {
        co_await _session.flipCamera();
    } catch (...) {
        failure = std::current_exception();
    }
    // There is no `_closed` test here because `captureError` makes it itself, after logging.
    if (failure && self) {
        captureError(failure);
    }
}

QCoro::Task<void> CameraPageModel::refreshMicPermission() {
    const auto self = weak(this);
    try {
        const bool granted = co_await XCameraController::audioPermissionGranted(_setup.backend);
        // Listeners hear only of a real change, and a failed query keeps the last known answer.
        if (self && !_closed && granted != _micGranted) {
            _micGranted = granted;
            changed();
        }
    } catch (...) {
        pageLog().w(QStringLiteral("microphone status failed"), std::current_exception());
    }
}

QCoro::Task<void> CameraPageModel::requestMicrophone() {
    const auto self = weak(this);
    try {
        co_await XCameraController::requestAudioPermission(_setup.backend);
    } catch (...) {
        pageLog().w(QStringLiteral("microphone request failed"), std::current_exception());
    }
    // The request's own outcome is not used: the status is read again even after a failure, and
    // that reading decides whether the banner is needed.
    if (self) {
        co_await refreshMicPermission();
    }
}

bool CameraPageModel::showsBackground() const {
    return _effectsAvailable && !_error && _session.controller();
}

QCoro::Task<void> CameraPageModel::readEffects() {
    // `readEffects` subscribes once and does so before asking for availability, so no second
    // subscription appears if it runs again.
    if (!_effectStatuses.isActive()) {
        _effectStatuses =
            _effects.statuses([this](const XCameraEffectStatus& status) { statusArrived(status); });
    }
    const auto self = weak(this);
    // A failed query counts as unavailable, which also withdraws an earlier yes.
    bool available = false;
    try {
        available = co_await _effects.available();
    } catch (...) {
        pageLog().w(QStringLiteral("background effects unknown"), std::current_exception());
    }
    if (self && !_closed && available != _effectsAvailable) {
        _effectsAvailable = available;
        changed();
    }
}

QCoro::Task<void> CameraPageModel::setBackground(XCameraEffect effect) {
    if (_closed || !_effectsAvailable || effect == _background) {
        co_return;
    }
    // The choice shows at once, before the host answers; `stopBackground` takes it back if the
    // command is refused or fails.
    _background = effect;
    _backgroundNotice.reset();
    changed();
    co_await applyBackground();
}

QCoro::Task<void> CameraPageModel::applyBackground() {
    const XCameraEffect effect = _background;
    if (effect == XCameraEffect::none) {
        _effectHandle.reset();
        // A clear is not announced: it is idle as soon as it is sent.
        _effectPhase = XCameraEffectPhase::idle;
        // A clear takes a new generation too, so a late status of the removed effect no longer
        // matches.
        co_await clearEffect(_effects, ++_effectGeneration);
        co_return;
    }
    const XCameraController* camera = _session.controller();
    const std::optional<std::int64_t> handle = camera ? camera->handle() : std::nullopt;
    if (!handle) {
        // Sent once the session has a camera again.
        co_return;
    }
    // If blur went out as generation 4 and dim follows as 5, a late failure of 4 is ignored and
    // dim stays.
    const std::int64_t generation = ++_effectGeneration;
    // Stored before the wait, so session changes in the meantime find the same handle in
    // `followController` and do not send the command again.
    _effectHandle = handle;
    // Until the host says where the new command stands.
    _effectPhase = XCameraEffectPhase::idle;
    const QString track = XCameraEffects::trackName(*handle);
    const auto self = weak(this);
    std::exception_ptr failure;
    try {
        co_await _effects.setEffect(track, effect, generation);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        pageLog().w(QStringLiteral("background effect refused"), failure);
        // Only the newest command may stop the background; a refusal of an overtaken one is just
        // logged.
        if (self && generation == _effectGeneration) {
            stopBackground();
        }
    }
}

void CameraPageModel::followController() {
    if (_closed || _background == XCameraEffect::none) {
        return;
    }
    const XCameraController* camera = _session.controller();
    const std::optional<std::int64_t> handle = camera ? camera->handle() : std::nullopt;
    // A camera reopened (for sound, say) is a new track: the effect follows it.
    if (handle && handle != _effectHandle) {
        detach(applyBackground());
    }
}

void CameraPageModel::statusArrived(const XCameraEffectStatus& status) {
    if (_closed || status.generation != _effectGeneration) {
        return;
    }
    // Idle for the effect's own generation: the host dropped it before it ever showed.
    if (_background != XCameraEffect::none &&
        (status.phase == XCameraEffectPhase::failed || status.phase == XCameraEffectPhase::idle)) {
        stopBackground();
        return;
    }
    if (status.phase != _effectPhase) {
        _effectPhase = status.phase;
        changed();
    }
}

void CameraPageModel::stopBackground() {
    _background = XCameraEffect::none;
    _effectPhase = XCameraEffectPhase::idle;
    _backgroundNotice = _setup.texts.backgroundStopped;
    // The host may still hold the failed effect on the track: let it go.
    _effectHandle.reset();
    // The new generation also shuts out further statuses of the failed command, so the notice is
    // raised once for it.
    detach(clearEffect(_effects, ++_effectGeneration));
    changed();
}

QCoro::Task<void> CameraPageModel::close() {
    if (_closed) {
        co_return;
    }
    // Set before anything else, so waiting operations see it when they resume and the session's
    // changes during the stop reach no listener.
    _closed = true;
    _effectStatuses.cancel();
    if (_background != XCameraEffect::none || _effectHandle) {
        // The picker's cell goes on showing this camera: without the effect.
        _background = XCameraEffect::none;
        _effectHandle.reset();
        detach(clearEffect(_effects, ++_effectGeneration));
    }
    try {
        // Ends the recording but leaves the session open for its owner. Nothing after this wait
        // touches a member, so the model may go meanwhile.
        co_await _session.stopRecording();
    } catch (...) {
        pageLog().w(QStringLiteral("cancel recording failed"), std::current_exception());
    }
}

} // namespace vexo
