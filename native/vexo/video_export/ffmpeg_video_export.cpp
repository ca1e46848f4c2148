#include "native/vexo/video_export/ffmpeg_video_export.h"

#include "native/vexo/frame_composition.h"
#include "native/vexo/media_toolkit/media_decoder.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QTransform>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/display.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace orvane {
namespace {

constexpr std::int64_t kMaxExportSide = 8192;
constexpr int kExportSampleRate = 44100;
constexpr std::int64_t kExportAudioBitrate = 128'000;
const QString kExportCancelled = QStringLiteral("cancelled");
const QString kExportSessionFailed = QStringLiteral("session_failed");
const QString kExportFailed = QStringLiteral("export_failed");

// Why an export stopped before "done": the code and message of its error event.
struct ExportFailure {
    QString code;
    QString message;
};

class FfmpegExportJob final : public VideoExportJob {
public:
    void cancel() override { cancelled.store(true); }
    std::atomic<bool> cancelled{false};
};

// The kept part of the source, in milliseconds from each stream's start.
struct KeptRange {
    double startMs = 0;
    double endMs = 0;
    double seconds() const { return (endMs - startMs) / 1000.0; }
    std::int64_t durationMs() const { return std::llround(endMs - startMs); }
    std::int64_t startIn(const AVStream* stream, std::int64_t streamStart) const {
        return streamStart +
               av_rescale_q(std::llround(startMs), AVRational{1, 1000}, stream->time_base);
    }
    std::int64_t endIn(const AVStream* stream, std::int64_t streamStart) const {
        return streamStart +
               av_rescale_q(std::llround(endMs), AVRational{1, 1000}, stream->time_base);
    }
};

// A side rounded up to even: H.264 in 4:2:0 takes no odd sides.
int evenSide(std::int64_t side) {
    return int(side + (side % 2));
}

// The output file while it is written: a free name beside the requested path, created here so
// nothing else can claim it; removed unless it was renamed into place.
class TemporaryOutput {
public:
    explicit TemporaryOutput(const QString& outPath) : _outPath(outPath) {
        const QFileInfo target(outPath);
        for (int attempt = 0; attempt < 16 && _path.isEmpty(); ++attempt) {
            const QString candidate = target.dir().filePath(
                QStringLiteral(".%1.%2.part")
                    .arg(target.fileName())
                    .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
            QFile file(candidate);
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                _path = candidate;
            }
        }
    }
    ~TemporaryOutput() {
        if (!_path.isEmpty()) {
            QFile::remove(_path);
        }
    }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    const QString& path() const { return _path; }
    bool commit() {
        QFile::remove(_outPath);
        if (!QFile::rename(_path, _outPath)) {
            return false;
        }
        _path.clear();
        return true;
    }

private:
    QString _outPath;
    QString _path;
};

// An output file in the MP4 container (QuickTime when a copied stream does not fit MP4).
class ExportMuxer {
public:
    ~ExportMuxer() {
        if (_format) {
            if (_format->pb) {
                avio_closep(&_format->pb);
            }
            avformat_free_context(_format);
        }
    }

