// The picture the synthetic camera shows: colour bars, a card that travels across, a mark that
// tells the left edge, and a figure on a chequered band for the effects to find.
#include "native/vexo/camera/synthetic_camera.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <iterator>

namespace orvane::camera {

QImage SyntheticCameraBackend::drawFrame(int index, QSize size) {
    QImage frame(size, QImage::Format_RGB32);
    frame.fill(QColor(40, 44, 52));
    QPainter painter(&frame);
    const int w = size.width();
    const int h = size.height();
    // Colour bars across the top third.
    static const QColor bars[] = {Qt::white,   Qt::yellow, Qt::cyan, Qt::green,
                                  Qt::magenta, Qt::red,    Qt::blue};
    const int barWidth = w / int(std::size(bars));
    for (int i = 0; i < int(std::size(bars)); ++i) {
        painter.fillRect(i * barWidth, 0, barWidth, h / 3, bars[i]);
    }
    // The card goes to and fro across the middle, one lap every four seconds.
    const int cardWidth = w / 5;
    const int travel = w - cardWidth - w / 10;
    const int lap = 2 * kFramesPerSecond * 2;
    const int step = index % lap;
    const int offset = (step < lap / 2 ? step : lap - step) * travel / (lap / 2);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(245, 245, 240));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(w / 20 + offset, h * 0.42, cardWidth, h * 0.3), 16, 16);
    // The mark on the left edge: a red band with an arrow pointing into the picture.
    painter.fillRect(0, 0, w / 40, h, QColor(220, 30, 30));
    const QPointF arrow[] = {
        {w / 40.0, h * 0.45}, {w / 40.0 + w / 20.0, h * 0.5}, {w / 40.0, h * 0.55}};
    painter.setBrush(QColor(220, 30, 30));
    painter.drawPolygon(arrow, 3);
    // The figure on its chequered band; the squares are 20 pixels in a 1280 wide picture.
    const QRectF backdrop = figureBackdrop(size);
    const double square = w / 64.0;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(backdrop, QColor(70, 74, 84));
    for (double y = backdrop.top(); y < backdrop.bottom(); y += square) {
        const int row = int(std::lround((y - backdrop.top()) / square));
        for (double x = backdrop.left() + (row % 2) * square; x < backdrop.right();
             x += 2 * square) {
            painter.fillRect(QRectF(x, y, square, square).intersected(backdrop),
                             QColor(150, 154, 164));
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath person = figure(size);
    painter.fillPath(person, QColor::fromRgb(kTorsoColour));
    const double headRadius = h * 0.05;
    painter.setBrush(QColor::fromRgb(kHeadColour));
    painter.drawEllipse(QPointF(w / 2.0, backdrop.top() + h * 0.015 + headRadius), headRadius,
                        headRadius);
    // The frame index as a colour, bottom right.
    painter.fillRect(w - 64, h - 64, 64, 64, QColor(index & 0xff, (index >> 8) & 0xff, 128));
    return frame;
}

QRectF SyntheticCameraBackend::figureBackdrop(QSizeF size) {
    // Clear of the card's path above, the mark on the left and the index on the right.
    const double w = size.width();
    const double h = size.height();
    return QRectF(w / 40 + w / 20, h * 0.74, w - 64 - 16 - (w / 40 + w / 20), h * 0.26);
}

QPainterPath SyntheticCameraBackend::figure(QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    const double top = figureBackdrop(size).top();
    const double headRadius = h * 0.05;
    QPainterPath person;
    person.addEllipse(QPointF(w / 2.0, top + h * 0.015 + headRadius), headRadius, headRadius);
    const double shoulders = top + h * 0.015 + 2 * headRadius + h * 0.01;
    person.addRoundedRect(QRectF(w * 0.42, shoulders, w * 0.16, h - shoulders + h * 0.05), h * 0.04,
                          h * 0.04);
    return person.simplified();
}

} // namespace orvane::camera
