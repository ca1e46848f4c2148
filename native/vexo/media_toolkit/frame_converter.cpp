#include "native/vexo/media_toolkit/frame_converter.h"

#include "native/vexo/media_toolkit/safe_demuxer.h"

#include <algorithm>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace orvane {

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
    // The decoder kept the limits; the frame is measured against them all the same.
    if (!SafeDemuxer::sizeAllowed(frame->width, frame->height)) {
        return {};
    }
    const QSize source(frame->width, frame->height);
    const QSize target = shown.width() > 0 && shown.height() > 0 ? source.boundedTo(shown) : source;
    if (!_scaler || frame->format != _format || source != _source || target != _target) {
        sws_freeContext(_scaler);
        _format = frame->format;
        _source = source;
        _target = target;
        _scaler = sws_getContext(
            source.width(), source.height(), static_cast<AVPixelFormat>(_format), target.width(),
            target.height(), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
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
    if (sws_scale(_scaler, frame->data, frame->linesize, 0, source.height(), planes, strides) !=
        target.height()) {
        return {};
    }
    // The caller shares the buffer; it is written again once everybody has let go of it.
    return *buffer;
}

} // namespace orvane
