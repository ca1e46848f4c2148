/*
 * Draws a removable choice as a stadium with a label and a close glyph, and arranges several of
 * them in wrapped lines. Layout works on tap areas, which can be taller than the stadiums, so the
 * areas of neighbouring lines can overlap. For that reason the wrap takes the mouse events itself,
 * picks one pill on press and forwards the rest of the gesture to it. Resizing sets the pills'
 * geometry, and hit testing reads it back.
 */
#include "app/widgets/pills.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

constexpr double kPillSidePadding = 12;
constexpr double kVerticalPadding = 4;
constexpr double kGlyphGap = 4;
constexpr double kPillGlyph = 16;

} // namespace

SelectablePill::SelectablePill(QString label, bool selected, std::function<void()> onTap,
                               QWidget* parent)
    : Pressable(parent), _label(std::move(label), designText().pill), _selected(selected) {
    _label.setMaxLines(1);
    setAccessibleName(_label.text()); // painted: a screen reader gets it as the name
    setFill(selected ? fills::primarySoft : fills::muted);
    setShape(StadiumBorder{});
    setMinTapSide(layout::kMinTapTargetSide);
    setOnTap(std::move(onTap));
}

double SelectablePill::pillHeight() {
    return layout::pillHeight(1.0);
}

// Half of what the tap side has over the stadium: a side of 48 over a stadium of 28 would give 10.
// It stops at 0 when the stadium is the taller one.
double SelectablePill::reach() {
    return std::max(0.0, (layout::kMinTapTargetSide - pillHeight()) / 2);
}

// Everything but the label adds 12 + 4 + 16 + 12 = 44, so a label 60 wide asks for 104.
// paintContent subtracts the same sum, so the two must change together.
QSizeF SelectablePill::visualSizeHint() const {
    return {kPillSidePadding + _label.maxIntrinsicWidth() + kGlyphGap + kPillGlyph +
                kPillSidePadding,
            pillHeight()};
}

QColor SelectablePill::foreground() const {
    const Palette& p = designColors().palette();
    return _selected ? p.onBrandSoft : p.textStrong;
}

void SelectablePill::paintContent(QPainter& painter, const QRectF& visual) {
    // A visual narrower than the fixed 44 gives the label no width instead of a negative one.
    const double labelWidth =
        std::max(0.0, visual.width() - 2 * kPillSidePadding - kGlyphGap - kPillGlyph);
    const double top = visual.top() + kVerticalPadding;
    _label.paint(painter,
                 QRectF(visual.left() + kPillSidePadding, top, labelWidth,
                        visual.height() - 2 * kVerticalPadding),
                 foreground());
    icons().paint(painter, DesignIcons::close,
                  QRectF(visual.right() - kPillSidePadding - kPillGlyph,
                         visual.center().y() - kPillGlyph / 2, kPillGlyph, kPillGlyph),
                  foreground());
}

// ---- SelectablePillWrap ----

std::vector<QRectF> SelectablePillWrap::layoutPills(const std::vector<QSizeF>& sizes, double width,
                                                    double reach) {
    // The sizes already hold the reach above and below, so it is taken off twice. With a reach of
    // 10 the spacing is 8 - 20 = -12: boxes 48 high start at 0 and 36, their stadiums cover 10 to
    // 38 and 46 to 74, and 8 stays between them.
    const double lineSpacing = kGap - 2 * reach;
    std::vector<QRectF> boxes;
    double x = 0;
    double y = 0;
    double lineHeight = 0;
    for (const QSizeF& size : sizes) {
        // x already includes the gap after the previous pill. In a width of 200, a second pill of
        // 104 would end at 112 + 104 = 216 and wraps. The test on x keeps a pill that is too wide
        // from leaving an empty line before it; its box is cut to the width below.
        if (x > 0 && x + size.width() > width) {
            y += lineHeight + lineSpacing;
            x = 0;
            lineHeight = 0;
        }
        const double boxWidth = std::min(size.width(), std::max(width, 0.0));
        boxes.emplace_back(x, y, boxWidth, size.height());
        x += boxWidth + kGap;
        lineHeight = std::max(lineHeight, size.height());
    }
    return boxes;
}

