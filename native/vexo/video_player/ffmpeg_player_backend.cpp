#include "native/vexo/video_player/ffmpeg_player_backend.h"

#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orvane {
namespace {

// Frames decoded ahead of the one shown; sound queued ahead of the one heard.
constexpr std::size_t kQueuedFrames = 2;
constexpr std::int64_t kQueuedSoundFrames = PcmQueue::kSampleRate / 2;
// The demuxer reads ahead until both queues hold this many packets. When one stream starves (its
// packets come late in the file), it reads on for it, but never past this many packets in one
// queue nor this many bytes in all: a file of tiny packets costs little more than its count.
constexpr std::size_t kEnoughPackets = 48;
constexpr std::size_t kMaxQueuedPackets = FfmpegPlayerBackend::kMaxQueuedPackets;
constexpr std::int64_t kMaxQueuedBytes = std::int64_t{24} * 1024 * 1024;
// What FFmpeg keeps beside each packet's payload (the packet, its buffer and padding).
constexpr std::int64_t kPacketOverheadBytes = 256;
// A frame this close to the clock counts as due.
constexpr double kDueSlackSeconds = 0.002;

struct PlayerQueuedPacket {
    AVPacket* packet = nullptr; // null: the end of the stream
    int serial = 0;
};

struct PlayerDecodedFrame {
    QImage image;
    double seconds = 0;
    int serial = 0;
};

std::int64_t packetBytes(const AVPacket* packet) {
    return std::int64_t{packet->size} + kPacketOverheadBytes;
}

void freePlayerPackets(std::deque<PlayerQueuedPacket>& packets) {
    for (auto& queued : packets) {
        av_packet_free(&queued.packet);
    }
    packets.clear();
}

} // namespace

// The state the main thread shares with the three threads, under `lock`.
struct FfmpegPlayerBackend::Engine {
    QString path;
    Observer observer;
    std::mutex lock;
    std::condition_variable changed;
    bool stopping = false;

    // Set once by the demux thread when the file is open.
    Status status = Status::Unknown;
    std::optional<QString> error;
    QSizeF presentationSize;
    double duration = std::nan("");
    std::optional<double> rotation;
    bool opened = false;
    std::function<void(std::optional<double>)> rotationWaiter;
    int videoIndex = -1;
    int audioIndex = -1;
    // Whether sound is decoded and queued: off when there is no output to play it on.
    bool audioActive = false;

    // Bumped by every seek: packets, frames and sound of an older serial are dropped.
    int serial = 0;
    std::optional<std::int64_t> seekTarget;
    std::int64_t skipUntilMs = 0;
    std::deque<PlayerQueuedPacket> videoPackets;
    std::deque<PlayerQueuedPacket> audioPackets;
    std::int64_t queuedBytes = 0;
    bool demuxEnded = false;
    std::deque<PlayerDecodedFrame> frames;
    bool videoEnded = false;
    bool audioEnded = false;
    int framesDecoded = 0;
    std::shared_ptr<PcmQueue> sound = std::make_shared<PcmQueue>(kQueuedSoundFrames);
    double rate = 1.0;
    // The size frames are shown at (device pixels); empty: the stored size.
    QSize shownSize;

    // The steady clock: the media time at `anchorSteady`, moving at `rate` while playing.
    bool playing = false;
    bool ended = false;
    double anchorMedia = 0;
    std::chrono::microseconds anchorSteady{0};

    std::thread demuxThread;
    std::thread videoThread;
    std::thread audioThread;

    void notify(const std::function<void()>& report) const {
        if (report) {
            report();
        }
    }

    bool packetsWanted() const {
        if (queuedBytes >= kMaxQueuedBytes || videoPackets.size() >= kMaxQueuedPackets ||
            audioPackets.size() >= kMaxQueuedPackets) {
            return false;
        }
        const bool videoFull = videoIndex < 0 || videoPackets.size() >= kEnoughPackets;
        const bool audioFull = !audioActive || audioPackets.size() >= kEnoughPackets;
        return !(videoFull && audioFull);
    }

    void fail(const QString& why) {
        {
            std::lock_guard hold(lock);
            if (status == Status::Failed) {
                return;
            }
            status = Status::Failed;
            error = why;
        }
        notify(observer.statusChanged);
    }

