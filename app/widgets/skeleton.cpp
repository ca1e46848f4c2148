/*
 * Holds a placeholder layout back for a short delay, then runs a highlight band across it. Once
 * the delay timer fires, run() starts a frame ticker whose ticks turn the frame time into a sweep
 * value and repaint the child. While painting, a block looks for its nearest Skeleton ancestor and
 * asks bandFor for the gradient in its own coordinates, so separate blocks show parts of one
 * shared band. The presence of the ticker is the switch for the whole effect: without it bandFor
 * returns nothing.
 */
#include "app/widgets/skeleton.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/widgets/avatar.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {

// The remainder makes the sweep repeat: 2250 ms into a period of 1000 ms gives 0.25. The guard
// avoids a division by zero and holds the band at its start for a frame stamped before the sweep
// began.
double skeletonSweepValue(std::chrono::microseconds elapsed, std::chrono::microseconds period) {
    if (period.count() <= 0 || elapsed.count() <= 0) {
        return 0;
    }
    return static_cast<double>(elapsed.count() % period.count()) /
           static_cast<double>(period.count());
}

// For a width of 200 the band starts at -200, 0 and 200 for sweeps of 0, 0.5 and 1. It lies
// outside the child at both ends, so the jump back to 0 is not seen.
double skeletonBandOffset(double width, double sweep) {
    return width * (2 * sweep - 1);
}

Skeleton::Skeleton(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        // An explicit hide is needed, since Qt would otherwise show the child together with this
        // widget.
        child->hide(); // until the delay is over
    }
    _delay = vexo::timers().oneShot(kSkeletonDelay, [this] {
        _delay.reset();
        // Must be set before run(), which starts no sweep until the skeleton is shown.
        _shown = true;
        if (_child) {
            _child->show();
        }
        run();
    });
}

Skeleton::~Skeleton() = default;

void Skeleton::refresh() {
    run();
}

// Brings the ticker in line with the current motion setting and can be called at any time. A
// period of zero stops the sweep; a sweep already running keeps its start time and period, so a
// refresh does not make the band jump.
void Skeleton::run() {
    const auto period =
        std::chrono::duration_cast<std::chrono::microseconds>(motion().shimmer.duration());
    if (_shown && period.count() > 0) {
        if (!_sweeping) {
            _period = period;
            _sweepStart = vexo::clock().monotonic();
            _sweep = 0;
            _sweeping = vexo::frameTicker().everyFrame(
                [this](std::chrono::microseconds frameTime) { tick(frameTime); });
            repaintChild();
        }
        return;
    }
    if (_sweeping) {
        _sweeping.reset();
        _sweep = 0;
        repaintChild();
    }
}

void Skeleton::tick(std::chrono::microseconds frameTime) {
    const double sweep = skeletonSweepValue(frameTime - _sweepStart, _period);
    if (sweep != _sweep) {
        _sweep = sweep;
        repaintChild();
    }
}

void Skeleton::repaintChild() {
    if (_child) {
        _child->update(); // its blocks paint the band where it stands now
    }
}

std::optional<QLinearGradient> Skeleton::bandFor(const QWidget& block) const {
    // mapTo needs the child to be the block itself or one of its ancestors, so other widgets are
    // turned away first.
    if (!_sweeping || !_child || !(&block == _child || _child->isAncestorOf(&block))) {
        return std::nullopt;
    }
    const double width = _child->width();
    // Subtracting the block's position moves the band from child to block coordinates: at sweep
    // 0.5 in a child 300 wide, a block at x = 40 gets a band from -40 to 260.
    const double start =
        skeletonBandOffset(width, _sweep) - block.mapTo(_child.data(), QPoint(0, 0)).x();
    const QColor surface = designColors().palette().surface;
    QLinearGradient band(start, 0, start + width, 0);
    band.setColorAt(0, withAlpha(surface, 0));
    band.setColorAt(0.5, surface);
    band.setColorAt(1, withAlpha(surface, 0));
    return band;
}

QSize Skeleton::sizeHint() const {
    return _child ? _child->sizeHint() : QSize();
}

QSize Skeleton::minimumSizeHint() const {
    return _child ? _child->minimumSizeHint() : QSize();
}

void Skeleton::resizeEvent(QResizeEvent*) {
    if (_child) {
        _child->setGeometry(rect());
    }
}

bool Skeleton::event(QEvent* event) {
    // The child is placed by hand rather than by a layout, so a change of its size hint has to be
    // passed on to the layout around this widget.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QWidget::event(event);
}

// ---- SkeletonBlock ----

SkeletonBlock::SkeletonBlock(double width, double height, OutlineShape shape, QWidget* parent)
    : QWidget(parent), _size(width, height), _shape(shape) {
    setAttribute(Qt::WA_NoSystemBackground);
    // Rounded up so that a fractional size is not clipped; painting still uses the exact size.
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

// The stored path takes precedence over the block's outline shape in paintEvent. The block has no
// parent yet; the caller has to give it one.
SkeletonBlock* SkeletonBlock::avatar(double side, Tone tone) {
    auto* block = new SkeletonBlock(side, side);
    block->_path = TovikAvatar::shape(side);
    block->_tone = tone;
    return block;
}

void SkeletonBlock::setTone(Tone tone) {
    _tone = tone;
    update();
}

QSize SkeletonBlock::sizeHint() const {
    return {static_cast<int>(std::ceil(_size.width())),
            static_cast<int>(std::ceil(_size.height()))};
}

void SkeletonBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = _path ? *_path : outerPath(_shape, QRectF(QPointF(0, 0), _size));
    const Palette& colors = designColors().palette();
    painter.fillPath(shape, _tone == Tone::fill ? colors.fill : colors.divider);
    for (QWidget* above = parentWidget(); above; above = above->parentWidget()) {
        if (auto* skeleton = qobject_cast<Skeleton*>(above)) {
            if (const auto band = skeleton->bandFor(*this)) {
                painter.fillPath(shape, *band);
            }
            // The nearest skeleton decides, even when it has no band to give.
            break;
        }
    }
}

QWidget* skeletonLine(const TextStyle& style, double width, Qt::Alignment alignment,
                      SkeletonBlock::Tone tone) {
    auto* line = new QWidget;
    line->setFixedHeight(static_cast<int>(std::ceil(style.lineHeight())));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* block = new SkeletonBlock(width, style.size, StadiumBorder{});
    block->setTone(tone);
    // The layout makes the line the block's parent. Centring splits the spare height: a font size
    // of 14 in a line of 20 leaves 3 above and below.
    row->addWidget(block, 0, alignment | Qt::AlignVCenter);
    return line;
}

} // namespace tovik
