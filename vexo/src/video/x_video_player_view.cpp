#include "vexo/src/video/x_video_player_view.h"

#include "vexo/src/host/texture_registry.h"
#include "vexo/src/video/x_video_player.h"

#include <QPainter>

namespace vexo {

XVideoPlayerView::XVideoPlayerView(XVideoPlayerController& controller, QWidget* parent,
                                   TextureRegistry* registry)
    : QWidget(parent)
    , _controller(weak(&controller))
    , _registry(registry ? registry : defaultTextureRegistry()) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    _listener = controller.addListener([this] { update(); });
    if (_registry) {
        connect(_registry, &TextureRegistry::frameAvailable, this, [this](qint64 id) {
            if (auto* controller = _controller.get(); controller && controller->textureId() == id) {
                update();
            }
        });
    }
}

XVideoPlayerView::~XVideoPlayerView() {
    if (auto* controller = _controller.get(); controller && _listener) {
        controller->removeListener(*_listener);
    }
}

void XVideoPlayerView::paintEvent(QPaintEvent*) {
    auto* controller = _controller.get();
    if (!controller || !controller->value().isInitialized || !controller->textureId()) {
        return; // the empty box
    }
    if (_registry) {
        QImage frame = _registry->copyFrame(*controller->textureId());
        if (!frame.isNull()) {
            _lastFrame = std::move(frame);
        }
    }
    if (_lastFrame.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    // The pixels the box covers on the device: painted at that size, the frame is only copied.
    const double density = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize pixels = (painter.worldTransform().mapRect(box).size() * density).toSize();
    painter.drawImage(box,
                      _fitted.fit(_lastFrame, controller->value().rotationQuarterTurns, pixels));
}

} // namespace vexo
