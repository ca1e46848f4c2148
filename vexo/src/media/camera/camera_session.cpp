/*
 * Runs the operations on one shared camera strictly one after another. Each queued operation waits
 * for the promise of the one before it and completes its own when it ends, so opening, flipping
 * and reopening with sound cannot overlap. The session may be closed or destroyed during any wait,
 * which is why code checks a weak reference and the disposed flag before touching members again.
 * Closing refuses new work, lets the running operation finish and then closes the controller.
 */
#include "vexo/src/media/camera/camera_session.h"

#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"

#include <QFile>

#include <algorithm>

namespace vexo {
namespace {

const Logger& sessionLog() {
    static const Logger log = Log::tag(QStringLiteral("camera"));
    return log;
}

// Closes a controller, its failure only logged: the camera is gone either way.
QCoro::Task<void> closeQuietly(std::unique_ptr<XCameraController> controller) {
    // Null is allowed, as a session may end with no camera open. The parameter lives in the
    // coroutine's frame, so the controller survives until its close has finished.
    if (!controller) {
        co_return;
    }
    try {
        co_await controller->close();
    } catch (...) {
        sessionLog().w(QStringLiteral("camera close failed"), std::current_exception());
    }
}

} // namespace

CameraSession::CameraSession(XCameraBackend* backend,
                             XCameraController::OrientationReader orientation)
    : _backend(backend ? backend : &XCameraBackend::instance())
    , _orientation(std::move(orientation)) {
    // The first operation has no predecessor; with an incomplete tail it would wait forever.
    _tail.complete();
}

CameraSession::~CameraSession() {
    // Needed just when close() has not run, since that has already taken the controller. The
    // detached task owns the controller and can outlive the session.
    if (!_disposed) {
        _disposed = true;
        detach(closeQuietly(std::move(_controller)));
    }
    Emitter::dispose();
}

// A QCoro task starts running when called, so places in the queue follow call order. An action
// must not await another enqueue() on this session: that one would wait for the action itself to
// end. This is why the actions call open() directly.
QCoro::Task<XCameraController*> CameraSession::enqueue(Operation action) {
    if (_disposed) {
        co_return nullptr;
    }
    // The old tail has to be taken before it is replaced. With A running, B waits on A's promise
    // and leaves its own as the tail, on which C then waits.
    const Promise<void> previous = _tail;
    Promise<void> mine;
    _tail = mine;
    // The next operation starts once this one ends, however it ends.
    struct Release {
        // A destructor covers each way out, including an exception and the early return after the
        // wait; a missed completion would block all later operations.
        Promise<void> promise;
        ~Release() { promise.complete(); }
    } release{mine};
    const auto self = weak(this);
    co_await previous.result();
    if (!self || _disposed) {
        co_return nullptr;
    }
    // The action is held in this coroutine's frame, so the captures its own coroutine reads stay
    // valid until it ends.
    co_return co_await action();
}

QCoro::Task<XCameraController*> CameraSession::initialize() {
    return enqueue([this]() -> QCoro::Task<XCameraController*> {
        // Of two calls made at once, the second runs after the first and gets the camera that one
        // opened.
        if (_controller) {
            co_return _controller.get();
        }
        const auto self = weak(this);
        auto cameras = co_await vexoAvailableCameras(_backend);
        if (!self || _disposed) {
            co_return nullptr;
        }
        // Stored after the check, because the member is gone if the session was destroyed while
        // the list was loading. flipCamera() later chooses from this list.
        _cameras = std::move(cameras);
        if (_cameras.empty()) {
            co_return nullptr;
        }
        const auto front = std::find_if(_cameras.begin(), _cameras.end(), [](const auto& camera) {
            return camera.lens == XCameraLens::front;
        });
        co_return co_await open(front != _cameras.end() ? *front : _cameras.front(), false);
    });
}

// Must run inside a queued operation. The controller becomes the session's once it is initialized
// and its orientation locked, so listeners do not meet a half-opened camera. Returns null if the
// session ended meanwhile.
QCoro::Task<XCameraController*> CameraSession::open(XCameraDescription description,
                                                    bool enableAudio) {
    auto controller = std::make_unique<XCameraController>(std::move(description), enableAudio,
                                                          _backend, _orientation);
    const auto self = weak(this);
    std::exception_ptr failure;
    try {
        co_await controller->initialize();
        if (self && !_disposed) {
            co_await controller->lockCaptureOrientation();
        }
        if (self && !_disposed) {
            XCameraController* opened = controller.get();
            publish(std::move(controller));
            co_return opened;
        }
    } catch (...) {
        // C++ forbids co_await in a catch block, so the exception is kept, the controller closed
        // below, and the exception then rethrown to the caller.
        failure = std::current_exception();
    }
    co_await closeQuietly(std::move(controller));
    if (failure) {
        std::rethrow_exception(failure);
    }
    co_return nullptr;
}

void CameraSession::publish(std::unique_ptr<XCameraController> controller) {
    if (_disposed) {
        detach(closeQuietly(std::move(controller)));
        return;
    }
    _controller = std::move(controller);
    notifyListeners();
}

QCoro::Task<void> CameraSession::useController(Action action) {
    // Named before the co_await: a temporary callable in a co_await expression is destroyed
    // twice by this compiler.
    Operation run = [this, action = std::move(action)]() -> QCoro::Task<XCameraController*> {
        // With no camera open the action is skipped and the call ends normally.
        if (_controller) {
            co_await action(*_controller);
        }
        co_return nullptr;
    };
    co_await enqueue(std::move(run));
}

QCoro::Task<void> CameraSession::flipCamera() {
    return useController([this](XCameraController& camera) -> QCoro::Task<void> {
        if (camera.value().isRecordingVideo) {
            co_return;
        }
        const XCameraLens lens = camera.description().lens;
        // Takes the first camera whose lens differs. With front, back, back in the list, front
        // leads to the first back one, and either back one leads to front again. The controller
        // object stays the same.
        const auto other = std::find_if(_cameras.begin(), _cameras.end(),
                                        [lens](const auto& c) { return c.lens != lens; });
        if (other == _cameras.end()) {
            co_return;
        }
        const auto self = weak(this);
        co_await camera.setDescription(*other);
        co_await camera.lockCaptureOrientation();
        if (self && !_disposed) {
            notifyListeners();
        }
    });
}

QCoro::Task<XCameraController*> CameraSession::ensureAudio() {
    return enqueue([this]() -> QCoro::Task<XCameraController*> {
        // Also the way out when no camera is open: the result is then null.
        if (!_controller || _controller->enableAudio()) {
            co_return _controller.get();
        }
        // Copied first, because the controller is moved away on the next line and both attempts to
        // reopen need it.
        const XCameraDescription description = _controller->description();
        auto old = std::move(_controller);
        // Listeners learn that the session has no controller before the old one starts closing, so
        // they can let go of it. The close is then awaited, so that the device is released before
        // it is opened again.
        notifyListeners();
        const auto self = weak(this);
        co_await closeQuietly(std::move(old));
        if (!self || _disposed) {
            co_return nullptr;
        }
        try {
            co_return co_await open(description, true);
        } catch (const XCameraException&) {
            // The microphone is held elsewhere: the camera comes back without sound.
            sessionLog().w(QStringLiteral("audio camera failed"), std::current_exception());
        }
        // Checked again because the failed attempt suspended too. An error other than
        // XCameraException does not get here and leaves the session without a controller, as does
        // a failure of the open below.
        if (!self || _disposed) {
            co_return nullptr;
        }
        co_return co_await open(description, false);
    });
}

QCoro::Task<void> CameraSession::stopRecording() {
    return useController([](XCameraController& camera) -> QCoro::Task<void> {
        if (camera.value().isRecordingVideo) {
            const XFile file = co_await camera.stopVideoRecording();
            // Nobody takes a recording that was broken off: it must not stay on disk.
            if (!file.path.isEmpty()) {
                QFile::remove(file.path);
            }
        }
    });
}

QCoro::Task<void> CameraSession::close() {
    // The first call does the work; later ones wait on the same promise.
    if (!_closed) {
        _closed = Promise<void>();
        // Set before anything else, so operations still queued return null at their turn.
        // Listeners are notified after the controller is taken and before the emitter is disposed,
        // which lets them see it gone.
        _disposed = true;
        auto controller = std::move(_controller);
        notifyListeners();
        Emitter::dispose();
        // The lambda captures nothing and gets all it needs as parameters, which are kept in the
        // coroutine's frame, so it can finish after the session is destroyed. Waiting for the tail
        // keeps the controller alive for an operation still using it.
        detach([](Promise<void> tail, std::unique_ptr<XCameraController> controller,
                  Promise<void> closed) -> QCoro::Task<void> {
            co_await tail.result();
            co_await closeQuietly(std::move(controller));
            closed.complete();
        }(_tail, std::move(controller), *_closed));
    }
    // A local copy, since the session may be destroyed while this waits.
    const Promise<void> closed = *_closed;
    co_await closed.result();
}

void CameraSession::dispose() {
    detach(close());
}

} // namespace vexo
