#include "app/widgets/back_chevron.h"

#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/l10n/app_localizations.h"
#include "app/widgets/buttons.h"
#include "app/widgets/shadow_painter.h"
#include "app/widgets/unread_badge.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tovik {
namespace {

constexpr double kCircle = 42;
// The control was drawn on a 44 grid; its offsets scale to the 42 circle.
constexpr double kGrid = 42.0 / 44.0;
constexpr double kGlyphSize = 22;

double lerp(double a, double b, double t) {
    return a + (b - a) * t;
}

double figureShift(const std::optional<QString>& label, double width) {
    if (!label) {
        return 0;
    }
    return std::clamp(width + 34.6 * kGrid - kCircle, 0.0, 14.7 * kGrid);
}

} // namespace

std::optional<QString> backChevronLabel(int count) {
    if (count <= 0) {
        return std::nullopt;
    }
    return UnreadBadge::label(count);
}

BackChevronFrame backChevronFrame(const BackChevronChange& change) {
    const double e = curves::easeOutCubic(change.t);
    const double x0 = (change.side - kCircle) / 2;
    BackChevronFrame frame;
    frame.presence = lerp(change.previous ? 1 : 0, change.current ? 1 : 0, e);
    const double previousShift = figureShift(change.previous, change.previousWidth);
    const double currentShift = figureShift(change.current, change.currentWidth);
    frame.chevronShift = lerp(previousShift, currentShift, e);
    frame.chevronLeft = change.side / 2 - frame.chevronShift - change.glyphSize / 2;
    const double travel = 2 * change.fontSize * (change.rising ? 1 : -1);
    if (change.previous && e < 1) {
        frame.previous = BackChevronFigure{*change.previous, x0 + 30 * kGrid - frame.chevronShift,
                                           -e * travel, 1, 1 - e};
    }
    if (change.current) {
        const double swell =
            change.rising && change.t < 1 ? 1 + 0.25 * std::sin(std::numbers::pi * change.t) : 1;
        frame.current = BackChevronFigure{*change.current, x0 + 30 * kGrid - currentShift,
                                          (1 - e) * travel, swell, e};
    }
    return frame;
}

BackChevronControl::BackChevronControl(std::function<void()> onBack, int count, QWidget* parent)
    : Pressable(parent), _count(count), _change(kChangeDuration, 1.0) {
    const double side = CircleIconButton::tapTargetSide();
    setShape(InsetCircleBorder{(side - kCircle) / 2});
    setTooltip(Phrase(&AppLocalizations::back));
    setFixedSize(static_cast<int>(side), static_cast<int>(side));
    setOnBack(std::move(onBack));
    subscribe(_change, [this] {
        applyPresence();
        update();
    });
    applyPresence();
}

void BackChevronControl::setOnBack(std::function<void()> onBack) {
    setOnTap(std::move(onBack));
}

void BackChevronControl::setCount(int count) {
    const int old = std::exchange(_count, count);
    const auto oldLabel = backChevronLabel(old);
    if (oldLabel == backChevronLabel(count)) {
        return;
    }
    _previousLabel = oldLabel;
    _rising = old < count;
    if (motion().reducedMotion()) {
        _change.setValue(1);
        applyPresence();
        update();
        return;
    }
    _change.setValue(0);
    _change.forward();
}

QFont BackChevronControl::labelFont() const {
    return designText().badgeText.font();
}

BackChevronFrame BackChevronControl::frame() const {
    const QFontMetricsF metrics(labelFont());
    BackChevronChange change;
    change.previous = _previousLabel;
    change.current = backChevronLabel(_count);
    change.t = _change.value();
    change.rising = _rising;
    change.previousWidth = _previousLabel ? metrics.horizontalAdvance(*_previousLabel) : 0;
    change.currentWidth = change.current ? metrics.horizontalAdvance(*change.current) : 0;
    change.fontSize = designText().badgeText.size;
    change.side = width();
    change.glyphSize = kGlyphSize;
    return backChevronFrame(change);
}

void BackChevronControl::applyPresence() {
    // A full figure makes the flat muted button; anything less keeps the surface fill over a
    // body that blends towards the muted colour.
    setFill(frame().presence >= 1 ? fills::muted : fills::surface);
}

QSizeF BackChevronControl::visualSizeHint() const {
    const double side = CircleIconButton::tapTargetSide();
    return {side, side};
}

void BackChevronControl::paintBehind(QPainter& painter, const QRectF& visual) {
    const double p = frame().presence;
    if (p >= 1) {
        return;
    }
    const Palette& palette = designColors().palette();
    paintShadows(painter, shape(), visual, shadows::faded(shadows::bubble(), 1 - p));
    painter.fillPath(outerPath(shape(), visual), lerpColor(palette.surface, palette.fill, p));
}

void BackChevronControl::paintContent(QPainter& painter, const QRectF& visual) {
    const BackChevronFrame f = frame();
    const Palette& palette = designColors().palette();
    const double cy = visual.center().y();
    icons().paint(
        painter, DesignIcons::back,
        QRectF(visual.left() + f.chevronLeft, cy - kGlyphSize / 2, kGlyphSize, kGlyphSize),
        palette.textPrimary);

    painter.save();
    QPainterPath circle;
    circle.addEllipse(visual.center(), kCircle / 2, kCircle / 2);
    painter.setClipPath(circle, Qt::IntersectClip);
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const double fontSize = designText().badgeText.size;
    painter.setFont(font);
    auto paintFigure = [&](const BackChevronFigure& figure) {
        const double width = metrics.horizontalAdvance(figure.text);
        const double x = visual.left() + figure.left;
        const double y = cy + figure.dy;
        painter.save();
        painter.translate(x + width / 2, y);
        painter.scale(figure.scale, figure.scale);
        painter.translate(-(x + width / 2), -y);
        painter.setPen(withAlpha(palette.onBrandSoft, palette.onBrandSoft.alphaF() *
                                                          std::clamp(figure.opacity, 0.0, 1.0)));
        painter.drawText(QPointF(x, y + 0.36 * fontSize), figure.text);
        painter.restore();
    };
    if (f.previous) {
        paintFigure(*f.previous);
    }
    if (f.current) {
        paintFigure(*f.current);
    }
    painter.restore();
}

} // namespace tovik
