#pragma once

#include "vexo/src/anim/animation_controller.h"

#include <QRectF>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QPainter;

namespace tovik {

// One flight of a sent message: where its copy starts, where it lands and how it is drawn.
struct Fly {
    // The composer's input bubble, in global coordinates, at the moment of sending.
    QRectF source;
    // The landing bubble in the stream, in global coordinates, once it is laid out.
    std::function<std::optional<QRectF>()> target;
    std::chrono::milliseconds duration{0};
    // Draws the flying bubble into `box` at flight progress `progress` (0 to 1); the bubble's own
    // look blends from the composer's to the stream's along it.
    std::function<void(QPainter& painter, const QRectF& box, double progress)> paint;
};

// Draws one flight in the fly layer above the chat body: the copy moves from the composer to
// the landing bubble over the fly's duration along the scroll curve, reaching the landing height
// at 40 % of the way; then `onDone` runs (the chat then shows the landing bubble and drops the
// box). Takes no input.
class FlyBox final : public QWidget {
public:
    FlyBox(Fly fly, std::function<void()> onDone, QWidget* layer);
    ~FlyBox() override;

    // Where the copy is drawn now, in the layer's coordinates.
    QRectF current() const { return _current; }
    double progress() const { return _controller.value(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF toLayer(const QRectF& global) const;
    void tick();

    Fly _fly;
    std::function<void()> _onDone;
    vexo::AnimationController _controller;
    QRectF _start;
    QRectF _current;
};

} // namespace tovik
