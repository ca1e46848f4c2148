#pragma once

#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace vexo {

class TextureRegistry;
class XVideoPlayerController;

// Shows a controller's texture once its value is initialised, turned clockwise by the value's
// quarter turns and filling the widget; an empty box before that. It repaints when the host
// marks a new frame and keeps painting the last frame it took until the next one comes.
class XVideoPlayerView final : public QWidget {
public:
    // Without a registry: the host's (`defaultTextureRegistry()`).
    explicit XVideoPlayerView(XVideoPlayerController& controller, QWidget* parent = nullptr,
                              TextureRegistry* registry = nullptr);
    ~XVideoPlayerView() override;

    // The frame painted last, as the host gave it (not turned).
    const QImage& lastFrame() const { return _lastFrame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& uprightFrame(int quarterTurns);

    Weak<XVideoPlayerController> _controller;
    std::optional<ListenerId> _listener;
    QPointer<TextureRegistry> _registry;
    QImage _lastFrame;
    QImage _upright;        // _lastFrame turned by _uprightTurns quarters, made on first paint
    int _uprightTurns = -1; // -1: _upright holds no turn of the current frame
};

} // namespace vexo
