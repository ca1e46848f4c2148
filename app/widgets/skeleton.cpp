#include "app/widgets/skeleton.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QEvent>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>

#include <cmath>

namespace tovik {

double skeletonSweepValue(std::chrono::microseconds elapsed, std::chrono::microseconds period) {
    if (period.count() <= 0 || elapsed.count() <= 0) {
        return 0;
    }
    return static_cast<double>(elapsed.count() % period.count()) /
           static_cast<double>(period.count());
}

double skeletonBandOffset(double width, double sweep) {
    return width * (2 * sweep - 1);
}

// Draws the skeleton's child: nothing before it is shown; then its own pixels, over which the
// highlight band is painted only where the child has pixels (source-atop).
class SweepEffect final : public QGraphicsEffect {
public:
    explicit SweepEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void setShown(bool shown) {
        if (shown != _shown) {
            _shown = shown;
            update();
        }
    }
    // None while the sweep is stopped.
    void setSweep(std::optional<double> sweep) {
        if (sweep != _sweep) {
            _sweep = sweep;
            update();
        }
    }

protected:
    void draw(QPainter* painter) override {
        if (!_shown) {
            return;
        }
        if (!_sweep) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        if (pixmap.isNull()) {
            return;
        }
        const double ratio = pixmap.devicePixelRatio();
        const double width = pixmap.width() / ratio;
        const QColor surface = designColors().palette().surface;
        const double start = skeletonBandOffset(width, *_sweep);
        QLinearGradient band(start, 0, start + width, 0);
        band.setColorAt(0, withAlpha(surface, 0));
        band.setColorAt(0.5, surface);
        band.setColorAt(1, withAlpha(surface, 0));
        {
            QPainter masked(&pixmap);
            masked.setCompositionMode(QPainter::CompositionMode_SourceAtop);
            masked.fillRect(QRectF(0, 0, width, pixmap.height() / ratio), band);
        }
        painter->drawPixmap(offset, pixmap);
    }

private:
    bool _shown = false;
    std::optional<double> _sweep;
};

Skeleton::Skeleton(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (child) {
        child->setParent(this);
        _effect = new SweepEffect(child);
        child->setGraphicsEffect(_effect);
        child->show();
    }
    _delay = vexo::timers().oneShot(kSkeletonDelay, [this] {
        _delay.reset();
        _shown = true;
        if (_effect) {
            _effect->setShown(true);
        }
        run();
    });
}

Skeleton::~Skeleton() = default;

void Skeleton::refresh() {
    run();
}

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
            if (_effect) {
                _effect->setSweep(0.0);
            }
        }
        return;
    }
    _sweeping.reset();
    _sweep = 0;
    if (_effect) {
        _effect->setSweep(std::nullopt);
    }
}

void Skeleton::tick(std::chrono::microseconds frameTime) {
    _sweep = skeletonSweepValue(frameTime - _sweepStart, _period);
    if (_effect) {
        _effect->setSweep(_sweep);
    }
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
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QWidget::event(event);
}

// ---- SkeletonBlock ----

SkeletonBlock::SkeletonBlock(double width, double height, OutlineShape shape, QWidget* parent)
    : QWidget(parent), _size(width, height), _shape(shape) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

QSize SkeletonBlock::sizeHint() const {
    return {static_cast<int>(std::ceil(_size.width())),
            static_cast<int>(std::ceil(_size.height()))};
}

void SkeletonBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outerPath(_shape, QRectF(QPointF(0, 0), _size)),
                     designColors().palette().fill);
}

} // namespace tovik
