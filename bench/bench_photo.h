#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSize>

namespace tovik::bench {

// A photo-like picture for benchmarks: a sky gradient from blue through orange to brown.
inline QImage skyPhoto(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(0.6, QColor(0xF9, 0x73, 0x16));
    sky.setColorAt(1, QColor(0x7C, 0x2D, 0x12));
    painter.fillRect(image.rect(), sky);
    return image;
}

} // namespace tovik::bench
