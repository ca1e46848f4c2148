#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// The platform player behind one video player instance: it opens one local file, reports the
// item's state, moves through it and hands out the frame that is due. The instance holds the
// channel logic; `FfmpegPlayerBackend` plays for real and tests use a fake.
class PlayerBackend {
public:
    enum class Status { Unknown, ReadyToPlay, Failed };

    // What changed. Any thread; the instance re-queues each onto the main thread and reads the
    // new state from the backend there.
    struct Observer {
        std::function<void()> statusChanged;
        std::function<void()> bufferEmptyChanged;
        std::function<void()> likelyToKeepUpChanged;
        std::function<void()> rateChanged;
        std::function<void()> playedToEnd;
    };

    struct LoadedRange {
        double startSeconds = 0;
        double durationSeconds = 0;
    };

    virtual ~PlayerBackend() = default;

    // Starts opening the local file at `path`, at most once. Main thread.
    virtual void load(const QString& path, Observer observer) = 0;
    // Starts reading the clockwise turn that shows the frames upright, in degrees as the file
    // gives it (not rounded). `done` runs on the main thread with it, or with nothing when it
    // cannot be read; never inside this call.
    virtual void loadRotation(std::function<void(std::optional<double> degrees)> done) = 0;

    // Main thread, like everything below.
    virtual Status status() const = 0;
    // Why the item failed; nothing when it did not say.
    virtual std::optional<QString> error() const = 0;
    virtual QSizeF presentationSize() const = 0;
    // NaN or infinite when unknown or indefinite.
    virtual double durationSeconds() const = 0;
    virtual double currentSeconds() const = 0;
    virtual std::vector<LoadedRange> loadedRanges() const = 0;
    virtual bool bufferEmpty() const = 0;
    virtual bool likelyToKeepUp() const = 0;

    // The speed it moves at; 0 while paused or stopped at the end.
    virtual double rate() const = 0;
    // Starts moving at `rate`.
    virtual void play(double rate) = 0;
    virtual void pause() = 0;
    // Changes the speed of a player that moves.
    virtual void setRate(double rate) = 0;
    // 0 to 1.
    virtual void setVolume(double volume) = 0;
    // To the frame at `ms` exactly.
    virtual void seekExact(std::int64_t ms) = 0;
    // Back to the start; `done` runs on the main thread when there, whatever the outcome.
    virtual void seekToStart(std::function<void()> done) = 0;

    // The size the frames are shown at, in device pixels: frames are made no larger on either
    // side (never enlarged). Empty, as at first: the stored size. Main thread, any time.
    virtual void setShownSize(QSize devicePixels) { (void)devicePixels; }

    // The frame due now when it is new since the last call, else a null image. Main thread, up to
    // 60 times a second: one clock reading and one queue check when nothing is new.
    virtual QImage takeDueFrame() = 0;
};

using PlayerBackendFactory = std::function<std::unique_ptr<PlayerBackend>()>;

} // namespace orvane
