#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/media/video_edit_values.h"
#include "vexo/src/video/x_video_player.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {

// The video of one item on the compose page: its preview player, which loops inside the kept
// range and is silent while muted, and the edit values the trim track, the mute button and the
// tools write. Nothing is re-encoded here; the values go with the item when it is sent.
// Listeners hear when the player is made or released and when the values change.
class ComposeVideo : public Emitter, public HasWeak {
public:
    using PlayerFactory = std::function<std::unique_ptr<XVideoPlayerController>(const QString&)>;

    // `players` makes the preview player of a file (the host's player when empty).
    explicit ComposeVideo(QString path, PlayerFactory players = {});
    ~ComposeVideo() override;

    const QString& path() const { return _path; }
    const VideoEditValues& videoEdit() const { return _edit; }
    // The preview player; none before `ensureInitialized` and after `release`.
    XVideoPlayerController* player() const { return _player.get(); }
    bool isInitialized() const { return _player && _player->value().isInitialized; }
    bool isPlaying() const { return _player && _player->value().isPlaying; }
    // The player's position; none without a player.
    std::optional<Millis> position() const;

    // Starts the preview player once: looping, silent when muted, and playing at once only when
    // muted (a video with sound waits for the play control). A player that fails stays silent
    // and shows nothing.
    QCoro::Task<void> ensureInitialized();
    // Stores new values (equal ones change nothing); the player follows the sound and is moved
    // back into a changed range.
    void setVideoEdit(VideoEditValues values);
    void pause();
    void resume();
    void seekTo(Millis position);
    // Releases the player; a later `ensureInitialized` starts a fresh one.
    QCoro::Task<void> release();

    void dispose() override;

private:
    void enforceTrimLoop();
    void moveIntoKeptRange(bool pastEndToo);

    QString _path;
    PlayerFactory _players;
    VideoEditValues _edit;
    std::unique_ptr<XVideoPlayerController> _player;
    std::optional<ListenerId> _playerListener;
    bool _started = false;
};

} // namespace vexo