    void runDemux(QString openedPath);
    void runVideo(const SafeDemuxer& demuxer, int streamIndex, MediaDecoder& decoder);
    void runAudio(const SafeDemuxer& demuxer, int streamIndex, MediaDecoder& decoder);
    // The next packet of `packets` for the current serial (null at the stream's end); nothing
    // when stopping. Drops stale ones. Called with `hold` locked.
    std::optional<PlayerQueuedPacket> nextPacket(std::unique_lock<std::mutex>& hold,
                                                 std::deque<PlayerQueuedPacket>& packets);
    double secondsOf(const SafeDemuxer& demuxer, int stream, std::int64_t timestamp) const;
};

double FfmpegPlayerBackend::Engine::secondsOf(const SafeDemuxer& demuxer, int stream,
                                              std::int64_t timestamp) const {
    if (timestamp == AV_NOPTS_VALUE) {
        return std::nan("");
    }
    const AVFormatContext* format = demuxer.format();
    const double origin =
        format->start_time == AV_NOPTS_VALUE ? 0.0 : double(format->start_time) / AV_TIME_BASE;
    return double(timestamp) * av_q2d(demuxer.stream(stream)->time_base) - origin;
}

void FfmpegPlayerBackend::Engine::runDemux(QString openedPath) {
    QString why;
    std::unique_ptr<SafeDemuxer> demuxer = SafeDemuxer::open(openedPath, &why);
    std::function<void(std::optional<double>)> waiter;
    {
        std::lock_guard hold(lock);
        opened = true;
        if (!demuxer) {
            status = Status::Failed;
            error = why;
        } else {
            videoIndex = demuxer->videoStream();
            audioIndex = demuxer->audioStream();
            duration = demuxer->durationSeconds();
            rotation = demuxer->rotationDegrees();
            if (videoIndex >= 0) {
                const AVStream* video = demuxer->stream(videoIndex);
                const QSize stored = demuxer->storedSize();
                // The sample aspect ratio gives the size shown; the frames keep theirs.
                const AVRational aspect = video->sample_aspect_ratio.num > 0
                                              ? video->sample_aspect_ratio
                                              : video->codecpar->sample_aspect_ratio;
                const double widen = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
                presentationSize = QSizeF(stored.width() * widen, stored.height());
            }
        }
        waiter = std::move(rotationWaiter);
    }
    if (waiter) {
        const auto rotationNow =
            demuxer ? std::optional<double>(demuxer->rotationDegrees()) : std::nullopt;
        postToMain([waiter = std::move(waiter), rotationNow] { waiter(rotationNow); });
    }
    if (!demuxer) {
        notify(observer.statusChanged);
        return;
    }
    // The decoders open here, before ready is said: a stream nothing decodes fails the item.
    std::unique_ptr<MediaDecoder> videoDecoder;
    std::unique_ptr<MediaDecoder> audioDecoder;
    if (videoIndex >= 0 &&
        !(videoDecoder = MediaDecoder::open(demuxer->stream(videoIndex), &why))) {
        fail(why);
        return;
    }
    if (audioIndex >= 0) {
        // A sound track nothing decodes leaves the video silent.
        audioDecoder = MediaDecoder::open(demuxer->stream(audioIndex));
    }
    {
        std::lock_guard hold(lock);
        status = Status::ReadyToPlay;
        audioActive = audioDecoder != nullptr;
        // Each decoder lives in the thread that uses it; the demuxer outlives both.
        if (videoDecoder) {
            videoThread = std::thread([this, source = demuxer.get(), index = videoIndex,
                                       decoder = std::move(videoDecoder)]() mutable {
                runVideo(*source, index, *decoder);
            });
        }
        if (audioDecoder) {
            audioThread = std::thread([this, source = demuxer.get(), index = audioIndex,
                                       decoder = std::move(audioDecoder)]() mutable {
                runAudio(*source, index, *decoder);
            });
        }
    }
    notify(observer.statusChanged);

    AVPacket* packet = av_packet_alloc();
    std::unique_lock hold(lock);
    while (!stopping) {
        if (seekTarget) {
            const std::int64_t target = *seekTarget;
            seekTarget.reset();
            hold.unlock();
            demuxer->seekBackTo(videoIndex >= 0 ? videoIndex : audioIndex, target);
            hold.lock();
            demuxEnded = false;
            continue;
        }
        if (demuxEnded || !packetsWanted()) {
            changed.wait(hold);
            continue;
        }
        const int readSerial = serial;
        hold.unlock();
        const int read = demuxer->read(packet);
        hold.lock();
        if (readSerial != serial) {
            av_packet_unref(packet);
            continue;
        }
        if (read < 0) {
            demuxEnded = true;
            if (videoIndex >= 0) {
                videoPackets.push_back({nullptr, serial});
            }
            if (audioActive) {
                audioPackets.push_back({nullptr, serial});
            }
            changed.notify_all();
            continue;
        }
        auto* queue = packet->stream_index == videoIndex                  ? &videoPackets
                      : audioActive && packet->stream_index == audioIndex ? &audioPackets
                                                                          : nullptr;
        if (!queue) {
            av_packet_unref(packet);
            continue;
        }
        queuedBytes += packetBytes(packet);
        queue->push_back({av_packet_clone(packet), serial});
        av_packet_unref(packet);
        changed.notify_all();
    }
    hold.unlock();
    av_packet_free(&packet);
    // The decoding threads use the demuxer's streams: they end before it closes.
    if (videoThread.joinable()) {
        videoThread.join();
    }
    if (audioThread.joinable()) {
        audioThread.join();
    }
}

