#pragma once

#include "native/vexo/audio/audio_permissions.h"
#include "native/vexo/native_plugin.h"
#include "native/vexo_core/audio/audio_sources.h"
#include "native/vexo_core/audio/pcm_pipeline.h"
#include "native/vexo_core/audio/sound_server.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

// "vexo/audio_capture" and its events: lists what can be recorded (the server's microphones, then
// "playback", the default output's monitor, which also hears what this program plays) and
// records one source at a time as 16 kHz mono 16-bit frames of 20 ms, with state events.
//
// One capture at most: a `start` while another is opening or running answers null and opens
// nothing; a `stop` while one is opening cancels it (the start answers "cancelled"). The converter
// and the samples carried between frames live on the server's thread and are told captures apart by
// a generation number, so a stop on the main thread never touches them and no frame spans a stop.
class AudioCapturePlugin final : public NativePlugin,
                                 public std::enable_shared_from_this<AudioCapturePlugin> {
public:
    AudioCapturePlugin(std::shared_ptr<audio::SoundServer> server,
                       std::shared_ptr<AudioPermissions> permissions);
    ~AudioCapturePlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

private:
    enum class Phase { Idle, Starting, Running };

    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void start(const vexo::Value& arguments, vexo::MethodResult result);
    void open(const audio::CaptureRequest& request, bool playback, vexo::MethodResult result);
    void opened(std::uint64_t generation, bool convertible, const audio::SampleSpec& spec);
    void failed(std::uint64_t generation, const audio::StreamFailure& failure);
    void stop();
    void sendFrame(std::uint64_t generation, const QByteArray& pcm) const;
    void setState(const QString& state, const QString& reason = {});

    std::shared_ptr<audio::SoundServer> _server;
    std::shared_ptr<AudioPermissions> _permissions;
    // Used only on the thread that delivers the samples.
    std::shared_ptr<audio::CapturePipeline> _pipeline;
    std::unique_ptr<audio::CaptureStream> _stream;
    std::optional<vexo::MethodResult> _startAnswer;
    Phase _phase = Phase::Idle;
    bool _playback = false;
    QString _chosenId;
    std::uint64_t _generation = 0;
    std::optional<vexo::EventSink> _eventSink;
};

} // namespace orvane
