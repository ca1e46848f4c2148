#pragma once

#include <QFile>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orvane::test {

// A movie file opened and its streams read, for as long as it lives; `format` is null when the
// file does not open.
struct OpenedMovie {
    explicit OpenedMovie(const QString& path) {
        if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) <
            0) {
            format = nullptr;
            return;
        }
        avformat_find_stream_info(format, nullptr);
    }
    ~OpenedMovie() { avformat_close_input(&format); }
    OpenedMovie(const OpenedMovie&) = delete;
    OpenedMovie& operator=(const OpenedMovie&) = delete;

    AVFormatContext* format = nullptr;
};

// A recorded movie's length and whether it holds H.264 video and AAC sound.
struct MovieProbe {
    double seconds = 0;
    bool h264 = false;
    bool aac = false;
};

inline MovieProbe probeMovie(const QString& path) {
    MovieProbe found;
    const OpenedMovie movie(path);
    if (!movie.format) {
        return found;
    }
    found.seconds = double(movie.format->duration) / AV_TIME_BASE;
    for (unsigned i = 0; i < movie.format->nb_streams; ++i) {
        const AVCodecID codec = movie.format->streams[i]->codecpar->codec_id;
        found.h264 = found.h264 || codec == AV_CODEC_ID_H264;
        found.aac = found.aac || codec == AV_CODEC_ID_AAC;
    }
    return found;
}

} // namespace orvane::test
