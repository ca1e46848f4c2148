#pragma once

// What the audio capture plug-in can record from: the sound server's microphones and the sound
// the computer plays (the default output's monitor). Pure values; the plug-in feeds them from the
// sound server.

#include "native/vexo_core/audio/sound_server.h"
#include "vexo/src/channels/value.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvane::audio {

enum class AudioSourceKind { Microphone, Playback };

// One microphone: the server's source name (opaque, never parsed) and its description.
struct AudioInput {
    QString id;
    QString label;
    friend bool operator==(const AudioInput&, const AudioInput&) = default;
};

// One entry of the list the application sees.
struct AudioSource {
    QString id;
    QString label;
    AudioSourceKind kind = AudioSourceKind::Microphone;

    // {"id", "label", "kind": "microphone" | "playback"}.
    vexo::ValueMap wire() const;
    friend bool operator==(const AudioSource&, const AudioSource&) = default;
};

// What the server offers to record from: the microphones in server order, and the monitor of the
// default output when it has one (empty otherwise).
struct AudioServerView {
    std::vector<AudioInput> inputs;
    QString playbackMonitor;

    bool playbackReady() const { return !playbackMonitor.isEmpty(); }
};

// The view of a server's answer: its sources minus monitors and sources without channels.
AudioServerView viewOf(const ServerSnapshot& snapshot);

// What a source id resolves to. `source` is the server source to record: the microphone's name,
// or the monitor for playback; empty for the default input and for an unknown id.
struct AudioSourceSelection {
    enum class Kind { Microphone, DefaultInput, Playback, Unknown };
    Kind kind = Kind::Unknown;
    QString source;
    friend bool operator==(const AudioSourceSelection&, const AudioSourceSelection&) = default;
};

struct AudioSourceCatalog {
    static const QString playbackId;    // "playback"
    static const QString playbackLabel; // "Device playback"

    // The microphones in server order, then the playback source when it can be recorded.
    static std::vector<AudioSource> sources(const AudioServerView& view);

    // No id: the default input, and the server is not asked. Otherwise `look` is asked once; the
    // id "playback" is the playback source when ready and unknown otherwise, never a microphone
    // of that name; any other id is the first microphone of that name, or unknown.
    static AudioSourceSelection selection(const std::optional<QString>& id,
                                          const std::function<AudioServerView()>& look);
};

} // namespace orvane::audio
