/*
 * Reduces the link phase, the handshake flag and the in-flight count to one state, and paints a
 * filled circle in that state's palette colour. A followed subscription calls refresh(), which
 * stores a changed state and starts a fade. While the fade runs, paintEvent() gets a blend of the
 * old and new colours from displayedColor(); otherwise it gets the plain target.
 */
#include "app/widgets/connection_dot.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QPainterPath>

namespace tovik {

// The phase decides first, so the other two inputs count only while connected. Connected with 2
// requests in flight gives `sending` after the handshake, but `live` before it.
DotState dotStateFor(const LinkState& state, bool handshakeDone, int inFlight) {
    switch (state.phase) {
    case LinkPhase::disconnected:
        return DotState::disconnected;
    case LinkPhase::connecting:
    case LinkPhase::reconnecting:
        return DotState::connecting;
    case LinkPhase::connected:
        break;
    }
    if (!handshakeDone) {
        return DotState::live;
    }
    return inFlight > 0 ? DotState::sending : DotState::ready;
}

QColor dotColor(DotState state) {
    const Palette& p = designColors().palette();
    switch (state) {
    case DotState::disconnected:
        return p.dotDisconnected;
    case DotState::connecting:
        return p.dotConnecting;
    case DotState::live:
        return p.dotLive;
    case DotState::sending:
        return p.dotSending;
    case DotState::ready:
        break;
    }
    return p.dotReady;
}

ConnectionDot::ConnectionDot(ConnectionStatusSource& source, QWidget* parent)
    : QWidget(parent), _source(source), _fade([this] { update(); }) {
    setObjectName(QStringLiteral("ConnectionDot"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kDiameter, kDiameter);
    // After a logout the emitters belong to another graph, possibly at the address of the old
    // one's: the session's change always moves the subscription.
    vexo::disposeBy(
        vexo::follow(
            _source.session(),
            [this] {
                return std::vector<vexo::Emitter*>{&_source.connectionState(), &_source.inFlight()};
            },
            [this] { refresh(); }),
        vexo::lifetimeOf(*this));
    // Assigned directly rather than through refresh(), so no fade is started here.
    _dotState = dotStateFor(_source.connectionState().value(), _source.handshakeDone(),
                            _source.inFlight().value());
    _from = dotColor(_dotState);
}

void ConnectionDot::refresh() {
    const DotState next = dotStateFor(_source.connectionState().value(), _source.handshakeDone(),
                                      _source.inFlight().value());
    if (next == _dotState) {
        return;
    }
    // Must be read before _dotState changes, because displayedColor() takes its target from
    // _dotState. A change in mid-fade then continues from the blend on screen instead of jumping.
    _from = displayedColor();
    _dotState = next;
    _fade.start(motion().state.duration());
}

QColor ConnectionDot::displayedColor() const {
    const QColor target = dotColor(_dotState);
    if (!_fade.isRunning()) {
        return target;
    }
    return crossFade(_from, target, motion().state.curve(_fade.value()));
}

void ConnectionDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dot;
    dot.addEllipse(QRectF(0, 0, kDiameter, kDiameter));
    painter.fillPath(dot, displayedColor());
}

} // namespace tovik
