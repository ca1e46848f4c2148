// The inline preview of a photo filling a 1200 x 900 gallery page: a 100 x 75 picture enlarged
// 12 times and blurred with sigma 24. Drawn each frame (the blurred small picture kept), drawn
// the first time (blurred, then drawn), and, for comparison, a blur of the whole enlarged target.

#include "app/widgets/message/assets/inline_preview.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

QImage previewPicture() {
    QImage image(100, 75, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 100, 75);
    sky.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
    sky.setColorAt(1, QColor(0x0E, 0xA5, 0xE9));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(QColor(0x22, 0x55, 0x33));
    painter.drawEllipse(QPointF(40, 40), 18, 12);
    return image;
}

constexpr QRectF kPageRect(0, 0, 1200, 900);
constexpr double kPageSigma = 24;

void BM_InlinePreviewDrawEachFrameSigma24(benchmark::State& state) {
    const QImage picture = previewPicture();
    QImage target(kPageRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    tovik::BlurredPreviewPainter blur;
    for (auto _ : state) {
        QPainter painter(&target);
        blur.paint(painter, picture, QRectF(picture.rect()), kPageRect, kPageSigma);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_InlinePreviewDrawEachFrameSigma24)->Unit(benchmark::kMillisecond);

void BM_InlinePreviewFirstDrawSigma24(benchmark::State& state) {
    const QImage picture = previewPicture();
    QImage target(kPageRect.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        tovik::BlurredPreviewPainter blur;
        QPainter painter(&target);
        blur.paint(painter, picture, QRectF(picture.rect()), kPageRect, kPageSigma);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_InlinePreviewFirstDrawSigma24)->Unit(benchmark::kMillisecond);

void BM_GaussianBlurWholeTarget1200x900Sigma24(benchmark::State& state) {
    const QImage enlarged = previewPicture().scaled(1200, 900);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovik::gaussianBlurClamped(enlarged, kPageSigma).constBits());
    }
}
BENCHMARK(BM_GaussianBlurWholeTarget1200x900Sigma24)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace TOVIK_UNITY_ID
} // namespace
