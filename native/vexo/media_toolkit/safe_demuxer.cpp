#include "native/vexo/media_toolkit/safe_demuxer.h"

#include "native/vexo/media_toolkit/av_holders.h"
#include "native/vexo/media_toolkit/media_decoder.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

namespace orvane {
namespace {

// FFmpeg sizes some tables by what a file declares before it can tell that the file lies (an
// MP4's sample sizes, say), up to 2 GiB by its own default. The bound is the process's, set as the
// media code is loaded, before anything is opened; it holds for the encoders of the camera and the
// exporter too, whose largest buffers are frames far below the pixel cap.
[[maybe_unused]] const bool kAllocationsBounded = [] {
    av_max_alloc(SafeDemuxer::kMaxAllocation);
    return true;
}();

// Containers a video or its sound may come in. Anything else (pictures, text that the demuxers
// would happily show as video, playlists pointing elsewhere) is not media here.
const char* const kSafeDemuxerFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg,asf,mp3,wav,aac,flac";

// The codecs played here, and nothing else: what phones, cameras and browsers record or send.
constexpr AVCodecID kPlayedCodecs[] = {
    AV_CODEC_ID_H264,      AV_CODEC_ID_HEVC,      AV_CODEC_ID_VP8,       AV_CODEC_ID_VP9,
    AV_CODEC_ID_AV1,       AV_CODEC_ID_MPEG4,     AV_CODEC_ID_AAC,       AV_CODEC_ID_OPUS,
    AV_CODEC_ID_VORBIS,    AV_CODEC_ID_MP3,       AV_CODEC_ID_FLAC,      AV_CODEC_ID_PCM_U8,
    AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_PCM_S16BE, AV_CODEC_ID_PCM_S24LE, AV_CODEC_ID_PCM_S24BE,
    AV_CODEC_ID_PCM_S32LE, AV_CODEC_ID_PCM_S32BE, AV_CODEC_ID_PCM_F32LE, AV_CODEC_ID_PCM_F32BE,
    AV_CODEC_ID_PCM_F64LE, AV_CODEC_ID_PCM_F64BE,
};

// The decoders (FFmpeg's names) of the codecs played here, pictures and sound apart.
constexpr char kVideoDecoders[] = "h264,hevc,vp8,vp9,libdav1d,libaom-av1,av1,mpeg4";
constexpr char kSoundDecoders[] =
    "aac,aac_fixed,opus,libopus,vorbis,libvorbis,mp3float,mp3,flac,pcm_u8,pcm_s16le,pcm_s16be,"
    "pcm_s24le,pcm_s24be,pcm_s32le,pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be";

const std::string& allDecoders() {
    static const std::string all = std::string(kVideoDecoders) + ',' + kSoundDecoders;
    return all;
}

// Read ahead while the first picture of a file without a header is looked for: FFmpeg's own
// probing reads about as much.
constexpr std::size_t kMaxReadAheadPackets = 1024;
constexpr std::int64_t kMaxReadAheadBytes = std::int64_t{8} * 1024 * 1024;

QString codecName(int codecId) {
    return QString::fromUtf8(avcodec_get_name(static_cast<AVCodecID>(codecId)));
}

// Why a file FFmpeg would not open was refused: a file that is something else than media (a
// picture, a playlist, a list of files to join) is named for what it is.
QString openFailureText(const QString& path, int status) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray head = file.read(4096);
        const int size = int(head.size());
        head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0'));
        const QByteArray name = QFile::encodeName(path);
        AVProbeData probe{name.constData(), reinterpret_cast<unsigned char*>(head.data()), size,
                          nullptr};
        const AVInputFormat* guess = size > 0 ? av_probe_input_format(&probe, 1) : nullptr;
        if (guess && av_match_list(guess->name, kSafeDemuxerFormats, ',') <= 0) {
            return QStringLiteral("not a video or sound file (%1)")
                .arg(QString::fromUtf8(guess->name));
        }
    }
    return SafeDemuxer::errorText(status);
}

