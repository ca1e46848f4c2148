#include "vexo/src/video/x_video_player_view.h"

#include "vexo/src/host/texture_registry.h"
#include "vexo/src/video/quarter_turn.h"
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
    const int turns = ((controller->value().rotationQuarterTurns % 4) + 4) % 4;
    if (_registry) {
        // The frames are drawn at this size, before they are turned: the host need not make them
        // any larger.
        const QSize box = turns % 2 == 1 ? size().transposed() : size();
        _registry->setShownSize(*controller->textureId(), box * devicePixelRatio());
        QImage frame = _registry->copyFrame(*controller->textureId());
        if (!frame.isNull()) {
            _lastFrame = std::move(frame);
            _uprightTurns = -1; // stale; its buffer is kept for the next turn
        }
    }
    if (_lastFrame.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), uprightFrame(turns));
}

// A turned frame is scaled to the box first and then turned as a plain copy of rows into
// columns, once per frame: drawing it through a rotating painter costs several times as much.
const QImage& XVideoPlayerView::uprightFrame(int quarterTurns) {
    if (quarterTurns == 0) {
        return _lastFrame;
    }
    const QSize unturnedBox = quarterTurns % 2 == 1 ? size().transposed() : size();
    if (_upright.isNull() || _uprightTurns != quarterTurns || _upright.size() != size()) {
        turnQuarters(
            _lastFrame.scaled(unturnedBox, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
            quarterTurns, _upright);
        _uprightTurns = quarterTurns;
    }
    return _upright;
}

} // namespace vexo
