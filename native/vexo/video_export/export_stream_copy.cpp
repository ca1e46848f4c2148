/*
 * Exports a time range without decoding it: compressed packets are picked by timestamp, shifted so
 * that the kept start becomes zero, and written to a new container. Source streams are first
 * mapped to output streams and the header is written; then one loop reads until the mapped streams
 * have passed the end, reading yields nothing more or the caller cancels. Copied video has to
 * begin at a key frame, so it may carry pictures from before the kept start, with negative times.
 */
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_export/export_muxer.h"
#include "native/vexo/video_export/export_writers.h"

#include <algorithm>
#include <vector>

namespace orvane {
namespace {

// Progress values that only rise, at most one per hundredth.
class ProgressReport {
public:
    explicit ProgressReport(const VideoExportListener& listener) : _listener(listener) {}
    void at(double value) {
        const double clamped = std::clamp(value, 0.0, 1.0);
        // Starting from -1 lets the first value through, even 0. After 0.50, 0.505 is withheld and
        // 0.52 reported; 1.0 is let through once even when it follows 0.995.
        if (clamped >= _last + 0.01 || (clamped == 1.0 && _last < 1.0)) {
            _last = clamped;
            _listener.progress(clamped);
        }
    }

private:
    // Held by reference, so the listener must outlive this object.
    const VideoExportListener& _listener;
    double _last = -1;
};

// MP4, unless a stream copied as it is does not fit it; QuickTime takes more.
const char* containerFor(const AVStream* video, const AVStream* audio) {
    // avformat_query_codec() answers 1 for a codec the container can store; 0 or a negative
    // "unknown" both lead to QuickTime.
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    for (const AVStream* stream : {video, audio}) {
        if (stream &&
            avformat_query_codec(mp4, stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            return "mov";
        }
    }
    return "mp4";
}

// Display time where there is one, else decoding time. The result may still be AV_NOPTS_VALUE, and
// the copy loop leaves such a packet out.
std::int64_t packetTime(const AVPacket* packet) {
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

} // namespace

std::optional<ExportFailure> copyKeptRange(SafeDemuxer& source, const VideoExportRequest& request,
                                           const KeptRange& kept, const QString& outFile,
                                           const std::atomic<bool>& cancelled,
                                           const VideoExportListener& listener) {
    ProgressReport progress(listener);
    const AVStream* video = source.stream(source.videoStream());
    const AVStream* audio = request.removeAudio ? nullptr : source.stream(source.audioStream());
    ExportMuxer muxer;
    if (!muxer.open(outFile, containerFor(video, audio))) {
        return ExportFailure{kExportSessionFailed,
                             QStringLiteral("could not create export session")};
    }
    // A source stream and its output. `start` and `end` are in the source stream's time base, with
    // `end` excluded; once `finished` is set, further packets of the stream are ignored.
    struct Mapped {
        const AVStream* in;
        AVStream* out;
        std::int64_t start;
        std::int64_t end;
        bool finished = false;
    };
    std::vector<Mapped> mapped;
    for (const AVStream* in : {video, audio}) {
        if (!in) {
            continue;
        }
        AVStream* out = avformat_new_stream(muxer.format(), nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0) {
            return ExportFailure{kExportSessionFailed,
                                 QStringLiteral("could not create export session")};
        }
        // A tag from the source's container may be invalid in the new one; zero lets the muxer
        // choose its own.
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
        // The matrix holds the rotation for display. The copied pictures are not turned, so
        // without it a rotated video would play sideways.
        std::size_t matrixSize = 0;
        if (const uint8_t* matrix =
                av_stream_get_side_data(in, AV_PKT_DATA_DISPLAYMATRIX, &matrixSize)) {
            if (uint8_t* copy =
                    av_stream_new_side_data(out, AV_PKT_DATA_DISPLAYMATRIX, matrixSize)) {
                std::copy(matrix, matrix + matrixSize, copy);
            }
        }
        const std::int64_t base = source.startTime(in->index);
        mapped.push_back({in, out, kept.startIn(in, base), kept.endIn(in, base)});
    }
    if (const int started = muxer.start(); started < 0) {
        return ExportFailure{kExportSessionFailed, SafeDemuxer::errorText(started)};
    }
    source.seekBackTo(source.videoStream(), std::llround(kept.startMs));
    PacketHolder holder;
    AVPacket* packet = holder.packet;
    bool keyFrameSeen = false;
    while (!cancelled.load()) {
        if (source.read(packet) < 0) {
            break;
        }
        const auto found = std::find_if(mapped.begin(), mapped.end(), [&](const Mapped& m) {
            return m.in->index == packet->stream_index;
        });
        const std::int64_t time = packetTime(packet);
        bool keep = false;
        if (found != mapped.end() && time != AV_NOPTS_VALUE && !found->finished) {
            if (found->in == video) {
                // Pictures before the first key frame are dropped, since they could not be decoded
                // in the output.
                keyFrameSeen = keyFrameSeen || (packet->flags & AV_PKT_FLAG_KEY);
                // A frame shown after the end still goes when a kept frame may refer to it.
                const bool decodedBeforeEnd = packet->dts != AV_NOPTS_VALUE &&
                                              packet->dts < found->end &&
                                              !(packet->flags & AV_PKT_FLAG_KEY);
                // With the end at 100, a non-key frame decoded at 98 and shown at 102 is kept, as
                // one shown at 99 may be predicted from it. A frame decoded at 101 and shown at
                // 103 is dropped and finishes the stream.
                keep = keyFrameSeen && (time < found->end || decodedBeforeEnd);
                found->finished = !keep && keyFrameSeen && time >= found->end;
                if (keep) {
                    // At a time base of 1/90000, 45000 ticks past the start are 500 ms, which is
                    // 0.25 of a 2000 ms range. Pictures before the start give a negative value,
                    // which at() holds to 0.
                    progress.at(double(av_rescale_q(time - found->start, found->in->time_base,
                                                    AVRational{1, 1000})) /
                                std::max(1.0, kept.endMs - kept.startMs));
                }
            } else {
                // Sound needs no key frame to start from, so its cut follows the packet times
                // alone.
                keep = time >= found->start && time < found->end;
                found->finished = time >= found->end;
            }
        }
        if (keep) {
            // Times start at the kept range; what comes before it is negative and the edit list
            // hides it.
            packet->pts = packet->pts == AV_NOPTS_VALUE ? packet->pts : packet->pts - found->start;
            packet->dts = packet->dts == AV_NOPTS_VALUE ? packet->dts : packet->dts - found->start;
            // Runs after the shift, because `start` is in the source's time base. The output's
            // time base is read here and not remembered from the mapping, as writing the header
            // may have changed it.
            av_packet_rescale_ts(packet, found->in->time_base, found->out->time_base);
            packet->stream_index = found->out->index;
            // The byte position belongs to the source file and means nothing in the output.
            packet->pos = -1;
            if (const int written = muxer.write(packet); written < 0) {
                av_packet_unref(packet);
                return ExportFailure{kExportFailed, SafeDemuxer::errorText(written)};
            }
        }
        // Releases a packet that was not kept; after a write the muxer has already taken the
        // reference and the packet is blank.
        av_packet_unref(packet);
        // Streams pass the end at different moments in the interleaved file, so reading stops only
        // when the last of them has.
        if (std::all_of(mapped.begin(), mapped.end(), [](const Mapped& m) { return m.finished; })) {
            break;
        }
    }
    if (cancelled.load()) {
        return ExportFailure{kExportCancelled, QStringLiteral("export cancelled")};
    }
    // The trailer completes the file's index, so an export counts as successful only once it is
    // written.
    if (const int finished = muxer.finish(); finished < 0) {
        return ExportFailure{kExportFailed, SafeDemuxer::errorText(finished)};
    }
    return std::nullopt;
}

} // namespace orvane
