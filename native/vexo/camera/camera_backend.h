#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane::camera {

// The steady clock frames and sound are stamped with; tests script their own.
using Clock = std::function<std::chrono::microseconds()>;
std::chrono::microseconds steadyNow();

// A failure of the camera, its stills or its recorder: a negative code and the text the channel
// answers with.
struct CameraError {
    int code = -1;
    QString description;

    friend bool operator==(const CameraError&, const CameraError&) = default;
};

// Where a camera faces, in the order cameras are offered. Webcams do not say; a camera that does
// not say counts as facing the user.
enum class CameraPosition { back, front, unspecified };

// One camera the backend can open.
struct CameraDevice {
    QString id;
    QString name;
    CameraPosition position = CameraPosition::unspecified;
};

// `devices` as they are offered: back cameras first, then front ones, then those that do not say
// where they face; each group keeps the order the system listed them in.
std::vector<CameraDevice> inOfferOrder(std::vector<CameraDevice> devices);

// Interleaved signed 16-bit sound, stamped by the fan-out with the steady time of its first
// sample.
struct SoundChunk {
    QByteArray samples;
    int sampleRate = 48000;
    int channels = 1;
    std::chrono::microseconds at{0};

    int frameCount() const { return channels > 0 ? int(samples.size() / (2 * channels)) : 0; }
    std::chrono::microseconds duration() const {
        return sampleRate > 0
                   ? std::chrono::microseconds(std::int64_t(frameCount()) * 1000000 / sampleRate)
                   : std::chrono::microseconds(0);
    }
    std::chrono::microseconds end() const { return at + duration(); }
};

// One opened camera. Frames arrive as `QImage::Format_RGB32`, unrotated and unmirrored, on a
// thread of the stream's own; they stop before `stop` returns.
class CameraStream {
public:
    struct Callbacks {
        std::function<void(QImage)> frame;
        std::function<void(QString)> runtimeError;
    };

    virtual ~CameraStream() = default;
    // The size of the frames the camera was opened at.
    virtual QSize frameSize() const = 0;
    virtual void start(Callbacks callbacks) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

// The default microphone, opened. Sound arrives on a thread of the stream's own and stops before
// `stop` returns.
class MicrophoneStream {
public:
    virtual ~MicrophoneStream() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0;
    virtual void start(std::function<void(QByteArray samples)> sound) = 0;
    virtual void stop() = 0;
};

// What the camera plug-in captures with: Qt Multimedia's V4L2 cameras in the program, the
// synthetic test camera in tests and with ORVANE_CAMERA=synthetic, nothing with
// ORVANE_CAMERA=none. Any thread; a device that another stream of the backend still holds is
// opened once that stream lets it go.
class CameraBackend {
public:
    virtual ~CameraBackend() = default;
    virtual std::vector<CameraDevice> devices() = 0;
    // `error` receives why when nothing is answered.
    virtual std::unique_ptr<CameraStream> openCamera(const QString& id, CameraError* error) = 0;
    // Nothing when there is no microphone.
    virtual std::unique_ptr<MicrophoneStream> openMicrophone() = 0;
    // Whether there is a microphone to open, without opening it.
    virtual bool hasMicrophone() = 0;
};

using CameraBackendFactory = std::function<std::shared_ptr<CameraBackend>()>;

// A backend without cameras or microphone (ORVANE_CAMERA=none, or no media module).
std::shared_ptr<CameraBackend> makeEmptyCameraBackend();

// The backend `make` gives, made when first used: the machine's cameras live in the media
// module, which the program opens only when something needs it.
std::shared_ptr<CameraBackend> makeLazyCameraBackend(CameraBackendFactory make);

} // namespace orvane::camera