std::optional<PlayerQueuedPacket>
FfmpegPlayerBackend::Engine::nextPacket(std::unique_lock<std::mutex>& hold,
                                        std::deque<PlayerQueuedPacket>& packets) {
    while (true) {
        changed.wait(hold, [&] { return stopping || !packets.empty(); });
        if (stopping) {
            return std::nullopt;
        }
        PlayerQueuedPacket queued = packets.front();
        packets.pop_front();
        if (queued.packet) {
            queuedBytes -= packetBytes(queued.packet);
        }
        changed.notify_all();
        if (queued.serial == serial) {
            return queued;
        }
        av_packet_free(&queued.packet);
    }
}

void FfmpegPlayerBackend::Engine::runVideo(const SafeDemuxer& demuxer, int streamIndex,
                                           MediaDecoder& decoder) {
    const QSize stored = demuxer.storedSize();
    FrameConverter converter(stored.width(), stored.height());
    const AVStream* stream = demuxer.stream(streamIndex);
    const double frameSeconds =
        stream->avg_frame_rate.num > 0 ? 1.0 / av_q2d(stream->avg_frame_rate) : 1.0 / 30;
    AVFrame* frame = av_frame_alloc();
    int decoderSerial = -1;
    std::int64_t skipUntil = 0;
    std::unique_lock hold(lock);
    while (true) {
        auto queued = nextPacket(hold, videoPackets);
        if (!queued) {
            break;
        }
        if (queued->serial != decoderSerial) {
            decoderSerial = queued->serial;
            skipUntil = skipUntilMs;
            hold.unlock();
            decoder.flush();
        } else {
            hold.unlock();
        }
        decoder.send(queued->packet);
        const bool atEnd = queued->packet == nullptr;
        av_packet_free(&queued->packet);
        bool dropped = false;
        while (!dropped && decoder.receive(frame) == 0) {
            double seconds = secondsOf(demuxer, streamIndex, frame->best_effort_timestamp);
            if (!std::isfinite(seconds)) {
                seconds = 0;
            }
            const double shownFor = frame->pkt_duration > 0
                                        ? double(frame->pkt_duration) * av_q2d(stream->time_base)
                                        : frameSeconds;
            // An exact seek decodes forward from the key frame: frames that end before the
            // target are never shown.
            if ((seconds + shownFor) * 1000.0 <= double(skipUntil) + 0.5) {
                continue;
            }
            hold.lock();
            const QSize shown = shownSize;
            hold.unlock();
            QImage image = converter.convert(frame, shown);
            if (image.isNull()) {
                continue;
            }
            hold.lock();
            changed.wait(hold, [&] {
                return stopping || serial != decoderSerial || frames.size() < kQueuedFrames;
            });
            if (stopping || serial != decoderSerial) {
                dropped = true;
            } else {
                frames.push_back({std::move(image), seconds, decoderSerial});
                ++framesDecoded;
            }
            hold.unlock();
        }
        // The decoder's threads say so once the refused frame comes out of them.
        if (decoder.grewPastLimits()) {
            // Nothing more of this video is decoded: its frames would be past the size limits.
            fail(QStringLiteral("video size out of range"));
            hold.lock();
            break;
        }
        hold.lock();
        if (atEnd && !dropped && serial == decoderSerial) {
            videoEnded = true;
            if (framesDecoded == 0 && status != Status::Failed) {
                // Not one frame came out of the whole file.
                status = Status::Failed;
                error = QStringLiteral("the video could not be decoded");
                hold.unlock();
                notify(observer.statusChanged);
                hold.lock();
            }
        }
    }
    hold.unlock();
    av_frame_free(&frame);
}

