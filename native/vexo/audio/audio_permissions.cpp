/*
 * Answers the capture checks from the sound server's snapshot, taken again on each call and not
 * stored here, so an answer is no older than that snapshot.
 */
#include "native/vexo/audio/audio_permissions.h"

#include <algorithm>

namespace orvane {
namespace {

class ServerAudioPermissions final : public AudioPermissions {
public:
    explicit ServerAudioPermissions(std::shared_ptr<audio::SoundServer> server)
        : _server(std::move(server)) {}

    bool microphone() override {
        const audio::ServerSnapshot snapshot = _server->snapshot();
        // An empty source list gives false, and a source with zero channels does not count as an
        // input.
        return std::any_of(snapshot.sources.begin(), snapshot.sources.end(),
                           [](const audio::ServerSource& source) {
                               return !source.monitor && source.channels > 0;
                           });
    }
    bool systemSound() override { return _server->snapshot().reachable; }

private:
    std::shared_ptr<audio::SoundServer> _server;
};

} // namespace

std::shared_ptr<AudioPermissions>
makeServerAudioPermissions(std::shared_ptr<audio::SoundServer> server) {
    return std::make_shared<ServerAudioPermissions>(std::move(server));
}

} // namespace orvane
