/*
 * Steers playback from the main thread while the engine's threads read and decode. State shared
 * with those threads sits in the engine under its lock, and changes they wait for are announced
 * through its condition variable. The clock is an anchor, a media time paired with a steady time,
 * which play, pause, rate changes and seeks set anew. A seek raises the serial, so that work begun
 * before it is recognised as stale. takeDueFrame has to be called regularly: it hands out
 * pictures, makes room for the video thread and notices the end of playback.
 */
#include "native/vexo/video_player/ffmpeg_player_backend.h"

#include "native/vexo/video_player/ffmpeg_player_engine.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// A frame this close to the clock counts as due.
constexpr double kDueSlackSeconds = 0.002;

} // namespace

FfmpegPlayerBackend::FfmpegPlayerBackend(AudioOutputFactory outputs)
    : _outputs(std::move(outputs)), _engine(std::make_shared<Engine>()) {}

// The order matters. A sound thread blocked in push waits on the queue's own condition, so closing
// the queue must come before the join. Joining the demux thread is enough, because it joins both
// decoding threads before it returns; after that nothing else uses the packets.
FfmpegPlayerBackend::~FfmpegPlayerBackend() {
    {
        std::lock_guard hold(_engine->lock);
        _engine->stopping = true;
        _engine->changed.notify_all();
    }
    _engine->sound->close();
    if (_engine->demuxThread.joinable()) {
        _engine->demuxThread.join();
    }
    std::lock_guard hold(_engine->lock);
    freePlayerPackets(_engine->videoPackets);
    freePlayerPackets(_engine->audioPackets);
}

// One player loads one file: a second call does nothing. The observer and path are set before the
// thread starts, and the thread may hold a plain reference to the engine because the destructor
// joins it.
void FfmpegPlayerBackend::load(const QString& path, Observer observer) {
    Engine& engine = *_engine;
    if (engine.demuxThread.joinable()) {
        return;
    }
    _output = _outputs ? _outputs() : makeDeviceAudioOutput();
    const auto statusChanged = observer.statusChanged;
    std::weak_ptr<Engine> weak = _engine;
    // The output starts on the main thread once the file is known to have sound.
    observer.statusChanged = [statusChanged, weak, this] {
        // The posted call may run after the player is gone. The weak pointer fails then, and
        // `this` is not touched.
        postToMain([weak, this] {
            auto engine = weak.lock();
            if (engine && !engine->stopping) {
                startOutput();
            }
        });
        if (statusChanged) {
            statusChanged();
        }
    };
    engine.observer = std::move(observer);
    engine.path = path;
    engine.anchorSteady = MediaTime::current().steadyNow();
    engine.demuxThread = std::thread([&engine, path] { engine.runDemux(path); });
}

// Runs after each status change but acts once, when the file is ready and has decodable sound. The
// flag is set before the device is tried, so a failed start is not tried again.
void FfmpegPlayerBackend::startOutput() {
    if (_outputStarted || !_output) {
        return;
    }
    {
        std::lock_guard hold(_engine->lock);
        if (_engine->status != Status::ReadyToPlay || !_engine->audioActive) {
            return;
        }
    }
    _outputStarted = true;
    if (!_output->start(_engine->sound)) {
        // No device: the video plays silently on the steady clock, and the sound thread ends.
        _output.reset();
        std::lock_guard hold(_engine->lock);
        // With this off, the demuxer drops sound packets and no longer counts the sound queue as
        // one to fill. The bytes of the packets freed below are given back, or they would count
        // against the read-ahead limit.
        _engine->audioActive = false;
        for (const auto& queued : _engine->audioPackets) {
            if (queued.packet) {
                _engine->queuedBytes -= playerPacketBytes(queued.packet);
            }
        }
        freePlayerPackets(_engine->audioPackets);
        _engine->sound->close();
        _engine->changed.notify_all();
        return;
    }
    std::lock_guard hold(_engine->lock);
    // play may have come before the output existed, so its paused state is brought in line here.
    _output->setPaused(!_engine->playing);
}

bool FfmpegPlayerBackend::playsSound() const {
    return _output && _outputStarted;
}

// The engine sets `opened` and takes the waiter under this same lock, so a request is either
// answered at once or picked up on opening. One waiter is kept: a second request before opening
// replaces the first.
void FfmpegPlayerBackend::loadRotation(std::function<void(std::optional<double>)> done) {
    std::lock_guard hold(_engine->lock);
    if (_engine->opened) {
        postToMain([done = std::move(done), rotation = _engine->rotation] { done(rotation); });
    } else {
        _engine->rotationWaiter = std::move(done);
    }
}

