#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/display.h>
}

namespace orvane {
namespace {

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
std::optional<QString> videoRefusal(const AVStream* video, bool probed) {
    const AVCodecParameters* parameters = video->codecpar;
    if (parameters->codec_id == AV_CODEC_ID_NONE
            ? probed
            : !SafeDemuxer::codecAllowed(parameters->codec_id)) {
        return QStringLiteral("video codec not played here (%1)")
            .arg(codecName(parameters->codec_id));
    }
    const bool sizeKnown = parameters->width > 0 || parameters->height > 0;
    if ((sizeKnown || probed) && !SafeDemuxer::sizeAllowed(parameters->width, parameters->height)) {
        return QStringLiteral("video size out of range");
    }
    return std::nullopt;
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
    avformat_close_input(&_format);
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
    av_dict_set(&options, "codec_whitelist", kDecoderWhitelist, 0);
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
        if (const auto refusal = videoRefusal(format->streams[video], false)) {
            setDemuxerError(error, *refusal);
            return nullptr;
        }
    }
    // The decoders that probing opens get the limits of the ones that play: a frame past the
    // pixel cap is refused before its buffers are allocated.
    std::vector<AVDictionary*> probing(format->nb_streams, nullptr);
    for (AVDictionary*& limits : probing) {
        av_dict_set_int(&limits, "max_pixels", kMaxPixels, 0);
        av_dict_set(&limits, "codec_whitelist", kDecoderWhitelist, 0);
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
    if (demuxer->_audio >= 0 &&
        !codecAllowed(demuxer->stream(demuxer->_audio)->codecpar->codec_id)) {
        if (demuxer->_video < 0) {
            setDemuxerError(
                error, QStringLiteral("sound codec not played here (%1)")
                           .arg(codecName(demuxer->stream(demuxer->_audio)->codecpar->codec_id)));
            return nullptr;
        }
        // The video plays without a sound track nothing here decodes.
        demuxer->_audio = -1;
    }
    if (demuxer->_video >= 0) {
        const AVStream* video = demuxer->stream(demuxer->_video);
        if (const auto refusal = videoRefusal(video, true)) {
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
    return av_read_frame(_format, packet);
}

void SafeDemuxer::seekBackTo(int streamIndex, std::int64_t ms) {
    const AVStream* chosen = stream(streamIndex);
    if (!chosen) {
        return;
    }
    std::int64_t target = 0;
    const bool seekable = !__builtin_add_overflow(
        startTime(streamIndex), av_rescale_q(ms, AVRational{1, 1000}, chosen->time_base), &target);
    if (!seekable || av_seek_frame(_format, streamIndex, target, AVSEEK_FLAG_BACKWARD) < 0) {
        av_seek_frame(_format, streamIndex, startTime(streamIndex), AVSEEK_FLAG_BACKWARD);
    }
}

const char* const SafeDemuxer::kDecoderWhitelist =
    "h264,hevc,vp8,vp9,libdav1d,libaom-av1,av1,mpeg4,aac,aac_fixed,opus,libopus,vorbis,"
    "libvorbis,mp3float,mp3,flac,pcm_u8,pcm_s16le,pcm_s16be,pcm_s24le,pcm_s24be,pcm_s32le,"
    "pcm_s32be,pcm_f32le,pcm_f32be,pcm_f64le,pcm_f64be";

bool SafeDemuxer::codecAllowed(int codecId) {
    return std::find(std::begin(kPlayedCodecs), std::end(kPlayedCodecs), codecId) !=
           std::end(kPlayedCodecs);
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
