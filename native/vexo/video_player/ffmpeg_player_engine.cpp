/*
 * Reads a file and decodes it on up to three threads. The demux thread opens the file, starts a
 * thread for each stream it can decode, then fills two packet queues; the video thread turns
 * packets into images and the sound thread into samples for the sound queue. They share the
 * engine's state under one lock, released around reading, decoding and conversion. Each packet
 * bears the serial current when it was read, and a mismatch after a seek makes its holder drop the
 * work. A queued entry without a packet marks the end of the stream.
 */
#include "native/vexo/video_player/ffmpeg_player_engine.h"

#include "native/vexo/media_toolkit/av_holders.h"
#include "native/vexo/media_toolkit/frame_converter.h"
#include "native/vexo/media_toolkit/guarded_work.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/media_toolkit/sound_converter.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orvane {
namespace {

// Frames decoded ahead of the one shown.
constexpr std::size_t kQueuedFrames = 2;
// The demuxer reads ahead until both queues hold this many packets. When one stream starves (its
// packets come late in the file), it reads on for it, but never past this many packets in one
// queue nor this many bytes in all: a file of tiny packets costs little more than its count.
constexpr std::size_t kEnoughPackets = 48;
constexpr std::size_t kMaxQueuedPackets = FfmpegPlayerBackend::kMaxQueuedPackets;
// Checked before a read, so the total may pass it by one packet. With the overhead counted in,
// 4096 packets without payload already weigh 4096 × 256 bytes = 1 MiB.
constexpr std::int64_t kMaxQueuedBytes = std::int64_t{24} * 1024 * 1024;
// What FFmpeg keeps beside each packet's payload (the packet, its buffer and padding).
constexpr std::int64_t kPacketOverheadBytes = 256;

} // namespace

// The same figure is added on queueing and subtracted on removal, so it must depend only on what
// stays unchanged in between. The packet must not be null: end markers are left out by the
// callers.
std::int64_t playerPacketBytes(const AVPacket* packet) {
    return std::int64_t{packet->size} + kPacketOverheadBytes;
}

// Leaves queuedBytes alone, so a caller that goes on playing must correct it. Freeing an end
// marker's null packet does nothing.
void freePlayerPackets(std::deque<PlayerQueuedPacket>& packets) {
    for (auto& queued : packets) {
        av_packet_free(&queued.packet);
    }
    packets.clear();
}

// Call with the lock held. A stream that is absent or inactive counts as full. With 48 video and
// 10 sound packets reading goes on for the sound; with 48 of each it stops.
bool FfmpegPlayerBackend::Engine::packetsWanted() const {
    if (queuedBytes >= kMaxQueuedBytes || videoPackets.size() >= kMaxQueuedPackets ||
        audioPackets.size() >= kMaxQueuedPackets) {
        return false;
    }
    const bool videoFull = videoIndex < 0 || videoPackets.size() >= kEnoughPackets;
    const bool audioFull = !audioActive || audioPackets.size() >= kEnoughPackets;
    return !(videoFull && audioFull);
}