PlayerBackend::Status FfmpegPlayerBackend::status() const {
    std::lock_guard hold(_engine->lock);
    return _engine->status;
}

std::optional<QString> FfmpegPlayerBackend::error() const {
    std::lock_guard hold(_engine->lock);
    return _engine->error;
}

QSizeF FfmpegPlayerBackend::presentationSize() const {
    std::lock_guard hold(_engine->lock);
    return _engine->presentationSize;
}

double FfmpegPlayerBackend::durationSeconds() const {
    std::lock_guard hold(_engine->lock);
    return _engine->duration;
}

// Besides answering, this moves the anchor to the sound being heard. Right after a seek the queue
// has no marks, so the steady clock runs from the target until sound arrives. With an anchor of 12
// s, half a second later at 1.5× the answer is 12 + 0.5 × 1.5 = 12.75 s.
double FfmpegPlayerBackend::position() const {
    Engine& engine = *_engine;
    const auto now = MediaTime::current().steadyNow();
    std::optional<double> heard;
    bool soundLeft = false;
    if (playsSound()) {
        heard = engine.sound->mediaTimeAt(_output->heardFrame());
        soundLeft = engine.sound->queuedFrames() > 0;
    }
    std::lock_guard hold(engine.lock);
    // Once the sound has ended, the steady clock runs on from where it was heard last.
    if (heard && engine.playing && (soundLeft || !engine.audioEnded)) {
        // The sound being heard is the clock; the steady clock takes over from it seamlessly
        // when the sound ends first.
        engine.anchorMedia = *heard;
        engine.anchorSteady = now;
        return *heard;
    }
    if (!engine.playing) {
        return engine.anchorMedia;
    }
    return engine.anchorMedia + double((now - engine.anchorSteady).count()) / 1e6 * engine.rate;
}

double FfmpegPlayerBackend::currentSeconds() const {
    const double now = position();
    const double length = durationSeconds();
    // An unknown length is not finite and gives no upper bound.
    return std::isfinite(length) ? std::clamp(now, 0.0, length) : std::max(now, 0.0);
}

std::vector<PlayerBackend::LoadedRange> FfmpegPlayerBackend::loadedRanges() const {
    // A local file is loaded whole.
    const double length = durationSeconds();
    if (status() != Status::ReadyToPlay || !std::isfinite(length)) {
        return {};
    }
    return {{0, length}};
}

double FfmpegPlayerBackend::rate() const {
    std::lock_guard hold(_engine->lock);
    return _engine->playing ? _engine->rate : 0;
}

// The position is read first because position() takes the same lock. Speeds are held to 0.25 to 4,
// so play(8) plays at 4×. The observer is copied and called after the lock is released, so it may
// ask the player for its state.
void FfmpegPlayerBackend::play(double rate) {
    const double from = position();
    const double clamped = std::clamp(rate, 0.25, 4.0);
    Observer observer;
    bool newRate = false;
    {
        std::lock_guard hold(_engine->lock);
        if (_engine->playing && _engine->rate == clamped) {
            return;
        }
        newRate = _engine->rate != clamped;
        _engine->anchorMedia = from;
        _engine->anchorSteady = MediaTime::current().steadyNow();
        _engine->playing = true;
        _engine->rate = clamped;
        _engine->changed.notify_all();
        observer = _engine->observer;
    }
    if (newRate) {
        restartSoundAt(from);
    }
    if (_output) {
        _output->setPaused(false);
    }
    if (observer.rateChanged) {
        observer.rateChanged();
    }
}

void FfmpegPlayerBackend::pause() {
    const double at = position();
    Observer observer;
    {
        std::lock_guard hold(_engine->lock);
        if (!_engine->playing) {
            return;
        }
        // Freezes the clock: while not playing, position() answers this anchor.
        _engine->anchorMedia = at;
        _engine->playing = false;
        observer = _engine->observer;
    }
    if (_output) {
        _output->setPaused(true);
    }
    if (observer.rateChanged) {
        observer.rateChanged();
    }
}