    bool open(const QString& path, const char* container) {
        _url = "file:" + QFile::encodeName(path);
        return avformat_alloc_output_context2(&_format, nullptr, container, _url.constData()) >= 0;
    }
    AVFormatContext* format() const { return _format; }
    int start() {
        const int opened = avio_open(&_format->pb, _url.constData(), AVIO_FLAG_WRITE);
        return opened < 0 ? opened : avformat_write_header(_format, nullptr);
    }
    int write(AVPacket* packet) { return av_interleaved_write_frame(_format, packet); }
    int finish() {
        const int written = av_write_trailer(_format);
        avio_closep(&_format->pb);
        return written;
    }

private:
    QByteArray _url;
    AVFormatContext* _format = nullptr;
};

struct PacketHolder {
    PacketHolder() : packet(av_packet_alloc()) {}
    ~PacketHolder() { av_packet_free(&packet); }
    AVPacket* packet;
};

struct FrameHolder {
    FrameHolder() : frame(av_frame_alloc()) {}
    ~FrameHolder() { av_frame_free(&frame); }
    AVFrame* frame;
};

// Progress values that only rise, at most one per hundredth.
class ProgressReport {
public:
    explicit ProgressReport(const VideoExportListener& listener) : _listener(listener) {}
    void at(double value) {
        const double clamped = std::clamp(value, 0.0, 1.0);
        if (clamped >= _last + 0.01 || (clamped == 1.0 && _last < 1.0)) {
            _last = clamped;
            _listener.progress(clamped);
        }
    }

private:
    const VideoExportListener& _listener;
    double _last = -1;
};

// MP4, unless a stream copied as it is does not fit it; QuickTime takes more.
const char* containerFor(const AVStream* video, const AVStream* audio) {
    const AVOutputFormat* mp4 = av_guess_format("mp4", nullptr, nullptr);
    for (const AVStream* stream : {video, audio}) {
        if (stream &&
            avformat_query_codec(mp4, stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            return "mov";
        }
    }
    return "mp4";
}

// The size the source is shown at: the stored size, sides exchanged for a quarter turn.
QSize orientedSize(const SafeDemuxer& source) {
    const int rotation = SafeDemuxer::snappedRotation(source.rotationDegrees());
    return rotation % 180 != 0 ? source.storedSize().transposed() : source.storedSize();
}

std::int64_t packetTime(const AVPacket* packet) {
    return packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
}

// Copies the kept range as stored.
std::optional<ExportFailure> copyKeptRange(SafeDemuxer& source, const VideoExportRequest& request,
                                           const KeptRange& kept, const QString& outFile,
                                           const std::atomic<bool>& cancelled,
                                           ProgressReport& progress) {
    const AVStream* video = source.stream(source.videoStream());
    const AVStream* audio = request.removeAudio ? nullptr : source.stream(source.audioStream());
    ExportMuxer muxer;
    if (!muxer.open(outFile, containerFor(video, audio))) {
        return ExportFailure{kExportSessionFailed,
                             QStringLiteral("could not create export session")};
    }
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
        out->codecpar->codec_tag = 0;
        out->time_base = in->time_base;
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
                keyFrameSeen = keyFrameSeen || (packet->flags & AV_PKT_FLAG_KEY);
                // A frame shown after the end still goes when a kept frame may refer to it.
                const bool decodedBeforeEnd = packet->dts != AV_NOPTS_VALUE &&
                                              packet->dts < found->end &&
                                              !(packet->flags & AV_PKT_FLAG_KEY);
                keep = keyFrameSeen && (time < found->end || decodedBeforeEnd);
                found->finished = !keep && keyFrameSeen && time >= found->end;
                if (keep) {
                    progress.at(double(av_rescale_q(time - found->start, found->in->time_base,
                                                    AVRational{1, 1000})) /
                                std::max(1.0, kept.endMs - kept.startMs));
                }
            } else {
                keep = time >= found->start && time < found->end;
                found->finished = time >= found->end;
            }
        }
        if (keep) {
            // Times start at the kept range; what comes before it is negative and the edit list
            // hides it.
            packet->pts = packet->pts == AV_NOPTS_VALUE ? packet->pts : packet->pts - found->start;
            packet->dts = packet->dts == AV_NOPTS_VALUE ? packet->dts : packet->dts - found->start;
            av_packet_rescale_ts(packet, found->in->time_base, found->out->time_base);
            packet->stream_index = found->out->index;
            packet->pos = -1;
            if (const int written = muxer.write(packet); written < 0) {
                av_packet_unref(packet);
                return ExportFailure{kExportFailed, SafeDemuxer::errorText(written)};
            }
        }
        av_packet_unref(packet);
        if (std::all_of(mapped.begin(), mapped.end(), [](const Mapped& m) { return m.finished; })) {
            break;
        }
    }
    if (cancelled.load()) {
        return ExportFailure{kExportCancelled, QStringLiteral("export cancelled")};
    }
    if (const int finished = muxer.finish(); finished < 0) {
        return ExportFailure{kExportFailed, SafeDemuxer::errorText(finished)};
    }
    return std::nullopt;
}

// An encoder of one output stream and the muxer stream it feeds.
struct EncodedOutput {
    ~EncodedOutput() { avcodec_free_context(&context); }
    AVCodecContext* context = nullptr;
    AVStream* stream = nullptr;

    // Sends `frame` (null drains) and writes every packet that comes out.
    int encode(ExportMuxer& muxer, const AVFrame* frame) {
        int status = avcodec_send_frame(context, frame);
        if (status < 0) {
            return status;
        }
        PacketHolder holder;
        while ((status = avcodec_receive_packet(context, holder.packet)) >= 0) {
            av_packet_rescale_ts(holder.packet, context->time_base, stream->time_base);
            holder.packet->stream_index = stream->index;
            if (const int written = muxer.write(holder.packet); written < 0) {
                return written;
            }
        }
        return status == AVERROR(EAGAIN) || status == AVERROR_EOF ? 0 : status;
    }
};

