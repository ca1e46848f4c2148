/*
 * Passes sound requests on to a server that is looked up on first use. All three kinds of request
 * go through server(), which keeps the outcome, found or not, for later calls.
 */
#include "native/vexo_core/audio/deferred_sound_server.h"

namespace orvane::audio {

SoundServer* DeferredSoundServer::server(QString& error) {
    // Concurrent first callers wait here until the finder returns. A null result counts as done,
    // so the finder is not asked again and the stored reason is repeated; an exception would leave
    // the flag unset and let the next call retry.
    std::call_once(_found, [this] { _server = _finder(_missing); });
    if (!_server) {
        error = _missing;
    }
    return _server.get();
}

ServerSnapshot DeferredSoundServer::snapshot() {
    ServerSnapshot unreachable;
    SoundServer* found = server(unreachable.error);
    return found ? found->snapshot() : unreachable;
}

std::unique_ptr<CaptureStream> DeferredSoundServer::capture(const CaptureRequest& request,
                                                            CaptureCallbacks callbacks) {
    QString error;
    if (SoundServer* found = server(error)) {
        return found->capture(request, std::move(callbacks));
    }
    // A stream that never opens: it fails at once, as one does on a server that is gone.
    if (callbacks.failed) {
        callbacks.failed(StreamFailure{error, false});
    }
    return std::make_unique<CaptureStream>();
}

std::unique_ptr<PlaybackStream> DeferredSoundServer::play(PlaybackCallbacks callbacks,
                                                          QString& error) {
    SoundServer* found = server(error);
    return found ? found->play(std::move(callbacks), error) : nullptr;
}

} // namespace orvane::audio
