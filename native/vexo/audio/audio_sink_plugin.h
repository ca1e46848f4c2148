#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo_core/audio/sound_server.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// "vexo/audio_sink" and its events: plays blocks of 16 kHz mono 16-bit PCM back to back on one
// stream of the sound server and says when playback starts ("playing"), when everything queued
// has been played ("drained", then "idle") and when the stream ended under it ("interrupted").
// A block counts as played once the server's read position has passed its end. A flush bumps
// the epoch, so the blocks it dropped never report.
class AudioSinkPlugin final : public NativePlugin,
                              public std::enable_shared_from_this<AudioSinkPlugin> {
public:
    explicit AudioSinkPlugin(std::shared_ptr<audio::SoundServer> server);
    ~AudioSinkPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

    // The samples a block plays: 16-bit little-endian values over 32768, an odd last byte left
    // out, so -32768 plays as -1.0.
    static std::vector<float> samplesOf(const QByteArray& block);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void announceState();
    void enqueue(const vexo::Value& arguments, vexo::MethodResult result);
    void flush();
    void played(std::uint64_t epoch, std::uint64_t frames);
    void interrupt(std::uint64_t epoch);
    void sendDrained();
    void setState(const QString& state);

    std::shared_ptr<audio::SoundServer> _server;
    std::unique_ptr<audio::PlaybackStream> _stream;
    // Where each block not yet played ends, in frames written to the open stream.
    std::deque<std::uint64_t> _blockEnds;
    std::uint64_t _written = 0;
    std::uint64_t _epoch = 0;
    QString _current = QStringLiteral("idle");
    std::optional<vexo::EventSink> _eventSink;
};

} // namespace orvane