int SelectablePillWrap::hitTest(const std::vector<QRectF>& boxes, QPointF at) {
    int best = -1;
    double bestDistance = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const QRectF& box = boxes[i];
        if (at.x() < box.left() || at.x() >= box.right() || at.y() < box.top() ||
            at.y() >= box.bottom()) {
            continue;
        }
        // For boxes from 0 to 48 and 36 to 84 the centres are 24 and 60. A point at y = 40 is 16
        // and 20 away and goes to the first, one at y = 44 goes to the second.
        const double distance = std::abs(box.center().y() - at.y());
        if (best < 0 || distance < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = distance;
        }
    }
    return best;
}

SelectablePillWrap::SelectablePillWrap(std::vector<SelectablePill*> pills, QWidget* parent)
    : QWidget(parent) {
    for (SelectablePill* pill : pills) {
        pill->setParent(this);
        // The wrap decides which pill a pointer belongs to where tap areas overlap.
        pill->setAttribute(Qt::WA_TransparentForMouseEvents);
        _pills.emplace_back(pill);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

std::vector<QSizeF> SelectablePillWrap::sizes() const {
    std::vector<QSizeF> sizes;
    for (const auto& pill : _pills) {
        // A pill deleted elsewhere keeps its entry, so that an index here still matches the one in
        // _pills.
        sizes.emplace_back(pill ? QSizeF(pill->sizeHint()) : QSizeF());
    }
    return sizes;
}

std::vector<QRectF> SelectablePillWrap::boxesFor(double width) const {
    return layoutPills(sizes(), width, SelectablePill::reach());
}

// Tests the geometry the pills really have, not a fresh layout. A deleted pill stands as an empty
// box, which contains no point, so a found index refers to a living pill.
int SelectablePillWrap::pillAt(QPointF at) const {
    std::vector<QRectF> boxes;
    for (const auto& pill : _pills) {
        boxes.emplace_back(pill ? QRectF(pill->geometry()) : QRectF());
    }
    return hitTest(boxes, at);
}

// Shares boxesFor with resizeEvent, so the height asked for fits the lines that will be laid out.
// Without pills it is 0.
int SelectablePillWrap::heightForWidth(int width) const {
    double bottom = 0;
    for (const QRectF& box : boxesFor(width)) {
        bottom = std::max(bottom, box.bottom());
    }
    return static_cast<int>(std::ceil(bottom));
}

// Asks for room for one single line: two pills of 104 give 104 + 8 + 104 = 216.
QSize SelectablePillWrap::sizeHint() const {
    double width = 0;
    for (const QSizeF& size : sizes()) {
        width += size.width() + (width > 0 ? kGap : 0);
    }
    return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(width))};
}

QSize SelectablePillWrap::minimumSizeHint() const {
    return {0, heightForWidth(width())};
}

void SelectablePillWrap::resizeEvent(QResizeEvent*) {
    const auto boxes = boxesFor(width());
    for (std::size_t i = 0; i < _pills.size(); ++i) {
        if (_pills[i]) {
            _pills[i]->setGeometry(boxes[i].toAlignedRect());
        }
    }
}

// Only the local position is translated; scene and global positions stay true for both widgets.
// The event type is kept too, so a double click, which QWidget hands to mousePressEvent by
// default, reaches the pill as a double click.
void SelectablePillWrap::forward(QMouseEvent* event, SelectablePill* pill) {
    const QPointF local = pill->mapFrom(this, event->position());
    QMouseEvent mapped(event->type(), local, event->scenePosition(), event->globalPosition(),
                       event->button(), event->buttons(), event->modifiers());
    QApplication::sendEvent(pill, &mapped);
}

void SelectablePillWrap::mousePressEvent(QMouseEvent* event) {
    const int index = pillAt(event->position());
    // The choice holds until the release, so dragging into an overlapping tap area does not switch
    // pills. A press beside the pills stores null, and the moves after it go nowhere.
    _pressed = index >= 0 ? _pills[static_cast<std::size_t>(index)] : nullptr;
    if (_pressed) {
        forward(event, _pressed);
    }
}

void SelectablePillWrap::mouseMoveEvent(QMouseEvent* event) {
    if (_pressed) {
        // Sent even when the pointer has left the pill, since that is how the pill learns to
        // cancel its press.
        forward(event, _pressed);
    }
}

void SelectablePillWrap::mouseReleaseEvent(QMouseEvent* event) {
    if (auto* pressed = _pressed.data()) {
        // Cleared before forwarding: the release can run the tap, which may delete the pill or
        // this wrap, so no member is touched afterwards.
        _pressed = nullptr;
        forward(event, pressed);
    }
}

} // namespace tovik
