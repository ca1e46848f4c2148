/*
 * Paints the camera's newest frame so that it covers the whole widget, turned and mirrored as the
 * controller's value says. A change of that value or a new frame of the camera's texture only
 * schedules a repaint; paintEvent then fetches the frame and paintFrame draws it through
 * frameTransform. The controller is held weakly, so each use first checks that it still exists.
 */
#include "vexo/src/camera/x_camera_preview.h"

#include "vexo/src/camera/x_camera.h"
#include "vexo/src/host/texture_registry.h"

#include <QPainter>

#include <algorithm>

namespace vexo {

XCameraPreview::XCameraPreview(XCameraController& controller, QWidget* parent,
                               TextureRegistry* registry)
    : QWidget(parent)
    , _controller(weak(&controller))
    , _registry(registry ? registry : defaultTextureRegistry()) {
    // The listener captures a bare `this`, so the destructor has to remove it while the controller
    // lives. The connection below needs no such step: Qt cuts it when its context object, this
    // widget, goes.
    _listener = controller.addListener([this] { update(); });
    if (_registry) {
        connect(_registry, &TextureRegistry::frameAvailable, this, [this](qint64 id) {
            if (auto* camera = _controller.get(); camera && camera->textureId() == id) {
                update();
            }
        });
    }
}

XCameraPreview::~XCameraPreview() {
    if (auto* camera = _controller.get(); camera && _listener) {
        camera->removeListener(*_listener);
    }
}

QTransform XCameraPreview::frameTransform(QSizeF frame, QSizeF box, int quarterTurns,
                                          bool mirrored) {
    // The double remainder also brings negative turns into 0 to 3: -1 becomes 3, and 5 becomes 1.
    const int turns = ((quarterTurns % 4) + 4) % 4;
    const QSizeF turned = turns % 2 == 1 ? frame.transposed() : frame;
    // Returns the identity and avoids a division by zero below.
    if (turned.isEmpty() || box.isEmpty()) {
        return {};
    }
    // The larger ratio makes the frame cover the box and overflow on one side. A 1920x1080 frame
    // turned once is 1080x1920; in a 540x540 box the ratios are 0.5 and about 0.28, so it is drawn
    // at 540x960.
    const double scale = std::max(box.width() / turned.width(), box.height() / turned.height());
    // QTransform applies the last call first: the frame's centre moves to the origin, then it is
    // turned, scaled and moved to the box's centre. Mirroring after the turn flips left and right
    // as seen on screen.
    QTransform transform;
    transform.translate(box.width() / 2, box.height() / 2);
    transform.scale(mirrored ? -scale : scale, scale);
    transform.rotate(90.0 * turns);
    transform.translate(-frame.width() / 2, -frame.height() / 2);
    return transform;
}

void XCameraPreview::paintEvent(QPaintEvent*) {
    auto* camera = _controller.get();
    if (!camera || !camera->textureId()) {
        return; // the empty box
    }
    if (_registry) {
        QImage frame = _registry->copyFrame(*camera->textureId());
        // A null frame keeps the previous one, so the picture does not go blank between frames.
        if (!frame.isNull()) {
            _lastFrame = std::move(frame);
        }
    }
    if (_lastFrame.isNull()) {
        return;
    }
    const XCameraValue& value = camera->value();
    QPainter painter(this);
    paintFrame(painter, _lastFrame, size(), value.previewRotationQuarterTurns,
               value.description.lens == XCameraLens::front, _clip);
}

void XCameraPreview::setClipPath(QPainterPath path) {
    if (path != _clip) {
        _clip = std::move(path);
        update();
    }
}

void XCameraPreview::paintFrame(QPainter& painter, const QImage& frame, QSizeF box,
                                int quarterTurns, bool mirrored, const QPainterPath& clip) {
    const QRectF bounds(QPointF(0, 0), box);
    const QTransform transform = frameTransform(frame.size(), box, quarterTurns, mirrored);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (clip.isEmpty()) {
        // Set before the transform so that the bounds count in widget coordinates, not in the
        // frame's.
        painter.setClipRect(bounds);
        painter.setTransform(transform, true);
        painter.drawImage(QPointF(0, 0), frame);
    } else {
        // A clip path's edge would be jagged: the frame fills the path as a brush instead.
        QPainterPath area;
        area.addRect(bounds);
        QBrush brush(frame);
        brush.setTransform(transform);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        // A texture brush repeats outside its image, but the covering scale leaves no part of the
        // box beyond the frame, and the intersection keeps the fill inside the box.
        painter.drawPath(clip.intersected(area));
    }
    painter.restore();
}

} // namespace vexo
