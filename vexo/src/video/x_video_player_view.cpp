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
    const int turns = ((controller->value().rotationQuarterTurns % 4) + 4) % 4;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Turned about the centre: a quarter turn lays the frame's width along the widget's height.
    const QRectF box = rect();
    painter.translate(box.center());
    painter.rotate(90.0 * turns);
    const QSizeF turned = turns % 2 == 1 ? box.size().transposed() : box.size();
    painter.drawImage(QRectF(QPointF(-turned.width() / 2, -turned.height() / 2), turned),
                      _lastFrame);
}

} // namespace vexo
