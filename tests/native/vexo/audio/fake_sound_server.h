/*
 * Lets audio tests run without a sound device and at their own pace. Each stream is split in two:
 * a shared record, which the test reads and sends reports through, and a handle, which the code
 * under test owns. Destroying the handle marks the record closed, and the record's helpers then
 * report nothing. Callbacks run at once on the thread that calls the helper, and nothing is
 * locked, so a test must not use a record from two threads at the same time. A generator of test
 * tones supplies bytes to feed in.
 */
#pragma once

#include "native/vexo_core/audio/sound_server.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

namespace orvane::test {

// A sound server in the test's hands: the snapshot it answers, the streams opened on it, and
// sound, failures and "played" positions that the test sends through them when it chooses. It
// keeps the real one's promise: a stream that was destroyed reports nothing more.
class FakeSoundServer final : public audio::SoundServer {
public:
    // Capturing starts silently: capture() only stores the callbacks, and the stream counts as
    // opened once the test calls open().
    struct Capture {
        audio::CaptureRequest request;
        audio::CaptureCallbacks callbacks;
        // Empty until open() has reported a format.
        std::optional<audio::SampleSpec> spec;
        bool closed = false;

        void open(const audio::SampleSpec& format) {
            if (!closed) {
                spec = format;
                callbacks.opened(format);
            }
        }
        // The bytes go through as they are; the caller keeps them in the format given to open().
        void feed(const std::vector<std::byte>& bytes) {
            if (!closed) {
                callbacks.samples(bytes.data(), bytes.size());
            }
        }
        void fail(const QString& text, bool noSuchSource = false) {
            if (!closed) {
                callbacks.failed({text, noSuchSource});
            }
        }
    };

    struct Playback {
        audio::PlaybackCallbacks callbacks;
        // Grows over the whole life of the stream and is never cleared, so its size is the
        // position at which everything has played.
        std::vector<float> written;
        bool closed = false;
        // Told that nothing more is queued, and not written to since.
        bool resting = false;

        // `frames` is a position counted from the start of the stream, not a step, and it is not
        // checked against what was written.
        void played(std::uint64_t frames) {
            if (!closed) {
                callbacks.played(frames);
            }
        }
        // A failure leaves the record open: only destroying the handle closes it, so a test can
        // check that the owner let go.
        void fail(const QString& text) {
            if (!closed) {
                callbacks.failed({text, false});
            }
        }
    };

    audio::ServerSnapshot state;
    int snapshots = 0;
    // While this is not empty, play() fails with it as the reason and adds no record. Clearing it
    // lets the next call succeed.
    QString playError;
    std::vector<std::shared_ptr<Capture>> captures;
    std::vector<std::shared_ptr<Playback>> playbacks;

    // A server with one microphone and an output with a monitor.
    static audio::ServerSnapshot usual() {
        audio::ServerSnapshot snapshot;
        snapshot.reachable = true;
        snapshot.sources = {
            {QStringLiteral("mic.usb"), QStringLiteral("USB microphone"), 1, false},
            {QStringLiteral("out.monitor"), QStringLiteral("Monitor of Out"), 2, true}};
        snapshot.defaultSinkMonitor = QStringLiteral("out.monitor");
        return snapshot;
    }

    audio::ServerSnapshot snapshot() override {
        ++snapshots;
        return state;
    }

    std::unique_ptr<audio::CaptureStream> capture(const audio::CaptureRequest& request,
                                                  audio::CaptureCallbacks callbacks) override {
        auto capture = std::make_shared<Capture>();
        capture->request = request;
        capture->callbacks = std::move(callbacks);
        // The list shares the record with the handle, so a test can still read it after the stream
        // is gone.
        captures.push_back(capture);
        return std::make_unique<CaptureHandle>(capture);
    }

    std::unique_ptr<audio::PlaybackStream> play(audio::PlaybackCallbacks callbacks,
                                                QString& error) override {
        if (!playError.isEmpty()) {
            error = playError;
            return nullptr;
        }
        auto playback = std::make_shared<Playback>();
        playback->callbacks = std::move(callbacks);
        playbacks.push_back(playback);
        return std::make_unique<PlaybackHandle>(playback);
    }

private:
    class CaptureHandle final : public audio::CaptureStream {
    public:
        explicit CaptureHandle(std::shared_ptr<Capture> capture) : _capture(std::move(capture)) {}
        ~CaptureHandle() override { _capture->closed = true; }

    private:
        std::shared_ptr<Capture> _capture;
    };

    class PlaybackHandle final : public audio::PlaybackStream {
    public:
        explicit PlaybackHandle(std::shared_ptr<Playback> playback)
            : _playback(std::move(playback)) {}
        ~PlaybackHandle() override { _playback->closed = true; }
        void write(const float* samples, std::size_t count) override {
            // The samples are copied, so the caller's buffer is needed only during the call.
            _playback->written.insert(_playback->written.end(), samples, samples + count);
            _playback->resting = false;
        }
        void rest() override { _playback->resting = true; }

    private:
        std::shared_ptr<Playback> _playback;
    };
};

// `frames` interleaved frames in `spec` where channel 0 carries a sine of `hz` at `level` (of
// full scale) and every other channel a louder sine of another pitch.
inline std::vector<std::byte> synthetic(const audio::SampleSpec& spec, std::size_t frames,
                                        double hz, double level = 0.5, std::size_t first = 0) {
    // `out` moves on by one sample per channel, so a frame must be exactly the channels times the
    // sample size.
    std::vector<std::byte> bytes(frames * std::size_t(spec.bytesPerFrame()));
    std::byte* out = bytes.data();
    for (std::size_t i = 0; i < frames; ++i) {
        for (int channel = 0; channel < spec.channels; ++channel) {
            // Time counts from `first`, so a sound can be made in pieces without a jump: at 48000
            // Hz, a piece with `first` 480 starts at 0.01 s.
            const double t = double(first + i) / spec.rate;
            // With one or two channels each carries the wanted tone at `level`. From three on only
            // channel 0 does: for 440 Hz, channel 1 then gets 440 * 3.7 + 100 = 1728 Hz at 0.9.
            const double value =
                channel == 0 || spec.channels <= 2
                    ? level * std::sin(2 * std::numbers::pi * hz * t)
                    : 0.9 * std::sin(2 * std::numbers::pi * (hz * 3.7 + 100 * channel) * t);
            switch (spec.format) {
            case audio::SampleFormat::U8: {
                // Unsigned samples have their silence at 128. A value of 0.5 gives 191.5, rounded
                // to 192, and full scale stays within 1 to 255.
                const auto sample = std::uint8_t(std::lround(128 + value * 127));
                std::memcpy(out, &sample, 1);
                out += 1;
                break;
            }
            case audio::SampleFormat::S16: {
                // Scaling by 32767 and not 32768 keeps a value of 1.0 inside the range of the
                // type.
                const auto sample = std::int16_t(std::lround(value * 32767));
                std::memcpy(out, &sample, 2);
                out += 2;
                break;
            }
            case audio::SampleFormat::S32: {
                // The product is formed in double, since a float cannot hold 2147483647 exactly.
                const auto sample = std::int32_t(std::llround(value * 2147483647.0));
                std::memcpy(out, &sample, 4);
                out += 4;
                break;
            }
            case audio::SampleFormat::Float32: {
                const auto sample = float(value);
                std::memcpy(out, &sample, 4);
                out += 4;
                break;
            }
            }
        }
    }
    return bytes;
}

} // namespace orvane::test