// Draws each upright source frame through the transform into the output box, the drawing over
// it, and hands it to the H.264 encoder as 4:2:0.
class FramePainter {
public:
    FramePainter(const VideoExportRequest& request, int width, int height)
        : _transform(*request.transform)
        , _requested(int(*request.outWidth), int(*request.outHeight))
        , _canvas(width, height, QImage::Format_RGB32) {
        if (request.overlayPath) {
            const QImage drawing = frame_composition::readOverlay(*request.overlayPath);
            if (!drawing.isNull()) {
                // Drawn once at the output size; each frame then takes it as it is.
                _overlay = QImage(_requested, QImage::Format_ARGB32_Premultiplied);
                _overlay.fill(Qt::transparent);
                QPainter painter(&_overlay);
                frame_composition::drawThroughTransform(painter, drawing, _transform);
            }
        }
    }
    ~FramePainter() { sws_freeContext(_scaler); }
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    bool paint(const QImage& upright, AVFrame* target) {
        _canvas.fill(Qt::black);
        {
            QPainter painter(&_canvas);
            painter.setClipRect(QRect(QPoint(0, 0), _requested));
            frame_composition::drawThroughTransform(painter, upright, _transform);
            if (!_overlay.isNull()) {
                painter.drawImage(QPointF(0, 0), _overlay);
            }
        }
        repeatEdges();
        _scaler = sws_getCachedContext(_scaler, _canvas.width(), _canvas.height(), AV_PIX_FMT_RGB32,
                                       target->width, target->height, AV_PIX_FMT_YUV420P,
                                       SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!_scaler || av_frame_make_writable(target) < 0) {
            return false;
        }
        const uint8_t* planes[4] = {_canvas.constBits(), nullptr, nullptr, nullptr};
        const int strides[4] = {int(_canvas.bytesPerLine()), 0, 0, 0};
        sws_scale(_scaler, planes, strides, 0, _canvas.height(), target->data, target->linesize);
        return true;
    }

private:
    // An odd side was rounded up: the added row or column repeats the edge.
    void repeatEdges() {
        const int w = _requested.width();
        const int h = _requested.height();
        if (_canvas.width() > w) {
            for (int y = 0; y < std::min(h, _canvas.height()); ++y) {
                auto* line = reinterpret_cast<QRgb*>(_canvas.scanLine(y));
                line[w] = line[w - 1];
            }
        }
        if (_canvas.height() > h) {
            std::copy_n(_canvas.constScanLine(h - 1), _canvas.bytesPerLine(), _canvas.scanLine(h));
        }
    }

    frame_composition::Transform _transform;
    QSize _requested;
    QImage _canvas;
    QImage _overlay;
    SwsContext* _scaler = nullptr;
};

// Decoded sound resampled to 44.1 kHz stereo and cut into the AAC encoder's frames, the samples
// before the kept start dropped and none after its end.
class SoundReencoder {
public:
    ~SoundReencoder() {
        swr_free(&_resampler);
        if (_fifo) {
            av_audio_fifo_free(_fifo);
        }
    }

    std::optional<ExportFailure> open(ExportMuxer& muxer, const AVStream* in,
                                      const KeptRange& kept) {
        _decoder = MediaDecoder::open(in);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!_decoder || !codec) {
            return ExportFailure{kExportSessionFailed, QStringLiteral("no sound coder")};
        }
        _output.context = avcodec_alloc_context3(codec);
        AVCodecContext* context = _output.context;
        context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        context->sample_rate = kExportSampleRate;
        av_channel_layout_default(&context->ch_layout, 2);
        context->bit_rate = kExportAudioBitrate;
        context->time_base = AVRational{1, kExportSampleRate};
        if (muxer.format()->oformat->flags & AVFMT_GLOBALHEADER) {
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        if (const int opened = avcodec_open2(context, codec, nullptr); opened < 0) {
            return ExportFailure{kExportSessionFailed, SafeDemuxer::errorText(opened)};
        }
        _output.stream = avformat_new_stream(muxer.format(), nullptr);
        if (!_output.stream ||
            avcodec_parameters_from_context(_output.stream->codecpar, context) < 0) {
            return ExportFailure{kExportSessionFailed,
                                 QStringLiteral("writer rejects audio input")};
        }
        _output.stream->time_base = context->time_base;
        _fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, context->frame_size);
        _in = in;
        _inStart = in->start_time == AV_NOPTS_VALUE ? 0 : in->start_time;
        _startSeconds = kept.startMs / 1000.0;
        _samplesLeft = std::llround(kept.seconds() * kExportSampleRate);
        return std::nullopt;
    }

    // Every sample of the kept range has been taken.
    bool filled() const { return _samplesLeft <= 0; }

    int take(ExportMuxer& muxer, const AVPacket* packet) {
        if (int sent = _decoder->send(packet); sent < 0 && packet) {
            return 0; // a damaged packet of sound is left out
        }
        FrameHolder decoded;
        while (_decoder->receive(decoded.frame) >= 0) {
            const int status = resample(muxer, decoded.frame);
            av_frame_unref(decoded.frame);
            if (status < 0) {
                return status;
            }
        }
        return 0;
    }

    int finish(ExportMuxer& muxer) {
        take(muxer, nullptr);
        if (const int status = encodeQueued(muxer, true); status < 0) {
            return status;
        }
        return _output.encode(muxer, nullptr);
    }

