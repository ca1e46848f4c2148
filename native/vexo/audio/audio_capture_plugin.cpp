/*
 * Captures microphone or playback audio from the sound server and sends it to App as PCM frames
 * and state events. A start is answered only when the server reports the stream opened or failed,
 * or when a stop cancels it; until then the answer waits in _startAnswer. The server's callbacks
 * touch only the shared pipeline and post the rest to the main thread, where the phase, the stream
 * and the answer are handled. Each capture carries a generation number, by which posted work from
 * an ended capture is recognised and dropped.
 */
#include "native/vexo/audio/audio_capture_plugin.h"

#include "native/vexo/audio/sound_module.h"
#include "native/vexo/media_runtime.h"
#include "native/vexo/plugin_channels.h"

namespace orvane {
namespace {

const QString kCaptureChannel = QStringLiteral("vexo/audio_capture");
const QString kCaptureEventChannel = QStringLiteral("vexo/audio_capture/events");

} // namespace

AudioCapturePlugin::AudioCapturePlugin(std::shared_ptr<audio::SoundServer> server,
                                       std::shared_ptr<AudioPermissions> permissions)
    : _server(std::move(server))
    , _permissions(std::move(permissions))
    , _pipeline(std::make_shared<audio::CapturePipeline>(makeProgramResampler)) {}

AudioCapturePlugin::~AudioCapturePlugin() {
    // The stream goes first: after that the server's thread no longer reaches the pipeline.
    _stream.reset();
}

void AudioCapturePlugin::registerWith(PluginRegistrar& registrar) {
    registerMethodsAndEvents(registrar, kCaptureChannel, kCaptureEventChannel, weak_from_this(),
                             &AudioCapturePlugin::handle, &AudioCapturePlugin::_eventSink);
}

void AudioCapturePlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method == QLatin1String("sources")) {
        const audio::AudioServerView view = audio::viewOf(_server->snapshot());
        vexo::ValueList list;
        for (const audio::AudioSource& source : audio::AudioSourceCatalog::sources(view)) {
            list.emplace_back(source.wire());
        }
        result.success(std::move(list));
    } else if (call.method == QLatin1String("start")) {
        start(call.arguments, std::move(result));
    } else if (call.method == QLatin1String("stop")) {
        // stop() first answers a start that still waits, then this call is answered, and the
        // "idle" event follows. The event is sent even when nothing was running.
        stop();
        result.success();
        setState(QStringLiteral("idle"));
    } else {
        result.notImplemented();
    }
}

void AudioCapturePlugin::start(const vexo::Value& arguments, vexo::MethodResult result) {
    // A second start succeeds without reading its arguments, even while the first is still
    // opening; the source changes only after a stop.
    if (_phase != Phase::Idle) {
        result.success();
        return;
    }
    const auto id = args::strictString(arguments, QStringLiteral("sourceId"));
    const bool voiceProcessing =
        args::strictBool(arguments, QStringLiteral("voiceProcessing")).value_or(true);
    using Kind = audio::AudioSourceSelection::Kind;
    // Given as a function, so a snapshot is taken only if the selection asks for one.
    const auto selection = audio::AudioSourceCatalog::selection(
        id, [this] { return audio::viewOf(_server->snapshot()); });
    switch (selection.kind) {
    case Kind::Unknown:
        result.error(QStringLiteral("unknown_source"), id.value_or(QString()));
        return;
    case Kind::Playback:
        if (!_permissions->systemSound()) {
            result.error(QStringLiteral("permission_denied"), QStringLiteral("screen recording"));
            return;
        }
        // Cleared so that a failed playback capture is not reported as a missing microphone chosen
        // earlier.
        _chosenId.clear();
        open({selection.source, false}, true, std::move(result));
        return;
    case Kind::DefaultInput:
    case Kind::Microphone:
        // Without a microphone the server records its fallback, a monitor: never that.
        if (!_permissions->microphone()) {
            result.error(QStringLiteral("permission_denied"), QStringLiteral("microphone"));
            return;
        }
        // Kept for failed(), which names this id when the server no longer has the source.
        _chosenId = selection.source;
        open({selection.source, voiceProcessing}, false, std::move(result));
        return;
    }
}

