#pragma once

// Plays a local video file through the host's video player ("vexo/video" and
// "vexo/video/events"): the host decodes the frames into an external texture, the controller
// drives playback by handle and holds the playback state as its value, and XVideoPlayerView
// shows the texture.

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/handle_events.h"
#include "vexo/src/core/emitter.h"

#include <QSizeF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class QWidget;

namespace vexo {

class BinaryMessenger;
class XVideoPlayerView;

using Millis = std::chrono::milliseconds;

struct XDurationRange {
    Millis start{0};
    Millis end{0};
    friend bool operator==(const XDurationRange&, const XDurationRange&) = default;
};

// The observable playback state; every change makes a new value.
struct XVideoPlayerValue {
    bool isInitialized = false;
    bool isPlaying = false;
    bool isBuffering = false;
    bool isLooping = false;
    // Clockwise quarter turns that show the frames upright.
    int rotationQuarterTurns = 0;
    Millis position{0};
    Millis duration{0};
    QSizeF size{0, 0};
    double volume = 1.0;
    double playbackSpeed = 1.0;
    std::vector<XDurationRange> buffered;
    std::optional<QString> errorDescription;

    // Width ÷ height, or 1 while either is not positive.
    double aspectRatio() const;
    friend bool operator==(const XVideoPlayerValue&, const XVideoPlayerValue&) = default;
};

struct XVideoPlayerStateChanged {
    std::optional<bool> isPlaying;
    std::optional<bool> isBuffering;
    std::optional<Millis> position;
    std::optional<std::vector<XDurationRange>> buffered;
};
struct XVideoPlayerSizeChanged {
    QSizeF size;
};
struct XVideoPlayerCompleted {};
struct XVideoPlayerError {
    QString code;
    std::optional<QString> description;
};
using XVideoPlayerEvent = std::variant<XVideoPlayerStateChanged, XVideoPlayerSizeChanged,
                                       XVideoPlayerCompleted, XVideoPlayerError>;

// A failure the native player answered with.
class XVideoPlayerException : public std::runtime_error {
public:
    XVideoPlayerException(QString code, std::optional<QString> message = std::nullopt);
    explicit XVideoPlayerException(const PlatformError& error)
        : XVideoPlayerException(error.code, error.message) {}

    const QString& code() const { return _code; }
    const std::optional<QString>& message() const { return _message; }
    // "XVideoPlayerException(code)" or "XVideoPlayerException(code: message)".
    QString text() const;

private:
    QString _code;
    std::optional<QString> _message;
};

struct XVideoPlayerCreated {
    std::int64_t handle = 0;
    std::optional<std::int64_t> textureId;
};

struct XVideoPlayerMetadata {
    QSizeF size;
    Millis duration{0};
    int rotationQuarterTurns = 0;
};

// The native side as the controller sees it. Calls fail with XVideoPlayerException for a
// native error; other failures pass unchanged.
class XVideoPlayerBackend {
public:
    using EventHandler = std::function<void(const XVideoPlayerEvent&)>;
    // A failure on the stream, in its text form.
    using FailureHandler = std::function<void(const QString&)>;

    virtual ~XVideoPlayerBackend() = default;

    virtual QCoro::Task<XVideoPlayerCreated> create(QString uri) = 0;
    virtual QCoro::Task<XVideoPlayerMetadata> initialize(std::int64_t handle) = 0;
    virtual QCoro::Task<void> play(std::int64_t handle) = 0;
    virtual QCoro::Task<void> pause(std::int64_t handle) = 0;
    virtual QCoro::Task<void> disposeInstance(std::int64_t handle) = 0;
    virtual QCoro::Task<void> seekTo(std::int64_t handle, Millis position) = 0;
    virtual QCoro::Task<void> setVolume(std::int64_t handle, double volume) = 0;
    virtual QCoro::Task<void> setLooping(std::int64_t handle, bool looping) = 0;
    virtual QCoro::Task<void> setPlaybackSpeed(std::int64_t handle, double speed) = 0;
    // The decoded events of one handle, until the subscription goes.
    [[nodiscard]] virtual EventSubscription events(std::int64_t handle, EventHandler onEvent,
                                                   FailureHandler onFailure) = 0;

    // The channel backend on the default messenger.
    static XVideoPlayerBackend& instance();
};

// Plays one local file. Its value is the playback state; every value set notifies.
class XVideoPlayerController : public Emitter, public HasWeak {
public:
    // A controller of the local file at `path` (opened by a file URI in its escaped form, so
    // "#", "%", "?" and spaces stay part of the name). Without a backend: the channel backend.
    static std::unique_ptr<XVideoPlayerController> file(const QString& path,
                                                        XVideoPlayerBackend* backend = nullptr);
    ~XVideoPlayerController() override;

    const QString& uri() const { return _uri; }
    const XVideoPlayerValue& value() const { return _value; }
    void setValue(XVideoPlayerValue value);
    std::optional<std::int64_t> handle() const { return _handle; }
    std::optional<std::int64_t> textureId() const { return _textureId; }
    bool isDisposed() const { return _disposed; }

    // Creates and initialises the native player once; every caller waits for the same outcome.
    QCoro::Task<void> initialize();
    QCoro::Task<void> play();
    QCoro::Task<void> pause();
    // Below zero: 0; beyond a known duration: the duration.
    QCoro::Task<void> seekTo(Millis position);
    // Clamped to 0…1.
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> setLooping(bool looping);
    // Clamped to 0.25…4.
    QCoro::Task<void> setPlaybackSpeed(double speed);

    // Releases everything: the native player (its errors ignored) and the event stream, then
    // the listeners. Later calls do nothing. `dispose()` runs it without waiting.
    QCoro::Task<void> close();
    void dispose() override;

    // A view of this controller.
    XVideoPlayerView* buildPlayer(QWidget* parent = nullptr);

private:
    XVideoPlayerController(QString uri, XVideoPlayerBackend& backend);

    QCoro::Task<void> initInternal(Promise<void> done);
    void requireHandle(const QString& method) const;
    void throwIfDisposed(const QString& method) const;
    void onEvent(const XVideoPlayerEvent& event);

    QString _uri;
    XVideoPlayerBackend* _backend;
    XVideoPlayerValue _value;
    std::optional<std::int64_t> _handle;
    std::optional<std::int64_t> _textureId;
    EventSubscription _events;
    bool _disposed = false;
    std::optional<Promise<void>> _initialisation;
};

} // namespace vexo
