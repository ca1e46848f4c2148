/*
 * Connects Qt Multimedia to the camera and microphone interfaces. Each stream owns a thread and a
 * context object living on it; runOn() carries work there and blocks until it is done, so the Qt
 * objects are created, used and deleted on one thread. The backend lists cameras by a text id, and
 * openCamera() looks that id up again. Captured data leaves through the callbacks given to
 * start(), which are called on capture threads and not on the caller's.
 */
#include "native/vexo/camera/qt_camera_backend.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QIODevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>

namespace orvane::camera {
namespace {

// Runs `work` on `thread`'s event loop and waits for it.
void runOn(QObject* context, const std::function<void()>& work) {
    // A blocking queued call to the current thread would deadlock, so the work runs directly in
    // that case.
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    // The caller waits, so lambdas may capture its locals by reference. The target thread must be
    // running its event loop, or this never returns.
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

// Devices are enumerated afresh, so a camera unplugged since it was listed gives an empty result.
// The id is built as in devices(), which makes the two comparable.
std::optional<QCameraDevice> findCamera(const QString& id) {
    for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(device.id()) == id) {
            return device;
        }
    }
    return std::nullopt;
}

// The camera's objects live on a thread of their own, where Qt Multimedia delivers frames.
class QtCameraStream final : public CameraStream {
public:
    explicit QtCameraStream(const QCameraDevice& device) {
        _thread.setObjectName(QStringLiteral("vexo.camera.qt"));
        // The context moves before the thread starts, and the Qt objects are then created inside
        // runOn(): a child must live on the same thread as its parent.
        _context.moveToThread(&_thread);
        _thread.start();
        runOn(&_context, [&] {
            _camera = new QCamera(device, &_context);
            _sink = new QVideoSink(&_context);
            _session = new QMediaCaptureSession(&_context);
            _session->setCamera(_camera);
            _session->setVideoSink(_sink);
            // value(0) gives an invalid QSize when the list is empty, where indexing would be out
            // of bounds.
            _size = device.photoResolutions().value(0);
            const auto formats = device.videoFormats();
            for (const auto& format : formats) {
                // The first 1280x720 format wins, whatever its frame rate or pixel format. Without
                // one the camera keeps its default format.
                if (format.resolution() == QSize(1280, 720)) {
                    _camera->setCameraFormat(format);
                    _size = format.resolution();
                    break;
                }
            }
        });
    }
    ~QtCameraStream() override {
        stop();
        // The children are deleted on their own thread while its event loop still runs, so
        // _context has none left when it is destroyed later. Only then is the thread ended,
        // because a QThread must not be destroyed while running.
        runOn(&_context, [&] {
            delete _session;
            delete _sink;
            delete _camera;
        });
        _thread.quit();
        _thread.wait();
    }

    QSize frameSize() const override { return _size; }

