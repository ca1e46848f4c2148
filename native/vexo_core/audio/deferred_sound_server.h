#pragma once

#include "native/vexo_core/audio/sound_server.h"

#include <functional>
#include <mutex>

namespace orvane::audio {

// A sound server that finds the real one the first time it is asked something, so that the
// libraries under the real one need not be loaded before sound is used. Without a real one it
// answers as an unreachable server: a snapshot that says why, a capture that fails at once
// (its `failed` is called before capture returns) and no playback.
class DeferredSoundServer final : public SoundServer {
public:
    // The real server; null, with why in `error`, when there is none.
    using Finder = std::function<std::shared_ptr<SoundServer>(QString& error)>;

    explicit DeferredSoundServer(Finder finder) : _finder(std::move(finder)) {}

    ServerSnapshot snapshot() override;
    std::unique_ptr<CaptureStream> capture(const CaptureRequest& request,
                                           CaptureCallbacks callbacks) override;
    std::unique_ptr<PlaybackStream> play(PlaybackCallbacks callbacks, QString& error) override;

private:
    SoundServer* server(QString& error);

    Finder _finder;
    std::once_flag _found;
    std::shared_ptr<SoundServer> _server;
    QString _missing;
};

} // namespace orvane::audio
