/*
 * Turns method calls carrying PCM bytes into float samples on one playback stream, opened by the
 * first block that holds a sample and kept until a flush or a failure. Each block's end goes into
 * a queue of running sample counts; the stream's position reports, posted to the main thread, take
 * entries off its front, and when that empties the queue the stream rests and the events go out.
 * Callbacks carry the epoch their stream was opened under, so reports from a stream already
 * dropped change nothing.
 */
#include "native/vexo/audio/audio_sink_plugin.h"

#include "native/vexo/media_runtime.h"
#include "native/vexo/plugin_channels.h"

#include <cstring>

namespace orvane {
namespace {

const QString kSinkChannel = QStringLiteral("vexo/audio_sink");
const QString kSinkEventChannel = QStringLiteral("vexo/audio_sink/events");

// Copies the list's memory as it lies, so three 32-bit elements give 12 bytes, which samplesOf()
// reads as six samples.
template <typename T> QByteArray rawBytes(const std::vector<T>& list) {
    return QByteArray(reinterpret_cast<const char*>(list.data()),
                      qsizetype(list.size() * sizeof(T)));
}

// The block's bytes whatever the typed data's element type; nothing for other arguments.
std::optional<QByteArray> pcmBytes(const vexo::Value& arguments) {
    if (const auto* bytes = arguments.get<QByteArray>()) {
        return *bytes;
    }
    if (const auto* list = arguments.get<vexo::Int32List>()) {
        return rawBytes(*list);
    }
    if (const auto* list = arguments.get<vexo::Int64List>()) {
        return rawBytes(*list);
    }
    if (const auto* list = arguments.get<vexo::Float32List>()) {
        return rawBytes(*list);
    }
    if (const auto* list = arguments.get<vexo::Float64List>()) {
        return rawBytes(*list);
    }
    return std::nullopt;
}

} // namespace

AudioSinkPlugin::AudioSinkPlugin(std::shared_ptr<audio::SoundServer> server)
    : _server(std::move(server)) {}

AudioSinkPlugin::~AudioSinkPlugin() {
    // Calls already posted to the main thread hold only weak pointers, which have expired by now,
    // so they do nothing.
    _stream.reset();
}

void AudioSinkPlugin::registerWith(PluginRegistrar& registrar) {
    registerMethodsAndEvents(registrar, kSinkChannel, kSinkEventChannel, weak_from_this(),
                             &AudioSinkPlugin::handle, &AudioSinkPlugin::_eventSink,
                             &AudioSinkPlugin::announceState);
}

// A new listener learns where the sink stands.
void AudioSinkPlugin::announceState() {
    _eventSink->success(
        vexo::ValueMap{{QStringLiteral("type"), "state"}, {QStringLiteral("state"), _current}});
}

std::vector<float> AudioSinkPlugin::samplesOf(const QByteArray& block) {
    std::vector<float> samples(std::size_t(block.size() / 2));
    const auto* bytes = reinterpret_cast<const unsigned char*>(block.constData());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Built byte by byte, so neither the block's alignment nor the host's byte order matters:
        // 0x00 0x40 gives 16384, which plays as 0.5.
        const auto value = std::int16_t(std::uint16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        samples[i] = float(value) * (1.0f / 32768.0f);
    }
    return samples;
}

void AudioSinkPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("enqueue")) {
        enqueue(call.arguments, std::move(result));
    } else if (call.method == QLatin1String("flush")) {
        flush();
        result.success();
        setState(QStringLiteral("idle"));
    } else {
        result.notImplemented();
    }
}

void AudioSinkPlugin::enqueue(const vexo::Value& arguments, vexo::MethodResult result) {
    const auto block = pcmBytes(arguments);
    if (!block) {
        result.error(QStringLiteral("start_failed"), QStringLiteral("expected PCM bytes"));
        return;
    }
    const std::vector<float> samples = samplesOf(*block);
    // A block of no bytes or one byte holds no sample: it is answered as a success without opening
    // a stream or sending a state.
    if (samples.empty()) {
        result.success();
        return;
    }
    if (!_stream) {
        const std::weak_ptr<AudioSinkPlugin> weak = weak_from_this();
        const std::uint64_t epoch = _epoch;
        audio::PlaybackCallbacks callbacks;
        callbacks.played = [weak, epoch](std::uint64_t frames) {
            postToMain([weak, epoch, frames] {
                if (auto self = weak.lock()) {
                    self->played(epoch, frames);
                }
            });
        };
        callbacks.failed = [weak, epoch](const audio::StreamFailure&) {
            postToMain([weak, epoch] {
                if (auto self = weak.lock()) {
                    self->interrupt(epoch);
                }
            });
        };
        QString error;
        _stream = _server->play(std::move(callbacks), error);
        // _stream stays null here, so the next block tries to open one again.
        if (!_stream) {
            result.error(QStringLiteral("start_failed"), error);
            return;
        }
        // A new stream counts its frames from zero, so the block ends must start from zero too.
        _written = 0;
        _blockEnds.clear();
    }
    // Nothing was waiting, so this block begins a run; blocks queued behind it send no second
    // "playing".
    if (_blockEnds.empty()) {
        setState(QStringLiteral("playing"));
    }
    _written += samples.size();
    _blockEnds.push_back(_written);
    _stream->write(samples.data(), samples.size());
    result.success();
}

void AudioSinkPlugin::flush() {
    ++_epoch;
    _blockEnds.clear();
    _stream.reset();
}

void AudioSinkPlugin::played(std::uint64_t epoch, std::uint64_t frames) {
    if (epoch != _epoch || !_stream || _blockEnds.empty()) {
        return;
    }
    // Positions are totals since the stream opened, and one report can finish several blocks. With
    // ends at 320 and 640, a report of 400 removes only the first; one of 640 empties the queue.
    while (!_blockEnds.empty() && _blockEnds.front() <= frames) {
        _blockEnds.pop_front();
    }
    if (_blockEnds.empty()) {
        // Nothing left to play: the stream rests until the next block.
        _stream->rest();
        sendDrained();
        setState(QStringLiteral("idle"));
    }
}

void AudioSinkPlugin::interrupt(std::uint64_t epoch) {
    if (epoch != _epoch || !_stream) {
        return;
    }
    flush();
    setState(QStringLiteral("interrupted"));
}

void AudioSinkPlugin::sendDrained() {
    postToMain([weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && self->_eventSink) {
            self->_eventSink->success(vexo::ValueMap{{QStringLiteral("type"), "drained"}});
        }
    });
}

void AudioSinkPlugin::setState(const QString& state) {
    // Kept at once, though the event is only posted, so a listener that arrives in between is told
    // the new state.
    _current = state;
    postToMain([weak = weak_from_this(), state] {
        auto self = weak.lock();
        if (self && self->_eventSink) {
            self->_eventSink->success(vexo::ValueMap{{QStringLiteral("type"), "state"},
                                                     {QStringLiteral("state"), state}});
        }
    });
}

} // namespace orvane
