/*
 * Shows a round arrow button over a list while the list is away from its newest end.
 * ScrollToMaxFab lays out the circle and the unread badge; ScrollToMax wraps it and decides when
 * it is seen. Anchor notices reach anchorChanged, which sets or animates _opacity, and notices
 * from _opacity reach applyOpacity, which turns the value into drawing, visibility and pointer
 * handling. The target and the unread emitter are held by reference, so both must outlive the
 * widget.
 */
#include "app/widgets/scroll_to_max.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/unread_badge.h"
#include "vexo/src/ui/lifetime.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

constexpr double kFabGlyph = 16;

// The circle: a round pressable on a raised disc with the arrow.
class FabCircle final : public Pressable {
public:
    explicit FabCircle(QWidget* parent) : Pressable(parent) {
        setShape(StadiumBorder{});
        setTooltip(Phrase(&AppLocalizations::scrollToBottom));
    }

protected:
    QSizeF visualSizeHint() const override {
        return {ScrollToMaxFab::kDiameter, ScrollToMaxFab::kDiameter};
    }
    void paintBehind(QPainter& painter, const QRectF& visual) override {
        paintShadows(painter, shape(), visual, shadows::floating());
        painter.setPen(Qt::NoPen);
        painter.setBrush(designColors().palette().surface);
        painter.drawEllipse(visual);
    }
    void paintContent(QPainter& painter, const QRectF& visual) override {
        icons().paint(painter, DesignIcons::arrowDown,
                      QRectF(visual.center().x() - kFabGlyph / 2,
                             visual.center().y() - kFabGlyph / 2, kFabGlyph, kFabGlyph),
                      designColors().palette().textPrimary);
    }
};

} // namespace

ScrollToMaxFab::ScrollToMaxFab(QWidget* parent)
    : QWidget(parent)
    , _button(new FabCircle(this))
    , _badge(new UnreadBadge(0, UnreadBadgeTone::normal, this)) {
    _badge->hide();
    // The badge overlaps the circle, so it lets the pointer through and a tap on the number still
    // presses the button.
    _badge->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ScrollToMaxFab::setOnTap(std::function<void()> onTap) {
    _button->setOnTap(std::move(onTap));
}

void ScrollToMaxFab::setUnread(int count) {
    _unread = count;
    _badge->setCount(count);
    _badge->setVisible(count != 0);
    updateGeometry();
    // A new count can change the badge's width while this widget keeps its size, and then no
    // resize event would come. The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
}

QSize ScrollToMaxFab::sizeHint() const {
    const int side = static_cast<int>(kDiameter);
    return {std::max(side, _badge->sizeHint().width()), side + static_cast<int>(kBadgeRaise)};
}

void ScrollToMaxFab::resizeEvent(QResizeEvent*) {
    const int side = static_cast<int>(kDiameter);
    const QRect circle((width() - side) / 2, height() - side, side, side);
    _button->setGeometry(circle);
    const QSize badge = _badge->sizeHint();
    // QRect::center rounds down for an even side. In a widget 50 wide the circle spans x 7 to 42
    // and its centre reads 24, so 1 is added to reach the true middle, 25.
    _badge->setGeometry(circle.center().x() + 1 - badge.width() / 2,
                        circle.top() - static_cast<int>(kBadgeRaise), badge.width(),
                        badge.height());
    _badge->raise();
}

ScrollToMax::ScrollToMax(ScrollToMaxTarget& target, vexo::ValueEmitter<int>& unread,
                         QWidget* parent)
    : QWidget(parent)
    , _target(target)
    , _unread(unread)
    , _fab(new ScrollToMaxFab(this))
    , _opacity(motion().state.duration()) {
    _fab->setOnTap([this] { _target.scrollToMax(); });
    auto* effect = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(effect);
    vexo::Dispose& life = vexo::lifetimeOf(*this);
    vexo::disposeBy(vexo::subscribe(_target.anchorChanges(), [this] { anchorChanged(); }), life);
    vexo::disposeBy(vexo::subscribe(_unread, [this] { _fab->setUnread(_unread.value()); }), life);
    vexo::disposeBy(vexo::subscribe(_opacity, [this] { applyOpacity(); }), life);
    // The starting count and opacity are applied by hand, so the first state does not wait for a
    // notice.
    _fab->setUnread(_unread.value());
    _opacity.setValue(_target.anchoredAtMax() ? 0.0 : 1.0);
    applyOpacity();
}

ScrollToMax::~ScrollToMax() {
    // The subscriptions capture this and use _fab and _opacity. They end here, in the destructor
    // body, while those members still exist.
    vexo::lifetimeOf(*this).dispose();
}

QSize ScrollToMax::sizeHint() const {
    return _fab->sizeHint();
}

void ScrollToMax::resizeEvent(QResizeEvent*) {
    _fab->setGeometry(rect());
}

void ScrollToMax::anchorChanged() {
    if (_target.anchoredAtMax()) {
        // The duration and curve are read again for each fade rather than kept from construction.
        _opacity.setDuration(motion().state.duration());
        _opacity.animateTo(0.0, motion().state.duration(),
                           [](double t) { return motion().state.curve(t); });
    } else {
        _opacity.setValue(1.0); // appears at once
    }
}

void ScrollToMax::applyOpacity() {
    const double value = _opacity.value();
    // The cast relies on the constructor, which installs the opacity effect before anything can
    // call this.
    static_cast<QGraphicsOpacityEffect*>(graphicsEffect())->setOpacity(value);
    // While it is gone it lets the pointer through to the list.
    setAttribute(Qt::WA_TransparentForMouseEvents, value <= 0 || _target.anchoredAtMax());
    // At 0.4 on the way out the button is still drawn, though taps already pass through it; at 0
    // it is hidden altogether.
    setVisible(value > 0);
}

} // namespace tovik