void FfmpegPlayerBackend::Engine::runAudio(const SafeDemuxer& demuxer, int streamIndex,
                                           MediaDecoder& decoder) {
    SoundConverter converter;
    AVFrame* frame = av_frame_alloc();
    std::vector<std::int16_t> samples;
    int decoderSerial = -1;
    std::int64_t skipUntil = 0;
    double cursor = 0;
    bool cursorSet = false;
    std::unique_lock hold(lock);
    while (true) {
        auto queued = nextPacket(hold, audioPackets);
        if (!queued) {
            break;
        }
        const double wantedRate = rate;
        const std::shared_ptr<PcmQueue> sink = sound;
        if (queued->serial != decoderSerial) {
            decoderSerial = queued->serial;
            skipUntil = skipUntilMs;
            cursorSet = false;
            hold.unlock();
            decoder.flush();
            converter.reset();
        } else {
            hold.unlock();
        }
        if (wantedRate != converter.rate()) {
            converter.setRate(wantedRate);
        }
        decoder.send(queued->packet);
        const bool atEnd = queued->packet == nullptr;
        av_packet_free(&queued->packet);
        bool dropped = false;
        while (!dropped && decoder.receive(frame) == 0) {
            const double seconds = secondsOf(demuxer, streamIndex, frame->best_effort_timestamp);
            const double length =
                frame->sample_rate > 0 ? double(frame->nb_samples) / frame->sample_rate : 0;
            if (std::isfinite(seconds) && (seconds + length) * 1000.0 <= double(skipUntil)) {
                continue;
            }
            if (!cursorSet) {
                cursor = std::isfinite(seconds) ? seconds : double(skipUntil) / 1000.0;
                cursorSet = true;
            }
            samples.clear();
            if (!converter.convert(frame, samples) || samples.empty()) {
                continue;
            }
            const std::int64_t count = std::int64_t(samples.size()) / PcmQueue::kChannels;
            if (!sink->push(samples.data(), count, cursor, converter.rate())) {
                dropped = true;
                break;
            }
            cursor += double(count) / PcmQueue::kSampleRate * converter.rate();
        }
        hold.lock();
        if (atEnd && !dropped && serial == decoderSerial) {
            audioEnded = true;
        }
    }
    hold.unlock();
    av_frame_free(&frame);
}

FfmpegPlayerBackend::FfmpegPlayerBackend(AudioOutputFactory outputs)
    : _outputs(std::move(outputs)), _engine(std::make_shared<Engine>()) {}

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
        _engine->audioActive = false;
        for (const auto& queued : _engine->audioPackets) {
            if (queued.packet) {
                _engine->queuedBytes -= packetBytes(queued.packet);
            }
        }
        freePlayerPackets(_engine->audioPackets);
        _engine->sound->close();
        _engine->changed.notify_all();
        return;
    }
    std::lock_guard hold(_engine->lock);
    _output->setPaused(!_engine->playing);
}

bool FfmpegPlayerBackend::playsSound() const {
    return _output && _outputStarted;
}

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

void FfmpegPlayerBackend::seekToStart(std::function<void()> done) {
    seekExact(0);
    postToMain(std::move(done));
}

std::size_t FfmpegPlayerBackend::queuedPackets() const {
    std::lock_guard hold(_engine->lock);
    return _engine->videoPackets.size() + _engine->audioPackets.size();
}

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
        while (!engine.frames.empty() && engine.frames.front().serial == engine.serial &&
               engine.frames.front().seconds <= now + kDueSlackSeconds) {
            due = std::move(engine.frames.front().image);
            engine.frames.pop_front();
            engine.changed.notify_all();
        }
        const bool videoDone =
            engine.videoIndex < 0 || (engine.videoEnded && engine.frames.empty());
        const bool soundDone = !engine.audioActive || !playsSound() ||
                               (engine.audioEnded && engine.sound->queuedFrames() == 0);
        // Without video, a silent player ends when its clock passes the length.
        const bool pastEnd = engine.videoIndex >= 0 || !std::isfinite(engine.duration) ||
                             now >= engine.duration - 0.001;
        if (engine.playing && !engine.ended && engine.status == Status::ReadyToPlay &&
            engine.demuxEnded && videoDone && soundDone && pastEnd) {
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