// The video stream's codec and stored size, as far as known: what the header says is judged
// before probing decodes anything, and what probing found after it.
std::optional<QString> videoCodecRefusal(const AVStream* video, bool probed) {
    const AVCodecParameters* parameters = video->codecpar;
    if (parameters->codec_id == AV_CODEC_ID_NONE
            ? probed
            : !SafeDemuxer::codecAllowed(parameters->codec_id)) {
        return QStringLiteral("video codec not played here (%1)")
            .arg(codecName(parameters->codec_id));
    }
    return std::nullopt;
}

std::optional<QString> videoSizeRefusal(const AVStream* video, bool probed) {
    const AVCodecParameters* parameters = video->codecpar;
    const bool sizeKnown = parameters->width > 0 || parameters->height > 0;
    if ((sizeKnown || probed) && !SafeDemuxer::sizeAllowed(parameters->width, parameters->height)) {
        return QStringLiteral("video size out of range");
    }
    return std::nullopt;
}

std::optional<QString> soundRefusal(const AVStream* sound) {
    const AVCodecParameters* parameters = sound->codecpar;
    if (!SafeDemuxer::codecAllowed(parameters->codec_id)) {
        return QStringLiteral("sound codec not played here (%1)")
            .arg(codecName(parameters->codec_id));
    }
    if (!SafeDemuxer::soundAllowed(parameters->sample_rate, parameters->ch_layout.nb_channels)) {
        return QStringLiteral("sound out of range (%1 Hz, %2 channels)")
            .arg(parameters->sample_rate)
            .arg(parameters->ch_layout.nb_channels);
    }
    return std::nullopt;
}

// Decodes the first picture of `video` from the packets at the reading position, by a decoder
// that keeps the limits of playback, and takes what it learnt (size, pixel format, aspect) for
// the stream's parameters. Every packet read stays in `readAhead`, in order. Why the video is
// refused, when it is: its pictures are past the limits, or none decodes from the first packets.
std::optional<QString> judgeFirstPicture(AVFormatContext* format, AVStream* video,
                                         std::deque<AVPacket*>& readAhead) {
    QString why;
    // One thread: one picture is wanted, and none other in flight beside it.
    const auto decoder = MediaDecoder::open(video, &why, 1);
    const FrameHolder decoded;
    if (!decoder || !decoded.frame) {
        return decoder ? QStringLiteral("out of memory") : why;
    }
    std::int64_t bytes = 0;
    bool ended = false;
    while (!ended && readAhead.size() < kMaxReadAheadPackets && bytes < kMaxReadAheadBytes) {
        AVPacket* packet = av_packet_alloc();
        if (!packet) {
            return QStringLiteral("out of memory");
        }
        if (av_read_frame(format, packet) < 0) {
            av_packet_free(&packet);
            ended = true;
            decoder->send(nullptr);
        } else {
            readAhead.push_back(packet);
            bytes += packet->size;
            if (packet->stream_index == video->index) {
                decoder->send(packet);
            }
        }
        if (decoder->receive(decoded.frame) == 0) {
            // What FFmpeg's probing would have stored, from the decoder that made the picture.
            return avcodec_parameters_from_context(video->codecpar, decoder->context()) < 0
                       ? std::optional(QStringLiteral("out of memory"))
                       : std::nullopt;
        }
        if (decoder->grewPastLimits()) {
            return QStringLiteral("video size out of range");
        }
    }
    return QStringLiteral("the video could not be decoded");
}

int firstStreamOf(const AVFormatContext* format, AVMediaType type) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == type &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

double displayRotationOf(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) {
        return 0;
    }
    // The matrix's angle is counter-clockwise; the turn that shows the picture upright is its
    // opposite.
    const double counterClockwise =
        av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    return std::isfinite(counterClockwise) ? -counterClockwise + 0.0 : 0.0;
}