// The first failure stays: later ones change neither the reason nor the status and are not
// announced. The notice goes out after the lock is released, because status() and error() take it
// too.
void FfmpegPlayerBackend::Engine::fail(const QString& why) {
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

// Seconds from the file's own start, or NaN without a timestamp. A timestamp of 180000 in units of
// 1/90000 is 2 s; if the file starts at 0.5 s, the answer is 1.5 s.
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

// Owns the demuxer for the player's whole life. readPackets goes on after the end of the file,
// since a seek may still come, and returns when `stopping` is set.
void FfmpegPlayerBackend::Engine::runDemux(QString openedPath) {
    std::unique_ptr<SafeDemuxer> demuxer;
    runGuarded(
        [&] {
            demuxer = openAndStart(openedPath);
            if (demuxer) {
                readPackets(*demuxer);
            }
        },
        [this](const QString& why) { fail(why); });
    // The decoding threads use the demuxer's streams: they end before it closes.
    if (videoThread.joinable()) {
        videoThread.join();
    }
    if (audioThread.joinable()) {
        audioThread.join();
    }
}

// Gives back the demuxer once the file is ready and its threads run, or null after the failure has
// been announced. Opening itself happens without the lock, so the main thread can ask for the
// status meanwhile.
std::unique_ptr<SafeDemuxer> FfmpegPlayerBackend::Engine::openAndStart(const QString& path) {
    QString why;
    std::unique_ptr<SafeDemuxer> demuxer = SafeDemuxer::open(path, &why);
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
                // Pixels need not be square: 720 × 576 stored with an aspect of 16:11 is presented
                // about 1047 × 576. Missing or invalid aspects count as 1. The turn is not applied
                // here; it is told separately as the rotation.
                const double widen = aspect.num > 0 && aspect.den > 0 ? av_q2d(aspect) : 1.0;
                presentationSize = QSizeF(stored.width() * widen, stored.height());
            }
        }
        waiter = std::move(rotationWaiter);
    }
    // Answered before the decoders open, so the rotation is known even if decoding then fails. A
    // file that did not open answers with nothing.
    if (waiter) {
        const auto rotationNow =
            demuxer ? std::optional<double>(demuxer->rotationDegrees()) : std::nullopt;
        postToMain([waiter = std::move(waiter), rotationNow] { waiter(rotationNow); });
    }
    if (!demuxer) {
        notify(observer.statusChanged);
        return nullptr;
    }
    // The decoders open here, before ready is said: a stream nothing decodes fails the item.
    std::unique_ptr<MediaDecoder> videoDecoder;
    std::unique_ptr<MediaDecoder> audioDecoder;
    if (videoIndex >= 0 &&
        !(videoDecoder = MediaDecoder::open(demuxer->stream(videoIndex), &why))) {
        fail(why);
        return nullptr;
    }
    if (audioIndex >= 0) {
        // A sound track nothing decodes leaves the video silent.
        audioDecoder = MediaDecoder::open(demuxer->stream(audioIndex));
    }
    {
        // The threads start under the lock, so they cannot take a packet before the status and
        // audioActive are set. They keep a plain pointer to the demuxer, which stays valid when
        // the unique_ptr is handed to runDemux.
        std::lock_guard hold(lock);
        status = Status::ReadyToPlay;
        audioActive = audioDecoder != nullptr;
        // Each decoder lives in the thread that uses it; the demuxer outlives both.
        const auto failed = [this](const QString& why) { fail(why); };
        if (videoDecoder) {
            videoThread = std::thread([this, source = demuxer.get(), index = videoIndex,
                                       decoder = std::move(videoDecoder), failed]() mutable {
                runGuarded([&] { runVideo(*source, index, *decoder); }, failed);
            });
        }
        if (audioDecoder) {
            audioThread = std::thread([this, source = demuxer.get(), index = audioIndex,
                                       decoder = std::move(audioDecoder), failed]() mutable {
                runGuarded([&] { runAudio(*source, index, *decoder); }, failed);
            });
        }
    }
    notify(observer.statusChanged);
    return demuxer;
}

// Holds the lock except while seeking or reading, which may be slow. Each pass looks again at
// stopping, the seek target and the queues, so the plain wait below needs no condition of its own.
void FfmpegPlayerBackend::Engine::readPackets(SafeDemuxer& demuxer) {
    const PacketHolder holder;
    AVPacket* packet = holder.packet;
    std::unique_lock hold(lock);
    while (!stopping) {
        if (seekTarget) {
            const std::int64_t target = *seekTarget;
            // Cleared before the lock is released, so that a newer seek arriving meanwhile is kept
            // for the next pass.
            seekTarget.reset();
            hold.unlock();
            demuxer.seekBackTo(videoIndex >= 0 ? videoIndex : audioIndex, target);
            hold.lock();
            demuxEnded = false;
            continue;
        }
        if (demuxEnded || !packetsWanted()) {
            changed.wait(hold);
            continue;
        }
        // A seek during the read makes the packet belong to the old place: read under serial 3 and
        // finished under 4, it is dropped.
        const int readSerial = serial;
        hold.unlock();
        const int read = demuxer.read(packet);
        hold.lock();
        if (readSerial != serial) {
            av_packet_unref(packet);
            continue;
        }
        // Any failed read counts as the end. The markers follow the last real packets, so each
        // decoder takes all of those before it is drained. Reading then rests until a seek.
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
        // Packets of other streams are dropped, as are sound packets once sound is inactive.
        auto* queue = packet->stream_index == videoIndex                  ? &videoPackets
                      : audioActive && packet->stream_index == audioIndex ? &audioPackets
                                                                          : nullptr;
        if (!queue) {
            av_packet_unref(packet);
            continue;
        }
        queuedBytes += playerPacketBytes(packet);
        // The queue gets its own packet, since the holder's one is reused for the next read.
        queue->push_back({av_packet_clone(packet), serial});
        av_packet_unref(packet);
        changed.notify_all();
    }
}

// Expects the lock held and returns with it held. Nothing comes back only when the player is
// stopping; otherwise the caller owns the packet and must free it. Packets of an older serial are
// freed here, and each removal wakes the demuxer, which may be waiting for room.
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
            queuedBytes -= playerPacketBytes(queued.packet);
        }
        changed.notify_all();
        if (queued.serial == serial) {
            return queued;
        }
        av_packet_free(&queued.packet);
    }
}

