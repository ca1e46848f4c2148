#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <optional>

namespace vexo {

class TextureRegistry;
class XCameraController;

// Shows a controller's preview texture once it has one: turned clockwise by the value's quarter
// turns, mirrored left to right for a camera that faces the user (so the preview moves like a
// mirror; photos and videos are never mirrored), and scaled to cover the widget about its
// centre. An empty box before that; the last frame stays until the next one comes.
class XCameraPreview final : public QWidget {
public:
    // Without a registry: the host's (`defaultTextureRegistry()`).
    explicit XCameraPreview(XCameraController& controller, QWidget* parent = nullptr,
                            TextureRegistry* registry = nullptr);
    ~XCameraPreview() override;

    const QImage& lastFrame() const { return _lastFrame; }
    // Keeps the picture inside `path` (this widget's coordinates), drawn with smooth edges, as
    // for rounded corners; an empty path keeps it inside the widget only.
    void setClipPath(QPainterPath path);

    // Where a frame of `frame` pixels lands in a `box`: turned, mirrored when asked, covering
    // the box about its centre.
    static QTransform frameTransform(QSizeF frame, QSizeF box, int quarterTurns, bool mirrored);
    // Paints `frame` into `box` that way, inside `clip` when it is not empty.
    static void paintFrame(QPainter& painter, const QImage& frame, QSizeF box, int quarterTurns,
                           bool mirrored, const QPainterPath& clip = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Weak<XCameraController> _controller;
    std::optional<ListenerId> _listener;
    QPointer<TextureRegistry> _registry;
    QImage _lastFrame;
    QPainterPath _clip;
};

} // namespace vexo
