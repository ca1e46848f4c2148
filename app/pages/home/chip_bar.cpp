/*
 * Lays out, paints and scrolls a row of chips drawn directly on one widget, with no child widgets.
 * chipRect() is the shared source of geometry: painting, hit testing and bringing the chosen chip
 * into view all go through it, and it already has the scroll offset taken off. The offset changes
 * only in scrollTo(), which keeps it within the content. A click merely reports the chip's number;
 * the chosen chip changes when the owner answers with setChips().
 */
#include "app/pages/home/chip_bar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kChipCorner = 8;
constexpr double kChipSidePadding = 12;
constexpr double kChipDotSide = 8;

} // namespace

ChipBar::ChipBar(std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _onSelect(std::move(onSelect)) {
    setCursor(Qt::PointingHandCursor);
}

ChipBar::~ChipBar() = default;

// The tap target is taller than the chip by grow, half above and half below, and the padding gives
// that much back. With a chip 32 high and a minimum target of 44, grow is 12 and the padding 8 - 6
// = 2.
double ChipBar::verticalPadding() {
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    return 8 - grow / 2;
}

void ChipBar::setChips(QStringList labels, int index, std::set<int> dotted) {
    // Compared before the members are overwritten. A change of dots alone does not scroll, so the
    // user's own scroll position survives a chat becoming read or unread.
    const bool reveal = labels != _labels || index != _index;
    _labels = std::move(labels);
    _index = index;
    _dotted = std::move(dotted);
    if (reveal) {
        revealSelected();
    }
    update();
}

// The width depends on the chip being chosen, as the two fonts can measure differently, so
// choosing another chip can shift those after it. The chip number must be a valid index into
// _labels.
double ChipBar::chipWidth(int chip) const {
    const QString& label = _labels[chip];
    const bool selected = chip == _index;
    const QFont font = (selected ? designText().chipSelected : designText().chip).font();
    double w = 2 * kChipSidePadding + QFontMetricsF(font).horizontalAdvance(label);
    // Room for the dot and a gap of 4 between it and the label: 12 more pixels.
    if (_dotted.contains(chip)) {
        w += 4 + kChipDotSide;
    }
    return std::ceil(w);
}

double ChipBar::contentWidth() const {
    double w = 2 * kSidePadding;
    for (int chip = 0; chip < _labels.size(); ++chip) {
        w += chipWidth(chip) + (chip > 0 ? kChipGap : 0);
    }
    return w;
}

// Adds up the widths of the chips before this one, so the cost grows with the chip's position. The
// top always comes out at 8, because the half of grow taken off in verticalPadding() is added back
// here.
QRectF ChipBar::chipRect(int chip) const {
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    const double top = verticalPadding() + grow / 2;
    double x = kSidePadding - _offset;
    for (int i = 0; i < chip; ++i) {
        x += chipWidth(i) + kChipGap;
    }
    return {x, top, chipWidth(chip), layout::chipHeight(1.0)};
}

// Here too grow cancels out, leaving the chip height plus 16.
QSize ChipBar::sizeHint() const {
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    return {360,
            static_cast<int>(std::ceil(2 * verticalPadding() + grow + layout::chipHeight(1.0)))};
}

void ChipBar::scrollTo(double offset) {
    // Content of 500 in a widget 360 wide can scroll by at most 140; content that fits cannot
    // scroll at all.
    const double most = std::max(0.0, contentWidth() - width());
    _offset = std::clamp(offset, 0.0, most);
    update();
}

void ChipBar::revealSelected() {
    // Before the widget has a width there is nothing to scroll within; resizeEvent() calls this
    // again later.
    if (_index < 0 || _index >= _labels.size() || width() <= 0) {
        return;
    }
    const QRectF chip = chipRect(_index);
    // Adding _offset undoes the scrolling in chipRect(), giving positions within the content. The
    // side padding is included, so revealing the first chip gives 0 and scrolls fully back to the
    // start.
    const double left = chip.left() - kSidePadding + _offset;
    const double right = chip.right() + kSidePadding + _offset;
    if (left < _offset) {
        scrollTo(left);
    } else if (right > _offset + width()) {
        scrollTo(right - width());
    }
}

void ChipBar::resizeEvent(QResizeEvent*) {
    // Clamps the old offset to the new width first, as a wider bar could otherwise keep an empty
    // stretch at its right end.
    scrollTo(_offset);
    revealSelected();
}

void ChipBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& colors = designColors().palette();
    for (int chip = 0; chip < _labels.size(); ++chip) {
        const QRectF box = chipRect(chip);
        if (box.right() < 0 || box.left() > width()) {
            continue;
        }
        const bool selected = chip == _index;
        QPainterPath path;
        path.addRoundedRect(box, kChipCorner, kChipCorner);
        painter.fillPath(path, selected ? colors.brandSoft : colors.fill);
        const TextStyle& style = selected ? designText().chipSelected : designText().chip;
        painter.setFont(style.font());
        painter.setPen(selected ? colors.brand : colors.textSecondary);
        // For a dotted chip this box also spans the dot, but the text is left-aligned and
        // chipWidth() reserved the extra room, so the two do not overlap.
        const QRectF text(box.left() + kChipSidePadding, box.top(),
                          box.width() - 2 * kChipSidePadding, box.height());
        painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, _labels[chip]);
        if (_dotted.contains(chip)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.brand);
            painter.drawEllipse(QRectF(box.right() - kChipSidePadding - kChipDotSide,
                                       box.center().y() - kChipDotSide / 2, kChipDotSide,
                                       kChipDotSide));
        }
    }
    painter.setPen(QPen(colors.divider, 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void ChipBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const double grow = std::max(0.0, layout::kMinTapTargetSide - layout::chipHeight(1.0));
    for (int chip = 0; chip < _labels.size(); ++chip) {
        // The tap target reaches above and below the drawn chip.
        if (chipRect(chip)
                .adjusted(-kChipGap / 2, -grow / 2, kChipGap / 2, grow / 2)
                .contains(event->position())) {
            if (_onSelect) {
                _onSelect(chip);
            }
            return;
        }
    }
}

void ChipBar::wheelEvent(QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    // A sideways delta wins over a vertical one, so a plain mouse wheel scrolls the bar too. A
    // usual notch of 120 moves it by 60 pixels.
    scrollTo(_offset - (delta.x() != 0 ? delta.x() : delta.y()) / 2.0);
    event->accept();
}

} // namespace tovik
