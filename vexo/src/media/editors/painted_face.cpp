/*
 * Leaves all drawing to a stored function, called on each repaint with an antialiased painter and
 * the widget's rectangle; the function must not be empty.
 */
#include "vexo/src/media/editors/painted_face.h"

#include <QPainter>

namespace vexo {

PaintedFace::PaintedFace(QSize size, std::function<void(QPainter&, QRectF)> paint, QWidget* parent)
    : QWidget(parent), _paint(std::move(paint)) {
    setFixedSize(size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PaintedFace::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    _paint(painter, QRectF(rect()));
}

} // namespace vexo
