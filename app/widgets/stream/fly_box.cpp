/*
 * Carries one flight from start to landing. The constructor covers the layer, ties the tick to the
 * controller and starts the animation; each tick works out the box again and asks for a repaint,
 * which hands that box to the fly's own drawing. The end of the animation gives control to the
 * callback, which may delete the widget.
 */
#include "app/widgets/stream/fly_box.h"

#include "app/core/design/design_motion.h"
#include "app/models/stream/stream_fly_in.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QPointer>

namespace tovik {

FlyBox::FlyBox(Fly fly, std::function<void()> onDone, QWidget* layer)
    : QWidget(layer), _fly(std::move(fly)), _onDone(std::move(onDone)), _controller(_fly.duration) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (layer) {
        setGeometry(layer->rect());
    }
    // The start is converted once and stays fixed, while the target is asked for again at each
    // tick.
    _start = toLayer(_fly.source);
    _current = _start;
    vexo::disposeBy(vexo::subscribe(_controller, [this] { tick(); }), vexo::lifetimeOf(*this));
    show();
    raise();
    _controller.animateTo(
        1.0, std::chrono::microseconds(_fly.duration),
        [](double t) { return motion().scroll.curve(t); },
        [self = QPointer<FlyBox>(this)](vexo::AnimationEnd) {
            // The box may be gone by the time the animation ends. The callback moves to a local
            // first, so it outlives the box it may delete.
            if (self && self->_onDone) {
                // The chat drops this box from here: nothing may touch it afterwards.
                auto done = std::move(self->_onDone);
                done();
            }
        });
}

FlyBox::~FlyBox() {
    vexo::lifetimeOf(*this).dispose();
}

QRectF FlyBox::toLayer(const QRectF& global) const {
    const QWidget* layer = parentWidget();
    if (!layer) {
        return global;
    }
    return QRectF(layer->mapFromGlobal(global.topLeft()), global.size());
}

void FlyBox::tick() {
    std::optional<QRectF> target;
    if (_fly.target) {
        if (const auto global = _fly.target()) {
            target = toLayer(*global);
        }
    }
    // The target stays empty until the landing bubble has a place, so the previous box goes in as
    // well.
    _current = flyInRect(_start, target, _controller.value(), _current);
    update();
}

void FlyBox::paintEvent(QPaintEvent*) {
    if (!_fly.paint) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _fly.paint(painter, _current, _controller.value());
}

} // namespace tovik
