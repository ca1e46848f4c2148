#include "native/vexo/media_toolkit/media_decoder.h"

#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace orvane {

MediaDecoder::~MediaDecoder() {
    avcodec_free_context(&_context);
}

int openLimitedDecoder(AVCodecContext* context, const AVCodec* codec) {
    AVDictionary* limits = nullptr;
    av_dict_set_int(&limits, "max_pixels", SafeDemuxer::kMaxPixels, 0);
    av_dict_set(&limits, "codec_whitelist", SafeDemuxer::kDecoderWhitelist, 0);
    const int status = avcodec_open2(context, codec, &limits);
    av_dict_free(&limits);
    return status;
}

std::unique_ptr<MediaDecoder> MediaDecoder::open(const AVStream* stream, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return nullptr;
    };
    if (stream && !SafeDemuxer::codecAllowed(stream->codecpar->codec_id)) {
        return fail(QStringLiteral("codec not played here (%1)")
                        .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))));
    }
    const AVCodec* codec = stream ? avcodec_find_decoder(stream->codecpar->codec_id) : nullptr;
    std::unique_ptr<MediaDecoder> decoder(new MediaDecoder());
    decoder->_context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!decoder->_context) {
        return fail(QStringLiteral("no decoder for the stream"));
    }
    avcodec_parameters_to_context(decoder->_context, stream->codecpar);
    decoder->_context->pkt_timebase = stream->time_base;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Frame and slice threads: a 1080p frame decodes in a few milliseconds on two cores.
        decoder->_context->thread_count = 0;
    }
    if (const int status = openLimitedDecoder(decoder->_context, codec); status < 0) {
        return fail(SafeDemuxer::errorText(status));
    }
    return decoder;
}

int MediaDecoder::send(const AVPacket* packet) {
    return avcodec_send_packet(_context, packet);
}

int MediaDecoder::receive(AVFrame* frame) {
    av_frame_unref(frame);
    return avcodec_receive_frame(_context, frame);
}

void MediaDecoder::flush() {
    avcodec_flush_buffers(_context);
}

bool MediaDecoder::grewPastLimits() const {
    // The decoder takes on the new size before max_pixels refuses its frames.
    return _context->codec_type == AVMEDIA_TYPE_VIDEO &&
           (_context->width > 0 || _context->height > 0) &&
           !SafeDemuxer::sizeAllowed(_context->width, _context->height);
}

FrameConverter::~FrameConverter() {
    sws_freeContext(_scaler);
}

QImage* FrameConverter::freeBuffer(QSize size, QImage& spare) {
    // Buffers of another size are let go; whoever still holds one keeps it.
    _buffers.erase(std::remove_if(_buffers.begin(), _buffers.end(),
                                  [&](const QImage& kept) { return kept.size() != size; }),
                   _buffers.end());
    // Held here alone: the queue, the texture and the view are done with it. Nobody else can take
    // a new reference to it meanwhile, so it can be written in place.
    for (QImage& kept : _buffers) {
        if (kept.isDetached()) {
            return &kept;
        }
    }
    if (_buffers.size() < kReusedBuffers) {
        QImage fresh(size, QImage::Format_RGB32);
        if (fresh.isNull()) {
            return nullptr;
        }
        _buffers.push_back(std::move(fresh));
        return &_buffers.back();
    }
    spare = QImage(size, QImage::Format_RGB32);
    return spare.isNull() ? nullptr : &spare;
}

QImage FrameConverter::convert(const AVFrame* frame, QSize shown) {
    // The frame is measured against the stream, never trusted to say how big it is.
    if (frame->width != _width || frame->height != _height ||
        !SafeDemuxer::sizeAllowed(frame->width, frame->height)) {
        return {};
    }
    const QSize target =
        shown.width() > 0 && shown.height() > 0
            ? QSize(std::min(_width, shown.width()), std::min(_height, shown.height()))
            : QSize(_width, _height);
    if (!_scaler || frame->format != _format || target != _target) {
        sws_freeContext(_scaler);
        _format = frame->format;
        _target = target;
        _scaler = sws_getContext(_width, _height, static_cast<AVPixelFormat>(_format),
                                 target.width(), target.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
    }
    if (!_scaler) {
        return {};
    }
    QImage spare;
    QImage* buffer = freeBuffer(target, spare);
    if (!buffer) {
        return {};
    }
    // Nobody else holds `buffer`: bits() writes in place, without a copy.
    uint8_t* planes[4] = {buffer->bits(), nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(buffer->bytesPerLine()), 0, 0, 0};
    if (sws_scale(_scaler, frame->data, frame->linesize, 0, _height, planes, strides) !=
        target.height()) {
        return {};
    }
    // The caller shares the buffer; it is written again once everybody has let go of it.
    return *buffer;
}

SoundConverter::SoundConverter() : _staging(av_frame_alloc()), _tempoFrame(av_frame_alloc()) {}

SoundConverter::~SoundConverter() {
    closeTempo();
    swr_free(&_resampler);
    av_frame_free(&_staging);
    av_frame_free(&_tempoFrame);
}

bool SoundConverter::ensureResampler(const AVFrame* frame) {
    std::uint64_t layoutKey = frame->ch_layout.nb_channels;
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        layoutKey = (layoutKey << 48) ^ frame->ch_layout.u.mask;
    }
    if (_resampler && frame->format == _inputFormat && frame->sample_rate == _inputRate &&
        layoutKey == _inputLayoutKey) {
        return true;
    }
    swr_free(&_resampler);
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) {
        return false;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // This FFmpeg takes the input layout by a pointer to non-const; it only reads it.
    AVChannelLayout input = frame->ch_layout;
    if (swr_alloc_set_opts2(&_resampler, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &input,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                            nullptr) < 0 ||
        swr_init(_resampler) < 0) {
        swr_free(&_resampler);
        return false;
    }
    _inputFormat = frame->format;
    _inputRate = frame->sample_rate;
    _inputLayoutKey = layoutKey;
    return true;
}

