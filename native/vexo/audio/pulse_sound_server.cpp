#include "native/vexo/audio/pulse_sound_server.h"

#include <chrono>
#include <functional>
#include <pulse/pulseaudio.h>

namespace orvane {
namespace {

using audio::SampleFormat;
using audio::SampleSpec;
using audio::StreamFailure;

constexpr auto kAnswerWait = std::chrono::seconds(3);
// How often a playing stream reports how far the server has read it.
constexpr pa_usec_t kPlayedEvery = 20 * PA_USEC_PER_MSEC;
constexpr int kPlayRate = 16000;

// The threaded main loop and the context on it. Every call takes the loop's lock; the calls
// that wait release it while they wait, so the loop's thread runs meanwhile.
class PulseLoop {
public:
    // The loop's thread starts with the first connection, so a program that never records or
    // plays runs none.
    PulseLoop() : _loop(pa_threaded_mainloop_new()) {}
    ~PulseLoop() {
        if (!_loop) {
            return;
        }
        {
            const Lock lock(*this);
            dropContext();
        }
        if (_started) {
            pa_threaded_mainloop_stop(_loop);
        }
        pa_threaded_mainloop_free(_loop);
    }
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    class Lock {
    public:
        explicit Lock(PulseLoop& loop) : _loop(loop._loop) {
            if (_loop) {
                pa_threaded_mainloop_lock(_loop);
            }
        }
        ~Lock() {
            if (_loop) {
                pa_threaded_mainloop_unlock(_loop);
            }
        }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* _loop;
    };

    pa_threaded_mainloop* loop() const { return _loop; }

    // Lock held. Wakes whoever waits.
    void signal() { pa_threaded_mainloop_signal(_loop, 0); }

    // Lock held, not on the loop's thread. Waits until `done` or the time is up; false then.
    bool waitFor(const std::function<bool()>& done) {
        struct Alarm {
            PulseLoop* loop;
            bool rang = false;
        } alarm{this};
        pa_mainloop_api* api = pa_threaded_mainloop_get_api(_loop);
        timeval when{};
        pa_gettimeofday(&when);
        pa_timeval_add(&when, pa_usec_t(std::chrono::microseconds(kAnswerWait).count()));
        pa_time_event* event = api->time_new(
            api, &when,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
                auto* alarm = static_cast<Alarm*>(data);
                alarm->rang = true;
                alarm->loop->signal();
            },
            &alarm);
        while (!done() && !alarm.rang) {
            pa_threaded_mainloop_wait(_loop);
        }
        api->time_free(event);
        return done();
    }

