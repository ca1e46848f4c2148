/*
 * Paints a round tick mark that fades between its unticked and ticked looks. A change of state
 * starts the fade, whose steps request repaints, and each paint derives border, fill and glyph
 * from one blended amount.
 */
#include "app/widgets/check_circle.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/kit_accessibility.h"

#include <QPainter>

namespace tovik {

CheckCircle::CheckCircle(bool ticked, bool instant, QWidget* parent)
    : QWidget(parent), _ticked(ticked), _instant(instant), _fade([this] { update(); }) {
    setFixedSize(static_cast<int>(kSide), static_cast<int>(kSide));
    setAttribute(Qt::WA_TranslucentBackground);
}

void CheckCircle::setTicked(bool ticked) {
    if (ticked == _ticked) {
        return;
    }
    _ticked = ticked;
    _fade.start(_instant ? std::chrono::microseconds{0} : motion().state.duration());
    update();
    announceToggled(*this);
}

// The fade runs forward in both directions, so unticking mirrors it: a curve value of 0.25 shows
// 0.25 when ticking and 0.75 when unticking.
double CheckCircle::shownTick() const {
    const double t = motion().state.curve(_fade.value());
    return _ticked ? t : 1 - t;
}

void CheckCircle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& p = designColors().palette();
    const double tick = shownTick();
    constexpr double kBorder = 1.5;
    // The pen is centred on the outline, so an inset of half its width, 0.75, keeps the border
    // inside the widget.
    const QRectF circle(kBorder / 2, kBorder / 2, kSide - kBorder, kSide - kBorder);
    painter.setPen(QPen(crossFade(p.border, p.brand, tick), kBorder));
    painter.setBrush(withAlpha(p.brand, p.brand.alphaF() * tick));
    painter.drawEllipse(circle);
    if (tick > 0) {
        painter.setOpacity(tick);
        icons().paint(painter, DesignIcons::selected, QRectF(4, 4, 16, 16), p.onBrand);
    }
}

} // namespace tovik