void SoundConverter::closeTempo() {
    avfilter_graph_free(&_graph);
    _tempoIn = nullptr;
    _tempoOut = nullptr;
}

bool SoundConverter::ensureTempo() {
    if (_graph) {
        return true;
    }
    _graph = avfilter_graph_alloc();
    if (!_graph) {
        return false;
    }
    const QByteArray source = QByteArrayLiteral("time_base=1/48000:sample_rate=48000:"
                                                "sample_fmt=s16:channel_layout=stereo");
    if (avfilter_graph_create_filter(&_tempoIn, avfilter_get_by_name("abuffer"), "in",
                                     source.constData(), nullptr, _graph) < 0 ||
        avfilter_graph_create_filter(&_tempoOut, avfilter_get_by_name("abuffersink"), "out",
                                     nullptr, nullptr, _graph) < 0) {
        closeTempo();
        return false;
    }
    // One atempo stage takes 0.5 to 2; slower or faster rates chain two.
    std::vector<double> stages;
    double rest = _rate;
    while (rest > 2.0) {
        stages.push_back(2.0);
        rest /= 2.0;
    }
    while (rest < 0.5) {
        stages.push_back(0.5);
        rest /= 0.5;
    }
    stages.push_back(rest);
    AVFilterContext* previous = _tempoIn;
    for (std::size_t i = 0; i < stages.size(); ++i) {
        AVFilterContext* stage = nullptr;
        const QByteArray name = "tempo" + QByteArray::number(int(i));
        const QByteArray tempo = "tempo=" + QByteArray::number(stages[i], 'f', 6);
        if (avfilter_graph_create_filter(&stage, avfilter_get_by_name("atempo"), name.constData(),
                                         tempo.constData(), nullptr, _graph) < 0 ||
            avfilter_link(previous, 0, stage, 0) < 0) {
            closeTempo();
            return false;
        }
        previous = stage;
    }
    if (avfilter_link(previous, 0, _tempoOut, 0) < 0 ||
        avfilter_graph_config(_graph, nullptr) < 0) {
        closeTempo();
        return false;
    }
    _tempoPts = 0;
    return true;
}

void SoundConverter::setRate(double rate) {
    const double clamped = std::clamp(rate, 0.25, 4.0);
    if (clamped != _rate) {
        _rate = clamped;
        closeTempo();
    }
}

void SoundConverter::reset() {
    closeTempo();
    swr_free(&_resampler);
}

bool SoundConverter::convert(const AVFrame* frame, std::vector<std::int16_t>& out) {
    if (!ensureResampler(frame)) {
        return false;
    }
    const int capacity = swr_get_out_samples(_resampler, frame->nb_samples);
    if (capacity < 0) {
        return false;
    }
    std::vector<std::int16_t> converted(std::size_t(capacity) * kChannels);
    uint8_t* target = reinterpret_cast<uint8_t*>(converted.data());
    const int produced =
        swr_convert(_resampler, &target, capacity,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (produced < 0) {
        return false;
    }
    converted.resize(std::size_t(produced) * kChannels);
    if (_rate == 1.0) {
        out.insert(out.end(), converted.begin(), converted.end());
        return true;
    }
    if (!ensureTempo() || produced == 0) {
        return _graph != nullptr;
    }
    av_frame_unref(_staging);
    _staging->format = AV_SAMPLE_FMT_S16;
    _staging->sample_rate = kSampleRate;
    _staging->nb_samples = produced;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&_staging->ch_layout, &stereo) < 0 ||
        av_frame_get_buffer(_staging, 0) < 0) {
        return false;
    }
    std::memcpy(_staging->data[0], converted.data(), converted.size() * sizeof(std::int16_t));
    _staging->pts = _tempoPts;
    _tempoPts += produced;
    if (av_buffersrc_add_frame(_tempoIn, _staging) < 0) {
        return false;
    }
    while (av_buffersink_get_frame(_tempoOut, _tempoFrame) >= 0) {
        const auto* samples = reinterpret_cast<const std::int16_t*>(_tempoFrame->data[0]);
        out.insert(out.end(), samples, samples + std::size_t(_tempoFrame->nb_samples) * kChannels);
        av_frame_unref(_tempoFrame);
    }
    return true;
}

} // namespace orvane
