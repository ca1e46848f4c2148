#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace tovik::test {

// An opaque picture from dark blue to orange, corner to corner: light and dark parts, so
// whatever is blended wrongly over it shows.
inline QImage gradientPicture(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    gradient.setColorAt(1, QColor(0xF9, 0x73, 0x16));
    painter.fillRect(image.rect(), gradient);
    return image;
}

// How many pixels of two images of one size differ by more than `tolerance` in any channel
// (premultiplied ARGB). Two ways of blending the same layers round differently by a step or two.
inline int pixelsApart(const QImage& a, const QImage& b, int tolerance) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (x.size() != y.size()) {
        return x.width() * x.height() + 1;
    }
    int apart = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const int most = std::max({std::abs(qAlpha(p[col]) - qAlpha(q[col])),
                                       std::abs(qRed(p[col]) - qRed(q[col])),
                                       std::abs(qGreen(p[col]) - qGreen(q[col])),
                                       std::abs(qBlue(p[col]) - qBlue(q[col]))});
            apart += most > tolerance ? 1 : 0;
        }
    }
    return apart;
}

} // namespace tovik::test