private:
    int resample(ExportMuxer& muxer, const AVFrame* frame) {
        if (!_resampler) {
            AVChannelLayout stereo;
            av_channel_layout_default(&stereo, 2);
            if (swr_alloc_set_opts2(&_resampler, &stereo, AV_SAMPLE_FMT_FLTP, kExportSampleRate,
                                    const_cast<AVChannelLayout*>(&frame->ch_layout),
                                    AVSampleFormat(frame->format), frame->sample_rate, 0,
                                    nullptr) < 0 ||
                swr_init(_resampler) < 0) {
                return AVERROR(EINVAL);
            }
        }
        const int capacity = swr_get_out_samples(_resampler, frame->nb_samples);
        if (capacity <= 0) {
            return 0;
        }
        std::vector<float> left(static_cast<std::size_t>(capacity));
        std::vector<float> right(static_cast<std::size_t>(capacity));
        uint8_t* planes[2] = {reinterpret_cast<uint8_t*>(left.data()),
                              reinterpret_cast<uint8_t*>(right.data())};
        const int produced =
            swr_convert(_resampler, planes, capacity,
                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (produced <= 0) {
            return produced;
        }
        const std::int64_t pts =
            frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        const double at = double(pts - _inStart) * av_q2d(_in->time_base);
        const int skip = at < _startSeconds
                             ? int(std::min<double>(produced, std::llround((_startSeconds - at) *
                                                                           kExportSampleRate)))
                             : 0;
        const int keep = int(std::min<std::int64_t>(produced - skip, _samplesLeft));
        if (keep > 0) {
            void* kept[2] = {left.data() + skip, right.data() + skip};
            av_audio_fifo_write(_fifo, kept, keep);
            _samplesLeft -= keep;
        }
        return encodeQueued(muxer, false);
    }

    int encodeQueued(ExportMuxer& muxer, bool all) {
        const int frameSize = _output.context->frame_size;
        FrameHolder holder;
        AVFrame* frame = holder.frame;
        while (av_audio_fifo_size(_fifo) >= frameSize || (all && av_audio_fifo_size(_fifo) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(_fifo));
            av_frame_unref(frame);
            frame->nb_samples = count;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = kExportSampleRate;
            av_channel_layout_default(&frame->ch_layout, 2);
            if (av_frame_get_buffer(frame, 0) < 0) {
                return AVERROR(ENOMEM);
            }
            av_audio_fifo_read(_fifo, reinterpret_cast<void**>(frame->data), count);
            frame->pts = _written;
            _written += count;
            if (const int status = _output.encode(muxer, frame); status < 0) {
                return status;
            }
        }
        return 0;
    }

    std::unique_ptr<MediaDecoder> _decoder;
    EncodedOutput _output;
    SwrContext* _resampler = nullptr;
    AVAudioFifo* _fifo = nullptr;
    const AVStream* _in = nullptr;
    std::int64_t _inStart = 0;
    double _startSeconds = 0;
    std::int64_t _samplesLeft = 0;
    std::int64_t _written = 0;
};

int exportFrameRate(const AVStream* video) {
    for (const AVRational rate : {video->avg_frame_rate, video->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            const double value = av_q2d(rate);
            if (value > 0 && value <= 240) {
                return std::max(1, int(std::lround(value)));
            }
        }
    }
    return 30;
}

