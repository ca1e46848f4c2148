#pragma once

#include "native/vexo/frame_composition.h"
#include "native/vexo/video_export/video_export_engine.h"

#include <QImage>
#include <QSize>

extern "C" {
struct AVFrame;
struct SwsContext;
}

namespace orvane {

// Draws each upright source frame through the transform into the output box, the drawing over
// it, and hands it to the H.264 encoder as 4:2:0.
class FramePainter {
public:
    FramePainter(const VideoExportRequest& request, int width, int height);
    ~FramePainter();
    FramePainter(const FramePainter&) = delete;
    FramePainter& operator=(const FramePainter&) = delete;

    bool paint(const QImage& upright, AVFrame* target);

private:
    frame_composition::Transform _transform;
    QSize _requested;
    QImage _canvas;
    QImage _overlay;
    SwsContext* _scaler = nullptr;
};

} // namespace orvane
