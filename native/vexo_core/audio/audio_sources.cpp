/*
 * Turns a sound server's snapshot into the list of sources to record from, and resolves an id back
 * to the server's source name. viewOf filters the snapshot into a view, which sources lists and
 * selection searches. No state is kept between calls.
 */
#include "native/vexo_core/audio/audio_sources.h"

namespace orvane::audio {

const QString AudioSourceCatalog::playbackId = QStringLiteral("playback");
const QString AudioSourceCatalog::playbackLabel = QStringLiteral("Device playback");

vexo::ValueMap AudioSource::wire() const {
    return vexo::ValueMap{
        {QStringLiteral("id"), id},
        {QStringLiteral("label"), label},
        {QStringLiteral("kind"), kind == AudioSourceKind::Playback ? QStringLiteral("playback")
                                                                   : QStringLiteral("microphone")},
    };
}

AudioServerView viewOf(const ServerSnapshot& snapshot) {
    AudioServerView view;
    for (const ServerSource& source : snapshot.sources) {
        if (!source.monitor && source.channels > 0) {
            view.inputs.push_back({source.name, source.description});
        }
    }
    // The loop skips every monitor, so the default output's monitor reaches the view only through
    // this field.
    view.playbackMonitor = snapshot.defaultSinkMonitor;
    return view;
}

std::vector<AudioSource> AudioSourceCatalog::sources(const AudioServerView& view) {
    std::vector<AudioSource> sources;
    // The extra place is for the playback entry.
    sources.reserve(view.inputs.size() + 1);
    for (const AudioInput& input : view.inputs) {
        sources.push_back({input.id, input.label, AudioSourceKind::Microphone});
    }
    if (view.playbackReady()) {
        sources.push_back({playbackId, playbackLabel, AudioSourceKind::Playback});
    }
    return sources;
}

AudioSourceSelection AudioSourceCatalog::selection(const std::optional<QString>& id,
                                                   const std::function<AudioServerView()>& look) {
    using Kind = AudioSourceSelection::Kind;
    if (!id) {
        return {Kind::DefaultInput, {}};
    }
    // Fetched after the check for a missing id, so the default input costs no query.
    const AudioServerView view = look();
    if (*id == playbackId) {
        // The selection carries the monitor's server name, not the id "playback".
        return view.playbackReady() ? AudioSourceSelection{Kind::Playback, view.playbackMonitor}
                                    : AudioSourceSelection{Kind::Unknown, {}};
    }
    for (const AudioInput& input : view.inputs) {
        if (input.id == *id) {
            return {Kind::Microphone, input.id};
        }
    }
    return {Kind::Unknown, {}};
}

} // namespace orvane::audio
