#pragma once

// The sound server as the audio plug-ins see it: a snapshot of its sources, record streams and
// one playback stream format. The real one speaks to PulseAudio (or PipeWire's pulse server);
// tests use a fake that makes synthetic sound.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::audio {

enum class SampleFormat { U8, S16, S32, Float32 };

// Interleaved samples in native byte order.
struct SampleSpec {
    SampleFormat format = SampleFormat::S16;
    int rate = 0;
    int channels = 0;

    int bytesPerFrame() const;
    // "48000 Hz, 2 ch, float32": what an error names.
    QString describe() const;
    friend bool operator==(const SampleSpec&, const SampleSpec&) = default;
};

struct ServerSource {
    QString name;
    QString description;
    int channels = 0;
    bool monitor = false;
};

// What the server answered: its sources in server order and the monitor of its default output
// (empty when there is none). An unreachable server lists nothing and says why.
struct ServerSnapshot {
    bool reachable = false;
    QString error;
    std::vector<ServerSource> sources;
    QString defaultSinkMonitor;
};

// Why a stream ended, or never opened: the server's own text, and whether the source named
// does not exist.
struct StreamFailure {
    QString text;
    bool noSuchSource = false;
};

struct CaptureRequest {
    // A source name; empty for the server's default input.
    QString source;
    // Asks the server's echo-cancelling filter, where it has one.
    bool echoCancel = false;
    // Ends the stream when its source goes, instead of moving it to another.
    bool stayOnSource = true;
};

// The callbacks of one record stream, called on the server's own thread, one at a time: `opened`
// with the format the samples come in, then `samples` (whole frames); `failed` once, before or
// after `opened`, when the stream cannot open or ends. Nothing is called after the stream object
// is destroyed.
struct CaptureCallbacks {
    std::function<void(const SampleSpec& spec)> opened;
    std::function<void(const std::byte* data, std::size_t bytes)> samples;
    std::function<void(const StreamFailure& failure)> failed;
};

class CaptureStream {
public:
    virtual ~CaptureStream() = default;
};

// The callbacks of the playback stream, on the server's own thread: how many frames the server
// has read from the stream since it opened, now and then while it plays and once all it was
// given is read; `failed` when the stream ends without being closed.
struct PlaybackCallbacks {
    std::function<void(std::uint64_t framesPlayed)> played;
    std::function<void(const StreamFailure& failure)> failed;
};

// A playback stream of 32-bit float mono at 16 kHz. Destroying it stops it at once.
class PlaybackStream {
public:
    virtual ~PlaybackStream() = default;
    // Queues samples after those written before; they play as soon as they are queued.
    virtual void write(const float* samples, std::size_t count) = 0;
    // Everything written has been played and nothing more is queued: the stream stops running
    // on the server (which may then let the device sleep) and stops reporting, until the next
    // `write`. It stays open, and still fails when the server ends it.
    virtual void rest() = 0;
};

class SoundServer {
public:
    virtual ~SoundServer() = default;
    // Main thread; waits for the server's answer, briefly.
    virtual ServerSnapshot snapshot() = 0;
    // Main thread; answers at once, the stream reports through its callbacks.
    virtual std::unique_ptr<CaptureStream> capture(const CaptureRequest& request,
                                                   CaptureCallbacks callbacks) = 0;
    // Main thread; opens the stream and waits until it is ready. Nothing, with the server's
    // reason in `error`, when it cannot.
    virtual std::unique_ptr<PlaybackStream> play(PlaybackCallbacks callbacks, QString& error) = 0;
};

} // namespace orvane::audio
