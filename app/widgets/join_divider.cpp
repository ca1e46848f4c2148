/*
 * Draws a caption centred between two rules, with the rule lengths derived from the caption's
 * rectangle. Painting and the public rectangles share the same calculation, so they agree at each
 * size.
 */
#include "app/widgets/join_divider.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kDividerPaddingX = 16;
constexpr double kDividerPaddingY = 4;
constexpr double kCaptionGap = 8;
constexpr double kRuleThickness = 1;

} // namespace

JoinDivider::JoinDivider(const QString& caption, QWidget* parent) : QWidget(parent) {
    _caption.setStyle(designText().footnote);
    _caption.setWrap(false);
    _caption.setText(caption);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(caption);
}

void JoinDivider::setCaption(const QString& caption) {
    _caption.setText(caption);
    setAccessibleName(caption);
    // The size hint depends on the caption's width, so layouts have to ask for it again.
    updateGeometry();
    update();
}

QRectF JoinDivider::captionRect() const {
    const double inner = std::max(0.0, width() - 2 * kDividerPaddingX);
    // A caption wider than the padded width is cut to it, and the rules then shrink to zero.
    const double captionWidth = std::min(_caption.maxIntrinsicWidth(), inner);
    const double lineHeight = _caption.lineHeight();
    return {(width() - captionWidth) / 2, (height() - lineHeight) / 2, captionWidth, lineHeight};
}

std::pair<QRectF, QRectF> JoinDivider::ruleRects() const {
    const QRectF caption = captionRect();
    const double inner = std::max(0.0, width() - 2 * kDividerPaddingX);
    // At width 300 with a caption of 100, the inner width is 268 and each rule gets (268 - 100 -
    // 16) / 2 = 76.
    const double rule = std::max(0.0, (inner - caption.width() - 2 * kCaptionGap) / 2);
    const double y = height() / 2.0 - kRuleThickness / 2;
    return {QRectF(kDividerPaddingX, y, rule, kRuleThickness),
            QRectF(width() - kDividerPaddingX - rule, y, rule, kRuleThickness)};
}

// At the hinted width the rules have no length; they grow only with extra space.
QSize JoinDivider::sizeHint() const {
    return {static_cast<int>(
                std::ceil(_caption.maxIntrinsicWidth() + 2 * kCaptionGap + 2 * kDividerPaddingX)),
            static_cast<int>(
                std::ceil(std::max(_caption.lineHeight(), kRuleThickness) + 2 * kDividerPaddingY))};
}

QSize JoinDivider::minimumSizeHint() const {
    return sizeHint();
}

void JoinDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& p = designColors().palette();
    const auto [left, right] = ruleRects();
    // Filled before antialiasing is on: y can fall on a half pixel, which would blur a rule over
    // two rows.
    painter.fillRect(left, p.divider);
    painter.fillRect(right, p.divider);
    painter.setRenderHint(QPainter::Antialiasing);
    _caption.paint(painter, captionRect(), p.textMuted);
}

} // namespace tovik
