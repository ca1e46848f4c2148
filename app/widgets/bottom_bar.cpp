#include "app/widgets/bottom_bar.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_shadows.h"
#include "app/core/design/design_text.h"
#include "app/widgets/buttons.h"
#include "app/widgets/shadow_painter.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kHairline = 0.33;
// Room above the bar for the shadow it casts upwards.
constexpr int kShadowReach = 24;

QPainterPath topRoundedPath(const QRectF& rect) {
    const double r = std::min({radius::sheet, rect.width() / 2, rect.height()});
    QPainterPath path;
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

} // namespace

// The bar's upward shadow falls on the page above it, so it lives in a sibling stacked under
// the bar that reaches above the bar's top.
class BottomBar::ShadowLayer final : public QWidget {
public:
    explicit ShadowLayer(BottomBar* bar) : QWidget(bar->parentWidget()), _bar(bar) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_bar || _bar->isFlat()) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bar(QPointF(_bar->pos() - pos()), QSizeF(_bar->size()));
        // Only above the bar: the bar covers the rest.
        painter.setClipRect(QRectF(0, 0, width(), bar.top() + radius::sheet));
        paintShadows(painter, RoundedRectBorder{radius::sheet}, bar, shadows::panelBottom());
    }

private:
    QPointer<BottomBar> _bar;
};

BottomBar::BottomBar(QWidget* child, std::optional<double> bottomInset, std::optional<bool> flat,
                     QWidget* parent)
    : QWidget(parent), _child(child), _bottomInset(bottomInset), _flat(flat) {
    setAttribute(Qt::WA_NoSystemBackground);
    if (child) {
        child->setParent(this);
        child->show();
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

BottomBar::~BottomBar() {
    delete _shadow.data();
}

void BottomBar::setBottomInset(std::optional<double> inset) {
    if (inset != _bottomInset) {
        _bottomInset = inset;
        updateGeometry();
        place();
    }
}

double BottomBar::bottomInset() const {
    // The desktop window has no bottom view padding.
    return std::max(0.0, _bottomInset.value_or(0.0));
}

void BottomBar::setFlat(std::optional<bool> flat) {
    _flat = flat;
    update();
    if (_shadow) {
        _shadow->update();
    }
}

bool BottomBar::isFlat() const {
    return _flat.value_or(isWideScreenFor(*this));
}

QSize BottomBar::sizeHint() const {
    const QSize child = _child ? _child->sizeHint().expandedTo(_child->minimumSize()) : QSize(0, 0);
    return {child.width(), child.height() + static_cast<int>(std::ceil(bottomInset()))};
}

QSize BottomBar::minimumSizeHint() const {
    const QSize child = _child ? _child->minimumSizeHint() : QSize();
    return {child.width(), sizeHint().height()};
}

void BottomBar::place() {
    if (_child) {
        const int inset = static_cast<int>(std::ceil(bottomInset()));
        _child->setGeometry(0, 0, width(), std::max(0, height() - inset));
    }
    placeShadow();
}

void BottomBar::placeShadow() {
    if (!parentWidget() || !isVisible()) {
        if (_shadow) {
            _shadow->hide();
        }
        return;
    }
    if (!_shadow || _shadow->parentWidget() != parentWidget()) {
        delete _shadow.data();
        _shadow = new ShadowLayer(this);
    }
    _shadow->setGeometry(geometry().adjusted(0, -kShadowReach, 0, 0));
    _shadow->stackUnder(this);
    _shadow->show();
    _shadow->update();
}

void BottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette& p = designColors().palette();
    const QRectF box = rect();
    if (isFlat()) {
        painter.fillRect(box, p.surface);
        painter.fillRect(QRectF(0, 0, width(), kHairline), p.divider);
    } else {
        painter.fillPath(topRoundedPath(box), p.surface);
    }
}

void BottomBar::resizeEvent(QResizeEvent*) {
    place();
}

void BottomBar::moveEvent(QMoveEvent*) {
    placeShadow();
}

void BottomBar::showEvent(QShowEvent*) {
    placeShadow();
}

void BottomBar::hideEvent(QHideEvent*) {
    if (_shadow) {
        _shadow->hide();
    }
}

bool BottomBar::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) {
        placeShadow();
    } else if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
    }
    return QWidget::event(event);
}

// ---- BottomActionBar ----

namespace {

QWidget* actionRow(const std::vector<QWidget*>& actions) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 12, 20, 12);
    layout->setSpacing(0);
    for (QWidget* action : actions) {
        const bool fixed = action->minimumWidth() == action->maximumWidth();
        layout->addWidget(action, fixed ? 0 : 1);
    }
    return row;
}

} // namespace

BottomActionBar::BottomActionBar(const std::vector<QWidget*>& actions, QWidget* parent)
    : BottomBar(actionRow(actions), std::optional<double>(0.0), std::nullopt, parent) {}

QWidget* BottomActionBar::gap(double width) {
    auto* spacer = new QWidget;
    spacer->setFixedSize(static_cast<int>(std::lround(width)), 0);
    return spacer;
}

} // namespace tovik
