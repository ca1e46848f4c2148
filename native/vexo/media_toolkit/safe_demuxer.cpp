#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace orvane {
namespace {

// Containers a video or its sound may come in. Anything else (pictures, text that the demuxers
// would happily show as video, playlists pointing elsewhere) is not media here.
const char* const kSafeDemuxerFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,mpeg,flv,ogg,asf,mp3,wav,aac,flac";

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
    // The "file:" prefix keeps a path that looks like a URL a path.
    const QByteArray url = "file:" + QFile::encodeName(path);
    int status = avformat_open_input(&demuxer->_format, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (status < 0) {
        setDemuxerError(error, errorText(status));
        return nullptr;
    }
    if ((status = avformat_find_stream_info(demuxer->_format, nullptr)) < 0) {
        setDemuxerError(error, errorText(status));
        return nullptr;
    }
    demuxer->_video = firstStreamOf(demuxer->_format, AVMEDIA_TYPE_VIDEO);
    demuxer->_audio = firstStreamOf(demuxer->_format, AVMEDIA_TYPE_AUDIO);
    if (demuxer->_video < 0 && demuxer->_audio < 0) {
        setDemuxerError(error, QStringLiteral("no video or sound track"));
        return nullptr;
    }
    if (demuxer->_video >= 0) {
        const AVStream* video = demuxer->stream(demuxer->_video);
        if (!sizeAllowed(video->codecpar->width, video->codecpar->height)) {
            setDemuxerError(error, QStringLiteral("video size out of range"));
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
