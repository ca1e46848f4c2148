#pragma once

#include "native/vexo/media_toolkit/av_holders.h"

#include <QByteArray>
#include <QFile>
#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace orvane {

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

} // namespace orvane