void setDemuxerError(QString* error, const QString& text) {
    if (error) {
        *error = text;
    }
}

} // namespace

SafeDemuxer::~SafeDemuxer() {
    dropReadAhead();
    avformat_close_input(&_format);
}

void SafeDemuxer::dropReadAhead() {
    for (AVPacket*& packet : _readAhead) {
        av_packet_free(&packet);
    }
    _readAhead.clear();
}

std::unique_ptr<SafeDemuxer> SafeDemuxer::open(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile()) {
        setDemuxerError(error, QStringLiteral("no file at path"));
        return nullptr;
    }
    std::unique_ptr<SafeDemuxer> demuxer(new SafeDemuxer());
    demuxer->_format = avformat_alloc_context();
    if (!demuxer->_format) {
        setDemuxerError(error, QStringLiteral("out of memory"));
        return nullptr;
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kSafeDemuxerFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    // Handed on to every decoder that probing opens.
    av_dict_set(&options, "codec_whitelist", allDecoders().c_str(), 0);
    // One stream more than allowed is read, so that a file with too many says so below.
    av_dict_set_int(&options, "max_streams", kMaxStreams + 1, 0);
    // The "file:" prefix keeps a path that looks like a URL a path.
    const QByteArray url = "file:" + QFile::encodeName(path);
    int status = avformat_open_input(&demuxer->_format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    AVFormatContext* format = demuxer->_format;
    if (status < 0) {
        setDemuxerError(error, openFailureText(path, status));
        return nullptr;
    }
    const auto tooManyStreams = [&] {
        if (format->nb_streams <= unsigned(kMaxStreams)) {
            return false;
        }
        setDemuxerError(error, QStringLiteral("more than %1 streams").arg(kMaxStreams));
        return true;
    };
    if (tooManyStreams()) {
        return nullptr;
    }
    // What the header already says is judged before probing decodes a single frame.
    if (const int video = firstStreamOf(format, AVMEDIA_TYPE_VIDEO); video >= 0) {
        const AVStream* stream = format->streams[video];
        std::optional<QString> refusal = videoCodecRefusal(stream, false);
        if (!refusal) {
            refusal = videoSizeRefusal(stream, false);
        }
        if (refusal) {
            setDemuxerError(error, *refusal);
            return nullptr;
        }
    }
    // A format without a header adds streams while probing reads it, and FFmpeg opens their
    // decoders without the limits handed in below: a picture far past the pixel cap would be
    // allocated before anything could refuse it. Probing such a file decodes sound alone; its
    // first picture is judged after it.
    const bool headerless = (format->ctx_flags & AVFMTCTX_NOHEADER) != 0;
    if (headerless) {
        av_opt_set(format, "codec_whitelist", kSoundDecoders, 0);
    }
    // The decoders that probing opens get the limits of the ones that play: a frame past the
    // pixel cap is refused before its buffers are allocated.
    std::vector<AVDictionary*> probing(format->nb_streams, nullptr);
    for (AVDictionary*& limits : probing) {
        av_dict_set_int(&limits, "max_pixels", kMaxPixels, 0);
        av_dict_set(&limits, "codec_whitelist", allDecoders().c_str(), 0);
    }
    status = avformat_find_stream_info(format, probing.empty() ? nullptr : probing.data());
    for (AVDictionary*& limits : probing) {
        av_dict_free(&limits);
    }
    if (status < 0) {
        setDemuxerError(error, errorText(status));
        return nullptr;
    }
    if (tooManyStreams()) {
        return nullptr;
    }
    demuxer->_video = firstStreamOf(format, AVMEDIA_TYPE_VIDEO);
    demuxer->_audio = firstStreamOf(format, AVMEDIA_TYPE_AUDIO);
    if (demuxer->_video < 0 && demuxer->_audio < 0) {
        setDemuxerError(error, QStringLiteral("no video or sound track"));
        return nullptr;
    }
    if (demuxer->_audio >= 0) {
        if (const auto refusal = soundRefusal(demuxer->stream(demuxer->_audio))) {
            if (demuxer->_video < 0) {
                setDemuxerError(error, *refusal);
                return nullptr;
            }
            // The video plays without a sound track that is not played here.
            demuxer->_audio = -1;
        }
    }
    if (demuxer->_video >= 0) {
        AVStream* video = demuxer->stream(demuxer->_video);
        std::optional<QString> refusal = videoCodecRefusal(video, true);
        if (!refusal && headerless) {
            refusal = judgeFirstPicture(format, video, demuxer->_readAhead);
        }
        if (!refusal) {
            refusal = videoSizeRefusal(video, true);
        }
        if (refusal) {
            setDemuxerError(error, *refusal);
            return nullptr;
        }
        demuxer->_rotation = displayRotationOf(video);
    }
    return demuxer;
}

AVStream* SafeDemuxer::stream(int index) const {
    return index >= 0 && unsigned(index) < _format->nb_streams ? _format->streams[index] : nullptr;
}

QSize SafeDemuxer::storedSize() const {
    const AVStream* video = stream(_video);
    return video ? QSize(video->codecpar->width, video->codecpar->height) : QSize(0, 0);
}

double SafeDemuxer::durationSeconds() const {
    if (_format->duration != AV_NOPTS_VALUE && _format->duration > 0) {
        return double(_format->duration) / AV_TIME_BASE;
    }
    const AVStream* main = stream(_video >= 0 ? _video : _audio);
    if (main && main->duration != AV_NOPTS_VALUE && main->duration > 0) {
        return double(main->duration) * av_q2d(main->time_base);
    }
    return std::nan("");
}

std::int64_t SafeDemuxer::startTime(int streamIndex) const {
    const AVStream* chosen = stream(streamIndex);
    return !chosen || chosen->start_time == AV_NOPTS_VALUE ? 0 : chosen->start_time;
}

int SafeDemuxer::read(AVPacket* packet) {
    if (!_readAhead.empty()) {
        av_packet_move_ref(packet, _readAhead.front());
        av_packet_free(&_readAhead.front());
        _readAhead.pop_front();
        return 0;
    }
    return av_read_frame(_format, packet);
}

void SafeDemuxer::seekBackTo(int streamIndex, std::int64_t ms) {
    const AVStream* chosen = stream(streamIndex);
    if (!chosen) {
        return;
    }
    dropReadAhead();
    std::int64_t target = 0;
    const bool seekable = !__builtin_add_overflow(
        startTime(streamIndex), av_rescale_q(ms, AVRational{1, 1000}, chosen->time_base), &target);
    if (!seekable || av_seek_frame(_format, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(_format, streamIndex, startTime(streamIndex), AVSEEK_FLAG_BACKWARD);
    }
}

const char* SafeDemuxer::decoderWhitelist() {
    return allDecoders().c_str();
}

bool SafeDemuxer::codecAllowed(int codecId) {
    return std::find(std::begin(kPlayedCodecs), std::end(kPlayedCodecs), codecId) !=
           std::end(kPlayedCodecs);
}

bool SafeDemuxer::soundAllowed(int sampleRate, int channels) {
    return sampleRate >= kMinSampleRate && sampleRate <= kMaxSampleRate && channels >= 1 &&
           channels <= kMaxChannels;
}

bool SafeDemuxer::sizeAllowed(int width, int height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           std::int64_t{width} * height <= kMaxPixels;
}

int SafeDemuxer::snappedRotation(double degrees) {
    if (!std::isfinite(degrees)) {
        return 0;
    }
    const long quarters = std::lround(degrees / 90.0);
    return static_cast<int>(((quarters % 4) + 4) % 4) * 90;
}

QString SafeDemuxer::errorText(int status) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(status, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace orvane
