#include "app/widgets/tovik_switch.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/progress_ring.h"
#include "app/widgets/shadow_painter.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QPainter>

namespace tovik {
namespace {

constexpr double kSwitchSpinnerSide = 14;
constexpr double kSwitchSpinnerStroke = 2;
constexpr double kThumbInset = 2;
constexpr double kThumbTravel = 20;

} // namespace

TovikSwitch::TovikSwitch(bool value, QWidget* parent)
    : Pressable(parent), _value(value), _from(value ? 1 : 0), _slide([this] { update(); }) {
    setShape(StadiumBorder{});
    setMinTapSide(layout::kMinTapTargetSide);
    applyTap();
}

TovikSwitch::~TovikSwitch() = default;

void TovikSwitch::setValue(bool value) {
    if (value == _value) {
        return;
    }
    _from = position();
    _value = value;
    _slide.start(motion().state.duration());
    update();
    announceToggled(*this);
}

double TovikSwitch::position() const {
    const double target = _value ? 1 : 0;
    return _from + (target - _from) * motion().state.curve(_slide.value());
}

void TovikSwitch::setBusy(bool busy) {
    if (busy == _busy) {
        return;
    }
    _busy = busy;
    // Every change of busy starts the wait anew; a short busy phase shows nothing.
    _spinnerTimer.reset();
    _spinnerFrames.reset();
    _spinnerShown = false;
    if (busy) {
        _spinnerTimer = vexo::timers().oneShot(kSpinnerDelay, [this] {
            _spinnerShown = true;
            _spinnerFrames =
                vexo::frameTicker().everyFrame([this](std::chrono::microseconds) { update(); });
            update();
        });
    }
    applyTap();
    update();
}

void TovikSwitch::setActiveColor(std::optional<QColor> color) {
    _activeColor = color;
    update();
}

void TovikSwitch::setOnChanged(std::function<void(bool)> onChanged) {
    _onChanged = std::move(onChanged);
    applyTap();
}

void TovikSwitch::applyTap() {
    if (!_onChanged) {
        setOnTap({});
        setInputAbsorbed(true);
        return;
    }
    setInputAbsorbed(false);
    setOnTap([this] {
        if (!_busy && _onChanged) {
            _onChanged(!_value);
        }
    });
}

QColor TovikSwitch::activeColor() const {
    return _activeColor.value_or(designColors().palette().brand);
}

PressableSemantics TovikSwitch::semantics() const {
    // On is not selected: a screen reader hears the switch's state as checked.
    return Pressable::semantics();
}

void TovikSwitch::paintContent(QPainter& painter, const QRectF& visual) {
    const Palette& p = designColors().palette();
    const double t = position();
    const QRectF track(visual.center().x() - kTrackWidth / 2,
                       visual.center().y() - kTrackHeight / 2, kTrackWidth, kTrackHeight);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outerPath(StadiumBorder{}, track), crossFade(p.border, activeColor(), t));
    const QRectF thumb(track.left() + kThumbInset + kThumbTravel * t, track.top() + kThumbInset,
                       kThumb, kThumb);
    paintShadows(painter, StadiumBorder{}, thumb, shadows::bubble());
    painter.setPen(Qt::NoPen);
    painter.setBrush(p.onBrand);
    painter.drawEllipse(thumb);
    if (_spinnerShown) {
        // In the free part of the track: right of the thumb while off, left of it while on.
        const double freeLeft = _value ? track.left() : thumb.right();
        const double freeRight = _value ? thumb.left() : track.right();
        const QPointF centre((freeLeft + freeRight) / 2, track.center().y());
        paintProgressRing(
            painter,
            QRectF(centre.x() - kSwitchSpinnerSide / 2, centre.y() - kSwitchSpinnerSide / 2,
                   kSwitchSpinnerSide, kSwitchSpinnerSide),
            _value ? p.onBrand : activeColor(), kSwitchSpinnerStroke, vexo::clock().monotonic());
    }
    painter.restore();
}

} // namespace tovik
