/*
 * Records from one source of the sound server in two asynchronous steps: a lookup by name finds
 * the source's sample format, then its answer, on the loop's thread, creates and connects the
 * stream. From there the state callback announces the opening once and the read callback hands
 * over samples, until a failure, of which only the first is reported. The loop's lock guards this
 * state: the library runs its callbacks with the lock held, so the destructor, which takes it,
 * cannot overlap one.
 */
#include "native/vexo/audio/pulse_capture.h"

#include "native/vexo/audio/pulse_loop.h"

namespace orvane {
namespace {

using audio::SampleFormat;
using audio::SampleSpec;
using audio::StreamFailure;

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
        // Only the format changes, not the rate or the channels: a 24-bit stereo source at 48000
        // Hz is recorded as float, still 48000 Hz stereo.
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
            // The lookup's callback holds a bare pointer to this object, so it must be cancelled
            // before the object goes.
            pa_operation_cancel(_lookup);
            pa_operation_unref(_lookup);
        }
        dropStream();
    }

    // Main thread, once: asks for the source's format, then opens the stream in it.
    void begin() {
        const PulseLoop::Lock lock(*_loop);
        QString error;
        // Connecting can wait for the server, and a failure here reaches the callback on the
        // calling thread, lock held, before openPulseCapture() returns.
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
        // The lookup calls back once more to mark the end of its list; with the stream made, there
        // is nothing left to do.
        if (_closed || _stream) {
            return;
        }
        if (!info) {
            // The end mark also arrives after a stream that could not be made; fail() then keeps
            // to the first report.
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
        // At 48000 Hz in 16-bit stereo, 20 ms is 960 frames of 4 bytes, so 3840 bytes.
        attributes.fragsize = std::uint32_t(pa_usec_to_bytes(20 * PA_USEC_PER_MSEC, &format));
        const auto flags = pa_stream_flags_t(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY);
        // The name comes from the answer, not the request: the default source could change after
        // the lookup, and the format was read from this one.
        if (pa_stream_connect_record(_stream, info->name, &attributes, flags) < 0) {
            fail({QString::fromUtf8(pa_strerror(pa_context_errno(context)))});
            dropStream();
        }
    }

    void changed() {
        switch (pa_stream_get_state(_stream)) {
        case PA_STREAM_READY:
            // The format goes out before the first samples, because read() passes nothing on until
            // _opened is set.
            if (!_opened) {
                _opened = true;
                _callbacks.opened(_spec);
            }
            break;
        case PA_STREAM_FAILED:
        case PA_STREAM_TERMINATED:
            // This only reports the end; the stream itself stays until the destructor releases it.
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
            // Zero bytes means the buffer is empty, and then there is no fragment to drop.
            if (pa_stream_peek(_stream, &data, &bytes) < 0 || bytes == 0) {
                return;
            }
            // A hole (no data) is dropped as it is.
            if (data && _opened && !_failed) {
                _callbacks.samples(static_cast<const std::byte*>(data), bytes);
            }
            // Dropping moves on to the next fragment, so it is done for holes and for samples not
            // passed on too; without it the loop would meet the same fragment again.
            pa_stream_drop(_stream);
        }
    }

    void fail(const StreamFailure& failure) {
        if (!_failed && !_closed) {
            _failed = true;
            _callbacks.failed(failure);
        }
    }

    void dropStream() { releasePulseStream(_stream); }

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

} // namespace

std::unique_ptr<audio::CaptureStream> openPulseCapture(std::shared_ptr<PulseLoop> loop,
                                                       const audio::CaptureRequest& request,
                                                       audio::CaptureCallbacks callbacks) {
    // The stream is returned even when begin() has failed; the caller learns of that from the
    // failed callback alone.
    auto stream = std::make_unique<PulseCapture>(std::move(loop), request, std::move(callbacks));
    stream->begin();
    return stream;
}

} // namespace orvane