void AudioCapturePlugin::open(const audio::CaptureRequest& request, bool playback,
                              vexo::MethodResult result) {
    // All of this is in place before capture() is called, because the callbacks' posted results
    // are checked against it.
    _phase = Phase::Starting;
    _playback = playback;
    _startAnswer = std::move(result);
    // stop() raises the number too: a first start gets 1, its stop makes it 2 and the next start
    // gets 3, so a late frame marked 1 matches nothing.
    const std::uint64_t generation = ++_generation;
    const std::weak_ptr<AudioCapturePlugin> weak = weak_from_this();
    const std::shared_ptr<audio::CapturePipeline> pipeline = _pipeline;
    audio::CaptureCallbacks callbacks;
    // Holds the pipeline strongly but the plug-in weakly, so the pipeline stays valid for the
    // callback while the plug-in can still be destroyed. Whether the format can be converted is
    // settled here, before samples are pushed, and travels with the posted result.
    callbacks.opened = [weak, pipeline, generation](const audio::SampleSpec& spec) {
        const bool convertible = pipeline->open(generation, spec);
        postToMain([weak, generation, convertible, spec] {
            if (auto self = weak.lock()) {
                self->opened(generation, convertible, spec);
            }
        });
    };
    callbacks.samples = [weak, pipeline, generation](const std::byte* data, std::size_t bytes) {
        pipeline->push(generation, data, bytes, [&](std::span<const std::byte> frame) {
            // Makes a copy, because the span only views memory that is not the task's own and the
            // task runs later.
            QByteArray pcm(reinterpret_cast<const char*>(frame.data()), qsizetype(frame.size()));
            postToMain([weak, generation, pcm = std::move(pcm)] {
                if (auto self = weak.lock()) {
                    self->sendFrame(generation, pcm);
                }
            });
        });
    };
    callbacks.failed = [weak, generation](const audio::StreamFailure& failure) {
        postToMain([weak, generation, failure] {
            if (auto self = weak.lock()) {
                self->failed(generation, failure);
            }
        });
    };
    _stream = _server->capture(request, std::move(callbacks));
}

void AudioCapturePlugin::opened(std::uint64_t generation, bool convertible,
                                const audio::SampleSpec& spec) {
    if (generation != _generation || _phase != Phase::Starting) {
        return;
    }
    // Moving out of the optional leaves it engaged; the reset() is what marks the answer as used,
    // so that a later stop() does not answer it again.
    auto answer = std::move(*_startAnswer);
    _startAnswer.reset();
    // The server opened the stream, but its format cannot be resampled, so it is closed and the
    // phase returns to Idle; a new start is possible at once.
    if (!convertible) {
        _stream.reset();
        _phase = Phase::Idle;
        answer.error(QStringLiteral("start_failed"),
                     QStringLiteral("cannot convert %1 to 16 kHz Int16").arg(spec.describe()));
        return;
    }
    _phase = Phase::Running;
    answer.success();
    setState(QStringLiteral("running"));
}

void AudioCapturePlugin::failed(std::uint64_t generation, const audio::StreamFailure& failure) {
    if (generation != _generation) {
        return;
    }
    // While starting, the waiting call carries the failure and no state event is sent. Once
    // running, that call has been answered, so an "interrupted" event is the only way to tell App.
    if (_phase == Phase::Starting) {
        auto answer = std::move(*_startAnswer);
        _startAnswer.reset();
        _stream.reset();
        _phase = Phase::Idle;
        // Only a named source can be reported missing; with an empty id the failure's own text is
        // sent.
        if (failure.noSuchSource && !_chosenId.isEmpty()) {
            answer.error(QStringLiteral("no_input_device"), _chosenId);
        } else {
            answer.error(QStringLiteral("start_failed"), failure.text);
        }
    } else if (_phase == Phase::Running) {
        const bool playback = _playback;
        stop();
        setState(QStringLiteral("interrupted"), playback ? QStringLiteral("playbackStopped")
                                                         : QStringLiteral("configurationChange"));
    }
}

void AudioCapturePlugin::stop() {
    if (_phase == Phase::Idle) {
        return;
    }
    // A stop while the stream still opens cancels the start: nothing may capture after a stop.
    std::optional<vexo::MethodResult> pending = std::exchange(_startAnswer, std::nullopt);
    _phase = Phase::Idle;
    _stream.reset();
    // Frames and answers still on their way to the main thread belong to the capture that ended.
    ++_generation;
    // Answered last, when the phase is Idle and the stream is gone.
    if (pending) {
        pending->error(QStringLiteral("cancelled"),
                       QStringLiteral("capture stopped while starting"));
    }
}

void AudioCapturePlugin::sendFrame(std::uint64_t generation, const QByteArray& pcm) const {
    // Frames that arrive with no listener attached are dropped, not queued.
    if (generation != _generation || _phase != Phase::Running || !_eventSink) {
        return;
    }
    _eventSink->success(
        vexo::ValueMap{{QStringLiteral("type"), "frame"}, {QStringLiteral("pcm"), pcm}});
}

// The sink is looked up when the posted task runs, not now, so the event reaches whoever listens
// at that moment and is lost if nobody does. An empty reason leaves the key out.
void AudioCapturePlugin::setState(const QString& state, const QString& reason) {
    vexo::ValueMap event{{QStringLiteral("type"), "state"}, {QStringLiteral("state"), state}};
    if (!reason.isEmpty()) {
        event.insert(QStringLiteral("reason"), reason);
    }
    // After the answer of the call that set it.
    postToMain([weak = weak_from_this(), event = std::move(event)] {
        auto self = weak.lock();
        if (self && self->_eventSink) {
            self->_eventSink->success(event);
        }
    });
}

} // namespace orvane