void FfmpegPlayerBackend::setRate(double rate) {
    const double at = position();
    const double clamped = std::clamp(rate, 0.25, 4.0);
    {
        std::lock_guard hold(_engine->lock);
        if (_engine->rate == clamped) {
            return;
        }
        // Time already played must stay counted at the old speed. Two seconds after an anchor at
        // 10 s, a switch from 1× to 2× would otherwise jump from 12 to 14.
        _engine->anchorMedia = at;
        _engine->anchorSteady = MediaTime::current().steadyNow();
        _engine->rate = clamped;
        _engine->changed.notify_all();
    }
    restartSoundAt(at);
}

void FfmpegPlayerBackend::restartSoundAt(double seconds) {
    // The queued half second of sound was made for the old speed: it would keep the old speed
    // (and the clock with it) that long. Sound and frames start again from here instead.
    if (playsSound()) {
        seekExact(std::llround(std::max(seconds, 0.0) * 1000.0));
    }
}

void FfmpegPlayerBackend::setVolume(double volume) {
    _engine->sound->setVolume(volume);
}

// Everything the engine's threads hold for the old place becomes stale with the new serial, and
// the clock shows the target at once, before a frame is decoded. The sound queue is flushed before
// the output restarts, so the device does not begin with old sound.
void FfmpegPlayerBackend::seekExact(std::int64_t ms) {
    Engine& engine = *_engine;
    {
        std::lock_guard hold(engine.lock);
        ++engine.serial;
        engine.seekTarget = ms;
        engine.skipUntilMs = ms;
        freePlayerPackets(engine.videoPackets);
        freePlayerPackets(engine.audioPackets);
        engine.queuedBytes = 0;
        engine.frames.clear();
        engine.videoEnded = false;
        engine.audioEnded = false;
        engine.demuxEnded = false;
        engine.ended = false;
        engine.anchorMedia = double(ms) / 1000.0;
        engine.anchorSteady = MediaTime::current().steadyNow();
        engine.changed.notify_all();
    }
    engine.sound->flush();
    if (_output) {
        _output->restart();
    }
}

// `done` is posted once the seek is requested; it does not wait for a frame from the start.
void FfmpegPlayerBackend::seekToStart(std::function<void()> done) {
    seekExact(0);
    postToMain(std::move(done));
}

// The end markers, which carry no packet, count too.
std::size_t FfmpegPlayerBackend::queuedPackets() const {
    std::lock_guard hold(_engine->lock);
    return _engine->videoPackets.size() + _engine->audioPackets.size();
}

// Applies to frames converted from now on; those already queued keep their size.
void FfmpegPlayerBackend::setShownSize(QSize devicePixels) {
    std::lock_guard hold(_engine->lock);
    _engine->shownSize = devicePixels;
}

QImage FfmpegPlayerBackend::takeDueFrame() {
    const double now = position();
    Engine& engine = *_engine;
    QImage due;
    Observer ended;
    {
        std::lock_guard hold(engine.lock);
        // Late frames are skipped in favour of the newest due one: at 1.000 s, queued frames at
        // 0.960 and 1.001 both leave the queue and the second is returned. Each one taken wakes
        // the video thread, which may be waiting for room.
        while (!engine.frames.empty() && engine.frames.front().serial == engine.serial &&
               engine.frames.front().seconds <= now + kDueSlackSeconds) {
            due = std::move(engine.frames.front().image);
            engine.frames.pop_front();
            engine.changed.notify_all();
        }
        const bool videoDone =
            engine.videoIndex < 0 || (engine.videoEnded && engine.frames.empty());
        // audioEnded only says that decoding is done; the queue must also have been emptied by the
        // output.
        const bool soundDone = !engine.audioActive || !playsSound() ||
                               (engine.audioEnded && engine.sound->queuedFrames() == 0);
        // Without video, a silent player ends when its clock passes the length.
        const bool pastEnd = engine.videoIndex >= 0 || !std::isfinite(engine.duration) ||
                             now >= engine.duration - 0.001;
        if (engine.playing && !engine.ended && engine.status == Status::ReadyToPlay &&
            engine.demuxEnded && videoDone && soundDone && pastEnd) {
            // Keeps the end from being reported twice; a seek clears it. The clock is left at the
            // file's length.
            engine.ended = true;
            engine.playing = false;
            engine.anchorMedia = std::isfinite(engine.duration) ? engine.duration : now;
            ended = engine.observer;
        }
    }
    if (ended.playedToEnd) {
        if (_output) {
            _output->setPaused(true);
        }
        ended.rateChanged();
        ended.playedToEnd();
    }
    return due;
}

} // namespace orvane
