#pragma once

#include "native/vexo/video_player/ffmpeg_player_backend.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

extern "C" {
struct AVPacket;
}

namespace orvane {

class MediaDecoder;
class SafeDemuxer;

// Sound queued ahead of the one heard.
inline constexpr std::int64_t kPlayerQueuedSoundFrames = PcmQueue::kSampleRate / 2;

// A packet read ahead, tagged with the seek (serial) it was read after.
struct PlayerQueuedPacket {
    AVPacket* packet = nullptr; // null: the end of the stream
    int serial = 0;
};

// A converted frame waiting for its time, tagged like the packets.
struct PlayerDecodedFrame {
    QImage image;
    double seconds = 0;
    int serial = 0;
};

// What a queued packet costs against the byte limit: its payload and what FFmpeg keeps beside it.
std::int64_t playerPacketBytes(const AVPacket* packet);
// Frees the packets of a queue and empties it.
void freePlayerPackets(std::deque<PlayerQueuedPacket>& packets);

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
    std::shared_ptr<PcmQueue> sound = std::make_shared<PcmQueue>(kPlayerQueuedSoundFrames);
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

    // Whether the demux thread reads on: a queue wants packets and neither limit is reached.
    bool packetsWanted() const;
    // Fails the item with `why`, once.
    void fail(const QString& why);

    // The demux thread: opens the file, starts the decoding threads and reads ahead for them.
    void runDemux(QString openedPath);
    // The open file, the state it gives and the decoding threads started; nothing when it fails.
    std::unique_ptr<SafeDemuxer> openAndStart(const QString& path);
    void readPackets(SafeDemuxer& demuxer);
    void runVideo(const SafeDemuxer& demuxer, int streamIndex, MediaDecoder& decoder);
    void runAudio(const SafeDemuxer& demuxer, int streamIndex, MediaDecoder& decoder);
    // The next packet of `packets` for the current serial (null at the stream's end); nothing
    // when stopping. Drops stale ones. Called with `hold` locked.
    std::optional<PlayerQueuedPacket> nextPacket(std::unique_lock<std::mutex>& hold,
                                                 std::deque<PlayerQueuedPacket>& packets);
    double secondsOf(const SafeDemuxer& demuxer, int stream, std::int64_t timestamp) const;
};

} // namespace orvane