    void start(Callbacks callbacks) override {
        runOn(&_context, [&] {
            QObject::connect(
                _sink, &QVideoSink::videoFrameChanged, &_context,
                [this, frame = callbacks.frame](const QVideoFrame& video) {
                    // Late frames are dropped rather than queued.
                    if (_busy.exchange(true)) {
                        return;
                    }
                    QImage image = video.toImage().convertToFormat(QImage::Format_RGB32);
                    // Cleared before the callback, so the flag covers the conversion alone and not
                    // the time the receiver takes.
                    _busy = false;
                    frame(std::move(image));
                },
                Qt::DirectConnection);
            QObject::connect(_camera, &QCamera::errorOccurred, &_context,
                             [error = callbacks.runtimeError](QCamera::Error, const QString& text) {
                                 if (error) {
                                     error(text);
                                 }
                             });
            _camera->start();
        });
        _running = true;
    }
    void stop() override {
        // Tells whether start() was called last, not whether the camera really delivers. It is
        // atomic so that other threads can read it.
        _running = false;
        runOn(&_context, [&] {
            if (_camera) {
                _camera->stop();
                // Removes just the connections made with _context as receiver, leaving those
                // inside Qt Multimedia alone. A later start() can then connect again without
                // doubling the frames.
                QObject::disconnect(_sink, nullptr, &_context, nullptr);
                QObject::disconnect(_camera, nullptr, &_context, nullptr);
            }
        });
    }
    bool running() const override { return _running; }

private:
    QThread _thread;
    QObject _context;
    QCamera* _camera = nullptr;
    QVideoSink* _sink = nullptr;
    QMediaCaptureSession* _session = nullptr;
    QSize _size;
    std::atomic<bool> _busy{false};
    std::atomic<bool> _running{false};
};

class QtMicrophone final : public MicrophoneStream {
public:
    explicit QtMicrophone(const QAudioDevice& device) : _device(device) {
        // One channel of 16-bit samples takes 2 bytes per frame, so 10 ms is 480 frames or 960
        // bytes.
        _format.setSampleRate(48000);
        _format.setChannelCount(1);
        _format.setSampleFormat(QAudioFormat::Int16);
        _thread.setObjectName(QStringLiteral("vexo.camera.mic"));
        _context.moveToThread(&_thread);
        _thread.start();
    }
    ~QtMicrophone() override {
        // Needed before quit(), since the source has to be deleted through the thread's event
        // loop.
        stop();
        _thread.quit();
        _thread.wait();
    }
    int sampleRate() const override { return _format.sampleRate(); }
    int channels() const override { return _format.channelCount(); }
    void start(std::function<void(QByteArray)> sound) override {
        runOn(&_context, [&] {
            // A second start replaces the source: the old one stops capturing first.
            closeSource();
            _source = new QAudioSource(_device, _format, &_context);
            QIODevice* input = _source->start();
            // No sound arrives in this case; the source stays in _source until closeSource() frees
            // it.
            if (!input) {
                return;
            }
            QObject::connect(input, &QIODevice::readyRead, &_context,
                             [input, sound] { sound(input->readAll()); });
        });
    }
    void stop() override {
        runOn(&_context, [&] { closeSource(); });
    }

private:
    // On the microphone's thread.
    void closeSource() {
        // The check and the reset to null let this run repeatedly, as when the destructor follows
        // a stop() or no start() ever came.
        if (_source) {
            _source->stop();
            delete _source;
            _source = nullptr;
        }
    }

    QAudioDevice _device;
    QAudioFormat _format;
    QThread _thread;
    QObject _context;
    QAudioSource* _source = nullptr;
};

CameraPosition positionOf(const QCameraDevice& device) {
    switch (device.position()) {
    case QCameraDevice::BackFace:
        return CameraPosition::back;
    case QCameraDevice::FrontFace:
        return CameraPosition::front;
    // Covers cameras for which Qt reports no facing.
    default:
        return CameraPosition::unspecified;
    }
}

class QtCameraBackend final : public CameraBackend {
public:
    std::vector<CameraDevice> devices() override {
        std::vector<CameraDevice> found;
        for (const QCameraDevice& device : QMediaDevices::videoInputs()) {
            found.push_back(
                {QString::fromUtf8(device.id()), device.description(), positionOf(device)});
        }
        return found;
    }
    // `error` must point to a real object, because it is written without a check; on success it is
    // left untouched.
    std::unique_ptr<CameraStream> openCamera(const QString& id, CameraError* error) override {
        const auto device = findCamera(id);
        if (!device) {
            *error = {-1, QStringLiteral("Camera %1 not found").arg(id)};
            return nullptr;
        }
        return std::make_unique<QtCameraStream>(*device);
    }
    std::unique_ptr<MicrophoneStream> openMicrophone() override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            return nullptr;
        }
        return std::make_unique<QtMicrophone>(device);
    }
    // The default input can change after this answer, so callers of openMicrophone() still have to
    // handle null.
    bool hasMicrophone() override { return !QMediaDevices::defaultAudioInput().isNull(); }
};

} // namespace

// An image already in RGB32 is returned as it is, which saves a conversion. A frame that cannot be
// turned into an image comes back as a null QImage.
QImage cameraFrameImage(const QVideoFrame& frame) {
    QImage image = frame.toImage();
    return image.format() == QImage::Format_RGB32 ? image
                                                  : image.convertToFormat(QImage::Format_RGB32);
}

// Streams keep no reference to the backend, so they may outlive it.
std::shared_ptr<CameraBackend> makeQtCameraBackend() {
    return std::make_shared<QtCameraBackend>();
}

} // namespace orvane::camera
