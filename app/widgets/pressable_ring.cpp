// The focus ring of a pressable surface, and the layer in front of its composed content.
#include "app/core/design/design_colors.h"
#include "app/widgets/pressable.h"

#include <QPainter>

namespace tovik {
namespace {

// The ring lies 3 px outside the outline (or inside it, for rows); its stroke is 2 px wide and
// lies within that distance.
constexpr double kRingGap = 3;
constexpr double kRingWidth = 2;
// How far beyond the visual the sibling that paints an outside ring reaches.
constexpr int kRingOverlayMargin = 6;

} // namespace

// Paints an outside focus ring. Widgets cannot paint beyond their own rectangle, so the ring of
// a control lives in a sibling that covers the control with a margin, stacked above it.
class Pressable::RingOverlay final : public QWidget {
public:
    explicit RingOverlay(Pressable* owner) : QWidget(owner->parentWidget()), _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_owner) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF visual = _owner->visualRect().translated(_owner->pos() - pos());
        painter.strokePath(_owner->ringPathIn(visual),
                           QPen(designColors().palette().brand, kRingWidth));
    }

private:
    QPointer<Pressable> _owner;
};

// Paints what lies in front of composed content: the `image` fill and an inside ring.
class Pressable::FrontLayer final : public QWidget {
public:
    explicit FrontLayer(Pressable* owner) : QWidget(owner), _owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _owner->paintFront(painter);
    }

private:
    Pressable* _owner;
};

bool Pressable::ringPaintedInside() const {
    return _ringInside || !parentWidget() || isWindow();
}

QPainterPath Pressable::ringPathIn(const QRectF& visual) const {
    // The path runs along the middle of the stroke, which lies within the ring's distance.
    const double gap = _ringInside ? -kRingGap : kRingGap;
    return ringPath(_shape, visual, gap - kRingWidth / 2);
}

void Pressable::placeRing() {
    const bool outside = isFocusRingShown() && isVisible() && !ringPaintedInside();
    if (!outside) {
        if (_ring) {
            _ring->hide();
        }
        if (_front) {
            _front->update();
        }
        return;
    }
    if (!_ring) {
        _ring = new RingOverlay(this);
    }
    const QRect visual = visualRect().toAlignedRect().translated(pos());
    _ring->setGeometry(visual.adjusted(-kRingOverlayMargin, -kRingOverlayMargin, kRingOverlayMargin,
                                       kRingOverlayMargin));
    _ring->show();
    _ring->raise();
    _ring->update();
}

void Pressable::showFrontLayer() {
    if (!_front) {
        _front = new FrontLayer(this);
    }
    _front->setGeometry(rect());
    _front->show();
    _front->raise();
}

void Pressable::paintFront(QPainter& painter) {
    const QRectF visual = visualRect();
    if (_fill->inFront) {
        const QColor color = displayedFillColor();
        if (color.alpha() > 0) {
            painter.fillPath(outerPath(_shape, visual), color);
        }
    }
    if (isFocusRingShown() && ringPaintedInside()) {
        painter.strokePath(ringPathIn(visual), QPen(designColors().palette().brand, kRingWidth));
    }
}

} // namespace tovik
