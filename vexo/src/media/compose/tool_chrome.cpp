#include "vexo/src/media/compose/tool_chrome.h"

#include "vexo/src/anim/named_curves.h"
#include "vexo/src/navi/screen_slot.h"

#include <QPainter>

#include <algorithm>

namespace vexo {
namespace {

// How far below its place the chrome starts, and how small.
constexpr double kToolChromeDrop = 30;
constexpr double kToolChromeSmallest = 0.1;

} // namespace

void ToolTransition::follow(const ScreenSlot& slot) {
    setValue(std::clamp(slot.curved(Curves::linear), 0.0, 1.0));
}

AnimatedToolChrome::Pose AnimatedToolChrome::poseAt(double routeValue) {
    const double v = Curves::easeInOut(std::clamp(routeValue, 0.0, 1.0));
    return {v, (1 - v) * kToolChromeDrop, (1 - kToolChromeSmallest) * v + kToolChromeSmallest};
}

AnimatedToolChrome::AnimatedToolChrome(ToolTransition& transition, QWidget* parent)
    : QWidget(parent), _transition(&transition) {
    setObjectName(QStringLiteral("ToolChrome"));
    setAttribute(Qt::WA_NoSystemBackground);
    _listener = transition.addListener([this] { follow(); });
}

AnimatedToolChrome::~AnimatedToolChrome() {
    if (_transition && _listener) {
        _transition->removeListener(*_listener);
    }
}

void AnimatedToolChrome::setChild(QWidget* child) {
    _child = child;
    _child->setParent(this);
    _child->show();
    follow();
}

QSize AnimatedToolChrome::sizeHint() const {
    return _child ? _child->sizeHint() : QSize();
}

void AnimatedToolChrome::resizeEvent(QResizeEvent*) {
    _picture = QImage();
    follow();
}

// At rest the controls are themselves (they take clicks); while the route moves they wait out
// of sight and a picture of them is painted in their pose, taking nothing.
void AnimatedToolChrome::follow() {
    if (!_child) {
        return;
    }
    const bool resting = pose().opacity >= 1;
    setAttribute(Qt::WA_TransparentForMouseEvents, !resting);
    if (resting) {
        _picture = QImage();
        _child->setGeometry(rect());
    } else {
        if ((_picture.isNull() || _child->size() != size()) && !_grabbing) {
            // Rendering sends the resizes still pending, which come back here.
            _grabbing = true;
            _child->setGeometry(rect());
            // Without the window's background: the controls lie on the black page.
            const double ratio = devicePixelRatioF();
            QImage picture((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            _child->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
            _picture = std::move(picture);
            _grabbing = false;
        }
        _child->setGeometry(rect().translated(0, -10 * std::max(1, height()) - 10000));
    }
    update();
}

void AnimatedToolChrome::paintEvent(QPaintEvent*) {
    const Pose now = pose();
    if (now.opacity >= 1 || _picture.isNull() || now.opacity <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(now.opacity);
    const QPointF bottomCentre(width() / 2.0, height());
    painter.translate(0, now.drop);
    painter.translate(bottomCentre);
    painter.scale(now.scale, now.scale);
    painter.translate(-bottomCentre);
    painter.drawImage(QRectF(rect()), _picture);
}

} // namespace vexo