    // Lock held. The ready context, connecting first when there is none or the last one failed;
    // null with the reason in `error` when the server does not answer.
    pa_context* context(QString& error) {
        if (_loop && !_started && pa_threaded_mainloop_start(_loop) >= 0) {
            _started = true;
            pa_threaded_mainloop_set_name(_loop, "orvane-pulse");
        }
        if (!_started) {
            error = QStringLiteral("the sound server's loop did not start");
            return nullptr;
        }
        if (_context && pa_context_get_state(_context) == PA_CONTEXT_READY) {
            return _context;
        }
        dropContext();
        _context = pa_context_new(pa_threaded_mainloop_get_api(_loop), "Orvane");
        if (!_context) {
            error = QStringLiteral("the sound server's context could not be made");
            return nullptr;
        }
        pa_context_set_state_callback(
            _context, [](pa_context*, void* data) { static_cast<PulseLoop*>(data)->signal(); },
            this);
        if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            error = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
            dropContext();
            return nullptr;
        }
        const bool settled = waitFor([this] {
            const auto state = pa_context_get_state(_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
        if (!settled || pa_context_get_state(_context) != PA_CONTEXT_READY) {
            error = settled ? QString::fromUtf8(pa_strerror(pa_context_errno(_context)))
                            : QStringLiteral("the sound server did not answer");
            dropContext();
            return nullptr;
        }
        return _context;
    }

    // Lock held. Waits for an operation to finish; false when it did not in time (cancelled).
    bool finish(pa_operation* operation) {
        if (!operation) {
            return false;
        }
        const bool done = waitFor(
            [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        if (!done) {
            pa_operation_cancel(operation);
        }
        pa_operation_unref(operation);
        return done;
    }

    QString lastError() const {
        return _context ? QString::fromUtf8(pa_strerror(pa_context_errno(_context)))
                        : QStringLiteral("no sound server");
    }

private:
    void dropContext() {
        if (_context) {
            pa_context_set_state_callback(_context, nullptr, nullptr);
            pa_context_disconnect(_context);
            pa_context_unref(_context);
            _context = nullptr;
        }
    }

    pa_threaded_mainloop* _loop = nullptr;
    bool _started = false;
    pa_context* _context = nullptr;
};

// The format the samples of a source come in: its own, or float where ours has no name for it
// (the server converts then).
pa_sample_spec captureFormat(const pa_sample_spec& source, SampleSpec& spec) {
    pa_sample_spec wanted = source;
    switch (source.format) {
    case PA_SAMPLE_U8:
        spec.format = SampleFormat::U8;
        break;
    case PA_SAMPLE_S16NE:
        spec.format = SampleFormat::S16;
        break;
    case PA_SAMPLE_S32NE:
        spec.format = SampleFormat::S32;
        break;
    default:
        wanted.format = PA_SAMPLE_FLOAT32NE;
        spec.format = SampleFormat::Float32;
        break;
    }
    spec.rate = int(source.rate);
    spec.channels = int(source.channels);
    return wanted;
}

class PulseCapture final : public audio::CaptureStream {
public:
    PulseCapture(std::shared_ptr<PulseLoop> loop, audio::CaptureRequest request,
                 audio::CaptureCallbacks callbacks)
        : _loop(std::move(loop)), _request(std::move(request)), _callbacks(std::move(callbacks)) {}

    ~PulseCapture() override {
        const PulseLoop::Lock lock(*_loop);
        _closed = true;
        if (_lookup) {
            pa_operation_cancel(_lookup);
            pa_operation_unref(_lookup);
        }
        dropStream();
    }

    // Main thread, once: asks for the source's format, then opens the stream in it.
    void begin() {
        const PulseLoop::Lock lock(*_loop);
        QString error;
        pa_context* context = _loop->context(error);
        if (!context) {
            fail({error});
            return;
        }
        const QByteArray name = _request.source.isEmpty() ? QByteArrayLiteral("@DEFAULT_SOURCE@")
                                                          : _request.source.toUtf8();
        _lookup = pa_context_get_source_info_by_name(
            context, name.constData(),
            [](pa_context* context, const pa_source_info* info, int eol, void* data) {
                static_cast<PulseCapture*>(data)->found(context, info, eol);
            },
            this);
        if (!_lookup) {
            fail({_loop->lastError()});
        }
    }

private:
    // Loop thread.
    void found(pa_context* context, const pa_source_info* info, int eol) {
        if (_closed || _stream) {
            return;
        }
        if (!info) {
            if (eol != 0) {
                const bool missing = pa_context_errno(context) == PA_ERR_NOENTITY;
                fail({missing ? QStringLiteral("no such source")
                              : QString::fromUtf8(pa_strerror(pa_context_errno(context))),
                      missing});
            }
            return;
        }
        const pa_sample_spec format = captureFormat(info->sample_spec, _spec);
        pa_proplist* properties = pa_proplist_new();
        // Voice processing: the server's filter rules put echo cancelling on such a stream.
        if (_request.echoCancel) {
            pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "phone");
            pa_proplist_sets(properties, "filter.want", "echo-cancel");
        }
        _stream = pa_stream_new_with_proplist(context, "Orvane capture", &format,
                                              &info->channel_map, properties);
        pa_proplist_free(properties);
        if (!_stream) {
            fail({QString::fromUtf8(pa_strerror(pa_context_errno(context)))});
            return;
        }
        pa_stream_set_state_callback(
            _stream, [](pa_stream*, void* data) { static_cast<PulseCapture*>(data)->changed(); },
            this);
        pa_stream_set_read_callback(
            _stream,
            [](pa_stream*, size_t, void* data) { static_cast<PulseCapture*>(data)->read(); }, this);
        // Fragments of 20 ms; a stream whose source goes ends rather than moving elsewhere.
        pa_buffer_attr attributes{};
        attributes.maxlength = std::uint32_t(-1);
        attributes.fragsize = std::uint32_t(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &format));
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        if (pa_stream_connect_record(_stream, info->name, &attributes, flags) < 0) {
            fail({QString::fromUtf8(pa_strerror(pa_context_errno(context)))});
            dropStream();
        }
    }

    void changed() {
        switch (pa_stream_get_state(_stream)) {
        case PA_STREAM_READY:
            if (!_opened) {
                _opened = true;
                _callbacks.opened(_spec);
            }
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            fail(
                {QString::fromUtf8(pa_strerror(pa_context_errno(pa_stream_get_context(_stream))))});
            break;
        default:
            break;
        }
    }

    void read() {
        const void* data = nullptr;
        std::size_t bytes = 0;
        while (!_closed && pa_stream_readable_size(_stream) > 0) {
            if (pa_stream_peek(_stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            // A hole (no data) is dropped as it is.
            if (data && _opened && !_failed) {
                _callbacks.samples(static_cast<const std::byte*>(data), bytes);
            }
            pa_stream_drop(_stream);
        }
    }

    void fail(const StreamFailure& failure) {
        if (!_failed && !_closed) {
            _failed = true;
            _callbacks.failed(failure);
        }
    }

    void dropStream() {
        if (_stream) {
            pa_stream_set_state_callback(_stream, nullptr, nullptr);
            pa_stream_set_read_callback(_stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(_stream))) {
                pa_stream_disconnect(_stream);
            }
            pa_stream_unref(_stream);
            _stream = nullptr;
        }
    }

    std::shared_ptr<PulseLoop> _loop;
    audio::CaptureRequest _request;
    audio::CaptureCallbacks _callbacks;
    SampleSpec _spec;
    pa_operation* _lookup = nullptr;
    pa_stream* _stream = nullptr;
    bool _opened = false;
    bool _failed = false;
    bool _closed = false;
};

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
        if (std::exchange(_resting, false)) {
            if (pa_operation* uncork = pa_stream_cork(_stream, 0, nullptr, nullptr)) {
                pa_operation_unref(uncork);
            }
            pa_context_rttime_restart(pa_stream_get_context(_stream), _ticker,
                                      pa_rtclock_now() + kPlayedEvery);
        }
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
        pa_context_rttime_restart(pa_stream_get_context(_stream), _ticker, PA_USEC_INVALID);
    }

private:
    // Loop thread: asks where the server reads, every 20 ms while the stream runs.
    void tick() {
        if (!_stream || _resting) {
            return;
        }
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
        pa_context_rttime_restart(pa_stream_get_context(_stream), _ticker,
                                  pa_rtclock_now() + kPlayedEvery);
    }

    void report() {
        const pa_timing_info* timing = _stream ? pa_stream_get_timing_info(_stream) : nullptr;
        if (!timing || timing->read_index < 0) {
            return;
        }
        const auto frames = std::uint64_t(timing->read_index) / sizeof(float);
        if (frames != _reported) {
            _reported = frames;
            _callbacks.played(frames);
        }
    }

    void changed() {
        const auto state = pa_stream_get_state(_stream);
        if (_ready && !_closed && !_failed && !PA_STREAM_IS_GOOD(state)) {
            _failed = true;
            _callbacks.failed({_loop->lastError()});
        }
        _loop->signal();
    }

    void drop() {
        if (_ticker && _stream) {
            pa_mainloop_api* api = pa_threaded_mainloop_get_api(_loop->loop());
            api->time_free(_ticker);
        }
        _ticker = nullptr;
        if (_stream) {
            pa_stream_set_state_callback(_stream, nullptr, nullptr);
            if (PA_STREAM_IS_GOOD(pa_stream_get_state(_stream))) {
                pa_stream_disconnect(_stream);
            }
            pa_stream_unref(_stream);
            _stream = nullptr;
        }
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

class PulseSoundServer final : public audio::SoundServer {
public:
    audio::ServerSnapshot snapshot() override {
        audio::ServerSnapshot snapshot;
        const PulseLoop::Lock lock(*_loop);
        pa_context* context = _loop->context(snapshot.error);
        if (!context) {
            return snapshot;
        }
        struct Answer {
            audio::ServerSnapshot* snapshot;
            QByteArray defaultSink;
            PulseLoop* loop;

            void add(const pa_source_info& info) {
                const bool monitor = info.monitor_of_sink != PA_INVALID_INDEX;
                const QString name = QString::fromUtf8(info.name);
                snapshot->sources.push_back(
                    {name, info.description ? QString::fromUtf8(info.description) : name,
                     int(info.sample_spec.channels), monitor});
                if (monitor && info.monitor_of_sink_name &&
                    defaultSink == info.monitor_of_sink_name) {
                    snapshot->defaultSinkMonitor = name;
                }
            }
        } answer{&snapshot, {}, _loop.get()};
        const bool server = _loop->finish(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* answer = static_cast<Answer*>(data);
                if (info && info->default_sink_name) {
                    answer->defaultSink = info->default_sink_name;
                }
                answer->loop->signal();
            },
            &answer));
        const bool sources =
            server && _loop->finish(pa_context_get_source_info_list(
                          context,
                          [](pa_context*, const pa_source_info* info, int, void* data) {
                              auto* answer = static_cast<Answer*>(data);
                              if (info) {
                                  answer->add(*info);
                              }
                              answer->loop->signal();
                          },
                          &answer));
        if (!sources) {
            snapshot.error = _loop->lastError();
            snapshot.sources.clear();
            return snapshot;
        }
        snapshot.reachable = true;
        return snapshot;
    }

    std::unique_ptr<audio::CaptureStream> capture(const audio::CaptureRequest& request,
                                                  audio::CaptureCallbacks callbacks) override {
        auto stream = std::make_unique<PulseCapture>(_loop, request, std::move(callbacks));
        stream->begin();
        return stream;
    }

    std::unique_ptr<audio::PlaybackStream> play(audio::PlaybackCallbacks callbacks,
                                                QString& error) override {
        auto stream = std::make_unique<PulsePlayback>(_loop, std::move(callbacks));
        if (!stream->open(error)) {
            return nullptr;
        }
        return stream;
    }

private:
    std::shared_ptr<PulseLoop> _loop = std::make_shared<PulseLoop>();
};

} // namespace

std::shared_ptr<audio::SoundServer> makePulseSoundServer() {
    return std::make_shared<PulseSoundServer>();
}

} // namespace orvane
