/*
 * Composes pictures on an RGB canvas of the encoder's size and converts them to planar 4:2:0. The
 * constructor renders the overlay once; paint() then clears, draws, pads and converts, reusing the
 * canvas and the scaler between calls.
 */
#include "native/vexo/video_export/export_frame_painter.h"

#include <QPainter>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace orvane {

FramePainter::FramePainter(const VideoExportRequest& request, int width, int height)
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

FramePainter::~FramePainter() {
    sws_freeContext(_scaler);
}

bool FramePainter::paint(const QImage& upright, AVFrame* target) {
    _canvas.fill(Qt::black);
    {
        // The inner scope ends the painter before the canvas is changed and read directly below.
        QPainter painter(&_canvas);
        // Keeps the picture inside the requested box; canvas pixels beyond it are left to
        // repeatEdges().
        painter.setClipRect(QRect(QPoint(0, 0), _requested));
        frame_composition::drawThroughTransform(painter, upright, _transform);
        if (!_overlay.isNull()) {
            painter.drawImage(QPointF(0, 0), _overlay);
        }
    }
    frame_composition::repeatEdges(_canvas, _requested);
    // The call returns the same scaler while sizes and formats stay as they were and otherwise
    // frees it and makes another, so its result must replace the old pointer.
    _scaler = sws_getCachedContext(_scaler, _canvas.width(), _canvas.height(), AV_PIX_FMT_RGB32,
                                   target->width, target->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                   nullptr, nullptr, nullptr);
    // The encoder may still hold the buffers of the frame sent before; this gives the frame its
    // own, so pixels waiting to be encoded are not overwritten.
    if (!_scaler || av_frame_make_writable(target) < 0) {
        return false;
    }
    const uint8_t* planes[4] = {_canvas.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(_canvas.bytesPerLine()), 0, 0, 0};
    sws_scale(_scaler, planes, strides, 0, _canvas.height(), target->data, target->linesize);
    return true;
}

} // namespace orvane
