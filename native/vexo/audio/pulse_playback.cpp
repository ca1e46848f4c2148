/*
 * Plays mono float samples at 16000 Hz on a stream of the sound server and reports how many frames
 * the server has read. open() blocks until the stream is ready or has failed; then write() and
 * rest() uncork and cork it, and a timer asks for the read position while it is not resting. Timer
 * and stream callbacks run on the loop's thread with its lock held, and the calls from outside
 * take that lock, so neither side sees the other's changes half done.
 */
#include "native/vexo/audio/pulse_playback.h"

#include "native/vexo/audio/pulse_loop.h"

#include <utility>

namespace orvane {
namespace {

// How often a playing stream reports how far the server has read it.
constexpr pa_usec_t kPlayedEvery = 20 * PA_USEC_PER_MSEC;
// Samples passed to write() must already have this rate; nothing here converts them.
constexpr int kPlayRate = 16000;

class PulsePlayback final : public audio::PlaybackStream {
public:
    PulsePlayback(std::shared_ptr<PulseLoop> loop, audio::PlaybackCallbacks callbacks)
        : _loop(std::move(loop)), _callbacks(std::move(callbacks)) {}

    ~PulsePlayback() override {
        const PulseLoop::Lock lock(*_loop);
        _closed = true;
        drop();
    }

    // Main thread, once: opens the stream and waits until it is ready.
    bool open(QString& error) {
        const PulseLoop::Lock lock(*_loop);
        pa_context* context = _loop->context(error);
        if (!context) {
            return false;
        }
        const pa_sample_spec format{PA_SAMPLE_FLOAT32NE, kPlayRate, 1};
        _stream = pa_stream_new(context, "Orvane playback", &format, nullptr);
        if (!_stream) {
            error = _loop->lastError();
            return false;
        }
        pa_stream_set_state_callback(
            _stream, [](pa_stream*, void* data) { static_cast<PulsePlayback*>(data)->changed(); },
            this);
        // A short target so that the read position follows what is heard closely.
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        // 100 ms at 16000 Hz is 1600 frames of 4 bytes, so 6400 bytes.
        attributes.tlength = std::uint32_t(pa_usec_to_bytes(100 * PA_USEC_PER_MSEC, &format));
        attributes.prebuf = std::uint32_t(-1);
        attributes.minreq = std::uint32_t(-1);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_playback(_stream, nullptr, &attributes, flags, nullptr, nullptr) <
            0) {
            error = _loop->lastError();
            drop();
            return false;
        }
        // changed() signals the loop at each state change, which wakes this wait.
        const bool settled = _loop->waitFor([this] {
            const auto state = pa_stream_get_state(_stream);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        if (!settled || pa_stream_get_state(_stream) != PA_STREAM_READY) {
            error =
                settled ? _loop->lastError() : QStringLiteral("the sound server did not answer");
            drop();
            return false;
        }
        // From here a stream failure goes to the failed callback; before it, changed() only wakes
        // the wait above and `error` carries the reason.
        _ready = true;
        _ticker = pa_context_rttime_new(
            context, pa_rtclock_now() + kPlayedEvery,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                static_cast<PulsePlayback*>(data)->tick();
            },
            this);
        return true;
    }

    void write(const float* samples, std::size_t count) override {
        const PulseLoop::Lock lock(*_loop);
        if (!_stream || !_ready) {
            return;
        }
        // Only the first write after a rest uncorks the stream and restarts the timer; while
        // playing, the timer is renewed in tick().
        if (std::exchange(_resting, false)) {
            if (pa_operation* uncork = pa_stream_cork(_stream, 0, nullptr, nullptr)) {
                pa_operation_unref(uncork);
            }
            pa_context_rttime_restart(pa_stream_get_context(_stream), _ticker,
                                      pa_rtclock_now() + kPlayedEvery);
        }
        // With no free function given, the library copies the samples, so the caller's buffer may
        // go once this returns.
        pa_stream_write(_stream, samples, count * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
        // Blocks shorter than the pre-buffer would otherwise wait for more.
        if (pa_operation* trigger = pa_stream_trigger(_stream, nullptr, nullptr)) {
            pa_operation_unref(trigger);
        }
    }

    void rest() override {
        const PulseLoop::Lock lock(*_loop);
        if (!_stream || !_ready || _resting) {
            return;
        }
        _resting = true;
        // Corked, the stream asks the server for nothing and the sink may suspend.
        if (pa_operation* cork = pa_stream_cork(_stream, 1, nullptr, nullptr)) {
            pa_operation_unref(cork);
        }
        // An invalid time switches the timer off without freeing it, so write() can start it
        // again.
        pa_context_rttime_restart(pa_stream_get_context(_stream), _ticker, PA_USEC_INVALID);
    }

private:
    // Loop thread: asks where the server reads, every 20 ms while the stream runs.
    void tick() {
        if (!_stream || _resting) {
            return;
        }
        // The answer arrives later on the loop's thread; report() then reads the new position.
        if (pa_operation* update = pa_stream_update_timing_info(
                _stream,
                [](pa_stream*, int success, void* data) {
                    if (success) {
                        static_cast<PulsePlayback*>(data)->report();
                    }
                },
                this)) {
            pa_operation_unref(update);
        }
        // The timer fires once per setting, so each tick must set the next one.
        pa_context_rttime_restart(pa_stream_get_context(_stream), _ticker,
                                  pa_rtclock_now() + kPlayedEvery);
    }

    void report() {
        const pa_timing_info* timing = _stream ? pa_stream_get_timing_info(_stream) : nullptr;
        if (!timing || timing->read_index < 0) {
            return;
        }
        // read_index counts bytes since the stream was opened: 12800 bytes are 3200 frames, or 200
        // ms.
        const auto frames = std::uint64_t(timing->read_index) / sizeof(float);
        // An unchanged position is not sent again, so a stalled stream brings no repeated calls.
        if (frames != _reported) {
            _reported = frames;
            _callbacks.played(frames);
        }
    }

    void changed() {
        const auto state = pa_stream_get_state(_stream);
        // A failed stream is reported once and stays in place until the destructor releases it.
        if (_ready && !_closed && !_failed && !PA_STREAM_IS_GOOD(state)) {
            _failed = true;
            _callbacks.failed({_loop->lastError()});
        }
        _loop->signal();
    }

    void drop() {
        // The caller holds the lock, so tick() cannot be running while its timer is freed.
        if (_ticker && _stream) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(_loop->loop());
            api->time_free(_ticker);
        }
        _ticker = nullptr;
        releasePulseStream(_stream);
    }

    std::shared_ptr<PulseLoop> _loop;
    audio::PlaybackCallbacks _callbacks;
    pa_stream* _stream = nullptr;
    pa_time_event* _ticker = nullptr;
    std::uint64_t _reported = 0;
    bool _ready = false;
    bool _resting = false;
    bool _failed = false;
    bool _closed = false;
};

} // namespace

std::unique_ptr<audio::PlaybackStream> openPulsePlayback(std::shared_ptr<PulseLoop> loop,
                                                         audio::PlaybackCallbacks callbacks,
                                                         QString& error) {
    auto stream = std::make_unique<PulsePlayback>(std::move(loop), std::move(callbacks));
    if (!stream->open(error)) {
        // open() has left the reason in `error` and released what it had made, so the destructor
        // finds no stream to drop.
        return nullptr;
    }
    return stream;
}

} // namespace orvane
