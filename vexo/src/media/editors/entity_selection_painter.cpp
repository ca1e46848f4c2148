/*
 * Draws the selected label's outline and two round handles in view space, and repaints whenever
 * the labels, the crop or either camera reports a change. Each paint reads the current state
 * afresh, so nothing is cached between frames. The layer and cameras are held by reference, and
 * the subscription lasts until the destructor.
 */
#include "vexo/src/media/editors/entity_selection_painter.h"

#include "vexo/src/media/editors/entity_gestures.h"

#include <QPainter>

namespace vexo {

namespace {

constexpr double kChromeWidth = 2.0;

} // namespace

EntitySelectionPainter::EntitySelectionPainter(EntityLayer& layer, CropCamera& camera,
                                               CropImageLayer* crop, ViewerCamera& viewer,
                                               QWidget* parent)
    : QWidget(parent), _layer(layer), _camera(camera), _crop(crop), _viewer(viewer) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    std::vector<Emitter*> sources{&layer, &camera, &viewer};
    if (crop != nullptr) {
        sources.push_back(crop);
    }
    _unsubscribe = Emitter::subscribe(sources, [this] { update(); });
}

EntitySelectionPainter::~EntitySelectionPainter() {
    _unsubscribe();
}

void EntitySelectionPainter::paintEvent(QPaintEvent*) {
    const TextEntity* selected = _layer.selectedEntity();
    if (selected == nullptr || _layer.editingEntity() != nullptr) {
        return;
    }
    // Qt applies the left factor first: turn about the label's centre, move to its position, then
    // go from source pixels to the view.
    const QTransform toView =
        QTransform().rotateRadians(selected->rotation) *
        QTransform::fromTranslate(selected->position.x(), selected->position.y()) *
        sourceToView(_crop, _camera.value(), _viewer.value());
    const QRectF bounds = _layer.boundsOf(*selected);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, kChromeWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(toView.map(QPolygonF(bounds)));
    // Only the centres are mapped, so the circles keep a radius of 22 at any zoom; y = 0 is the
    // label's middle.
    const double r = EntityLayer::kHandleSide / 2;
    painter.drawEllipse(toView.map(QPointF(bounds.left(), 0)), r, r);
    painter.drawEllipse(toView.map(QPointF(bounds.right(), 0)), r, r);
}

} // namespace vexo