// Draws, transforms and re-encodes the kept range.
std::optional<ExportFailure>
reencodeKeptRange(SafeDemuxer& source, const VideoExportRequest& request, const KeptRange& kept,
                  const QString& outFile, const std::atomic<bool>& cancelled,
                  const VideoExportListener& listener, QSize& written) {
    const AVStream* video = source.stream(source.videoStream());
    const AVStream* audio = request.removeAudio ? nullptr : source.stream(source.audioStream());
    const int width = evenSide(*request.outWidth);
    const int height = evenSide(*request.outHeight);
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    ExportMuxer muxer;
    if (!muxer.open(outFile, "mp4")) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("could not create writer")};
    }
    auto decoder = MediaDecoder::open(video);
    if (!decoder) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("reader rejects video output")};
    }
    const int rate = exportFrameRate(video);
    EncodedOutput pictures;
    pictures.context = avcodec_alloc_context3(h264);
    AVCodecContext* context = pictures.context;
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational{1, rate};
    context->framerate = AVRational{rate, 1};
    context->bit_rate = request.videoBitrate.value_or(VideoExportRequest::kDefaultVideoBitrate);
    context->gop_size = rate * 2;
    if (muxer.format()->oformat->flags & AVFMT_GLOBALHEADER) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    av_opt_set(context->priv_data, "profile", "high", 0);
    av_opt_set(context->priv_data, "preset", "veryfast", 0);
    if (avcodec_open2(context, h264, nullptr) < 0) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    pictures.stream = avformat_new_stream(muxer.format(), nullptr);
    if (!pictures.stream ||
        avcodec_parameters_from_context(pictures.stream->codecpar, context) < 0) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    pictures.stream->time_base = context->time_base;
    std::unique_ptr<SoundReencoder> sound;
    if (audio) {
        sound = std::make_unique<SoundReencoder>();
        if (sound->open(muxer, audio, kept)) {
            sound.reset(); // sound that cannot be coded is left out
        }
    }
    if (const int started = muxer.start(); started < 0) {
        return ExportFailure{kExportSessionFailed, SafeDemuxer::errorText(started)};
    }

    const QSize stored = source.storedSize();
    FrameConverter converter(stored.width(), stored.height());
    FramePainter painter(request, width, height);
    const int rotation = SafeDemuxer::snappedRotation(source.rotationDegrees());
    FrameHolder target;
    target.frame->format = AV_PIX_FMT_YUV420P;
    target.frame->width = width;
    target.frame->height = height;
    if (av_frame_get_buffer(target.frame, 0) < 0) {
        return ExportFailure{kExportSessionFailed, QStringLiteral("writer rejects video input")};
    }
    const std::int64_t videoBase = source.startTime(video->index);
    const std::int64_t startTs = kept.startIn(video, videoBase);
    const std::int64_t endTs = kept.endIn(video, videoBase);
    const double total = std::max(0.001, kept.seconds());
    std::int64_t lastPts = -1;
    bool videoEnded = false;
    FrameHolder decoded;

    const auto drawDecoded = [&]() -> int {
        while (decoder->receive(decoded.frame) >= 0) {
            const std::int64_t time = decoded.frame->best_effort_timestamp;
            if (time == AV_NOPTS_VALUE || time < startTs) {
                av_frame_unref(decoded.frame);
                continue;
            }
            if (time >= endTs) {
                videoEnded = true;
                av_frame_unref(decoded.frame);
                continue;
            }
            const double seconds = double(time - startTs) * av_q2d(video->time_base);
            QImage image = converter.convert(decoded.frame);
            av_frame_unref(decoded.frame);
            if (image.isNull()) {
                continue;
            }
            if (rotation != 0) {
                image = image.transformed(QTransform().rotate(rotation));
            }
            const std::int64_t pts =
                std::max<std::int64_t>(lastPts + 1, std::llround(seconds * rate));
            if (!painter.paint(image, target.frame)) {
                return AVERROR(ENOMEM);
            }
            target.frame->pts = lastPts = pts;
            listener.progress(std::min(1.0, seconds / total));
            if (const int status = pictures.encode(muxer, target.frame); status < 0) {
                return status;
            }
        }
        return 0;
    };

    source.seekBackTo(video->index, std::llround(kept.startMs));
    PacketHolder holder;
    AVPacket* packet = holder.packet;
    int status = 0;
    // Reading goes on past the video's end until the sound has its share too.
    while (status >= 0 && !cancelled.load() && !(videoEnded && (!sound || sound->filled())) &&
           source.read(packet) >= 0) {
        if (packet->stream_index == video->index) {
            if (!videoEnded && decoder->send(packet) >= 0) {
                status = drawDecoded();
            }
        } else if (sound && packet->stream_index == audio->index) {
            status = sound->take(muxer, packet);
        }
        av_packet_unref(packet);
    }
    if (cancelled.load()) {
        return ExportFailure{kExportCancelled, QStringLiteral("export cancelled")};
    }
    if (status >= 0 && decoder->send(nullptr) >= 0) {
        status = drawDecoded();
    }
    if (status >= 0) {
        status = pictures.encode(muxer, nullptr);
    }
    if (status >= 0 && sound) {
        status = sound->finish(muxer);
    }
    if (status < 0) {
        return ExportFailure{kExportFailed, SafeDemuxer::errorText(status)};
    }
    if (const int finished = muxer.finish(); finished < 0) {
        return ExportFailure{kExportFailed, SafeDemuxer::errorText(finished)};
    }
    written = QSize(width, height);
    return std::nullopt;
}