// Turns packets into images and waits while two are queued. The lock is free during decoding and
// conversion, so the main thread can still take frames and seek.
void FfmpegPlayerBackend::Engine::runVideo(const SafeDemuxer& demuxer, int streamIndex,
                                           MediaDecoder& decoder) {
    FrameConverter converter;
    const AVStream* stream = demuxer.stream(streamIndex);
    // The fallback length of a frame that states none: 0.04 s at 25 frames a second, 1/30 s when
    // the rate is unknown.
    const double frameSeconds =
        stream->avg_frame_rate.num > 0 ? 1.0 / av_q2d(stream->avg_frame_rate) : 1.0 / 30;
    const FrameHolder holder;
    AVFrame* frame = holder.frame;
    int decoderSerial = -1;
    std::int64_t skipUntil = 0;
    std::unique_lock hold(lock);
    while (true) {
        auto queued = nextPacket(hold, videoPackets);
        if (!queued) {
            break;
        }
        // The first packet after a seek: what the decoder still holds belongs to the old place and
        // must go before the new packet is sent. The target is read under the lock together with
        // the serial it goes with.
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
            // A NaN would fail the due test in takeDueFrame and block the head of the queue until
            // a seek.
            if (!std::isfinite(seconds)) {
                seconds = 0;
            }
            const double shownFor = frame->pkt_duration > 0
                                        ? double(frame->pkt_duration) * av_q2d(stream->time_base)
                                        : frameSeconds;
            // An exact seek decodes forward from the key frame: frames that end before the
            // target are never shown.
            if ((seconds + shownFor) * 1000.0 <= double(skipUntil) + 0.5) {
                // For a target of 2000 ms, a 40 ms frame at 1.960 s ends at 2000 and is skipped,
                // while one at 1.980 s ends at 2020 and is kept. The half millisecond absorbs
                // rounding.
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
            // Woken when a frame is taken, on a seek or on stopping. After a seek this image is
            // stale and is dropped, and so is the rest of what this packet gave.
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
        // A seek may have come while the decoder was drained; the end of the old run must not be
        // taken for the end of the new one.
        if (atEnd && !dropped && serial == decoderSerial) {
            videoEnded = true;
            // The count is not reset by a seek, so a file that has given frames does not fail when
            // a later seek lands behind its last one.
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
}

// Turns packets into samples marked with their media time. That time is taken from the first frame
// kept after a seek and then counted on from the samples produced, so the marks join without gaps
// even where timestamps jitter.
void FfmpegPlayerBackend::Engine::runAudio(const SafeDemuxer& demuxer, int streamIndex,
                                           MediaDecoder& decoder) {
    SoundConverter converter;
    const FrameHolder holder;
    AVFrame* frame = holder.frame;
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
        // The speed and the queue are read under the lock once per packet, so a new speed takes
        // effect with the next packet.
        const double wantedRate = rate;
        const std::shared_ptr<PcmQueue> sink = sound;
        if (queued->serial != decoderSerial) {
            decoderSerial = queued->serial;
            skipUntil = skipUntilMs;
            cursorSet = false;
            hold.unlock();
            decoder.flush();
            // What the converter kept from before the seek must not be mixed into the new sound.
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
            // Only whole frames before the target are skipped. For 2000 ms, a frame of 1024
            // samples at 48 kHz lasts 21.3 ms: one at 1.970 s is skipped, one at 1.990 s is kept
            // whole and the clock starts at 1.990.
            if (std::isfinite(seconds) && (seconds + length) * 1000.0 <= double(skipUntil)) {
                continue;
            }
            if (!cursorSet) {
                cursor = std::isfinite(seconds) ? seconds : double(skipUntil) / 1000.0;
                cursorSet = true;
            }
            samples.clear();
            // No samples from a frame leaves the cursor where it is.
            if (!converter.convert(frame, samples) || samples.empty()) {
                continue;
            }
            const std::int64_t count = std::int64_t(samples.size()) / PcmQueue::kChannels;
            // May block until the output has made room, so the engine's lock must be free here: a
            // seek takes that lock before it flushes the queue, and only the flush would wake this
            // push.
            if (!sink->push(samples.data(), count, cursor, converter.rate())) {
                dropped = true;
                break;
            }
            // The samples are counted as heard, the cursor in media time: 24000 frames made at 2×
            // last half a second and move it on by 1 second.
            cursor += double(count) / PcmQueue::kSampleRate * converter.rate();
        }
        hold.lock();
        // Says that all sound has been queued, not that it has been heard; position() and
        // takeDueFrame look at the queue for the rest.
        if (atEnd && !dropped && serial == decoderSerial) {
            audioEnded = true;
        }
    }
}

} // namespace orvane