void runExport(const VideoExportRequest& request, const VideoExportListener& listener,
               const std::atomic<bool>& cancelled) {
    const auto source = SafeDemuxer::open(request.path);
    if (!source || source->videoStream() < 0) {
        listener.failed(QStringLiteral("no_video_track"),
                        QStringLiteral("no video track in ") + request.path);
        return;
    }
    const double sourceMs = source->durationSeconds() * 1000.0;
    KeptRange kept;
    kept.startMs = double(std::max<std::int64_t>(0, request.trimStartMs.value_or(0)));
    kept.endMs = std::isfinite(sourceMs)
                     ? std::min(request.trimEndMs ? double(*request.trimEndMs) : sourceMs, sourceMs)
                     : 0;
    if (!(kept.endMs - kept.startMs > 0)) {
        listener.failed(QStringLiteral("bad_trim"), QStringLiteral("empty trim range"));
        return;
    }
    if (request.reencodes() &&
        (*request.outWidth <= 0 || *request.outHeight <= 0 || *request.outWidth > kMaxExportSide ||
         *request.outHeight > kMaxExportSide)) {
        listener.failed(kExportSessionFailed, QStringLiteral("writer rejects video input"));
        return;
    }
    QFile::remove(request.outPath);
    TemporaryOutput output(request.outPath);
    if (output.path().isEmpty()) {
        listener.failed(kExportSessionFailed, QStringLiteral("could not create export session"));
        return;
    }
    ProgressReport progress(listener);
    QSize written = orientedSize(*source);
    const auto failure =
        request.reencodes()
            ? reencodeKeptRange(*source, request, kept, output.path(), cancelled, listener, written)
            : copyKeptRange(*source, request, kept, output.path(), cancelled, progress);
    if (failure) {
        listener.failed(failure->code, failure->message);
    } else if (cancelled.load()) {
        listener.failed(kExportCancelled, QStringLiteral("export cancelled"));
    } else if (!output.commit()) {
        listener.failed(kExportFailed, QStringLiteral("write failed"));
    } else {
        listener.done({written.width(), written.height(), kept.durationMs()});
    }
}

class FfmpegVideoExportEngine final : public VideoExportEngine {
public:
    FfmpegVideoExportEngine() { _workers.setMaxThreadCount(4); }
    // Going away (the program quits) cancels what still runs instead of waiting for it: each
    // export stops at its next packet or frame and removes its file.
    ~FfmpegVideoExportEngine() override {
        {
            const std::lock_guard lock(_jobsLock);
            for (const auto& running : _jobs) {
                if (const auto job = running.lock()) {
                    job->cancel();
                }
            }
        }
        _workers.waitForDone();
    }

    std::shared_ptr<VideoExportJob> start(const VideoExportRequest& request,
                                          VideoExportListener listener) override {
        auto job = std::make_shared<FfmpegExportJob>();
        {
            const std::lock_guard lock(_jobsLock);
            std::erase_if(
                _jobs, [](const std::weak_ptr<FfmpegExportJob>& held) { return held.expired(); });
            _jobs.push_back(job);
        }
        _workers.start([request, listener = std::move(listener), job] {
            runExport(request, listener, job->cancelled);
        });
        return job;
    }

private:
    // Exports run long: they keep off the process's shared pool, where thumbnails wait.
    QThreadPool _workers;
    std::mutex _jobsLock;
    std::vector<std::weak_ptr<FfmpegExportJob>> _jobs;
};

} // namespace

std::unique_ptr<VideoExportEngine> makeFfmpegVideoExportEngine() {
    return std::make_unique<FfmpegVideoExportEngine>();
}

} // namespace orvane
