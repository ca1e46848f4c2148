// A 4000 x 3000 camera photo shown in a 300 x 225 media tile: decoded at the tile's size (the
// decoder scales while it decodes) against a full decode, plus the cache's bookkeeping.

#include "app/widgets/image_decoder.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// A photo-like picture (gradients and shapes, so the encoder has detail to keep), as JPEG.
const QByteArray& cameraJpeg() {
    static const QByteArray bytes = [] {
        QImage image(4000, 3000, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 4000, 3000);
        sky.setColorAt(0, QColor(0xF5, 0x9E, 0x0B));
        sky.setColorAt(1, QColor(0x0E, 0xA5, 0xE9));
        painter.fillRect(image.rect(), sky);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 400; ++i) {
            painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 90 + (i * 13) % 160));
            painter.drawEllipse(QPointF((i * 997) % 4000, (i * 631) % 3000), 20 + i % 90,
                                15 + (i * 7) % 70);
        }
        painter.end();
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "jpeg", 88);
        return out;
    }();
    return bytes;
}

void BM_DecodeJpeg4000x3000ToTile(benchmark::State& state) {
    const QByteArray& bytes = cameraJpeg();
    for (auto _ : state) {
        const QImage tile = tovik::decodeImage(bytes, {.coverBox = QSize(300, 225)});
        benchmark::DoNotOptimize(tile.constBits());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_DecodeJpeg4000x3000ToTile)->Unit(benchmark::kMillisecond);

void BM_DecodeJpeg4000x3000Full(benchmark::State& state) {
    const QByteArray& bytes = cameraJpeg();
    for (auto _ : state) {
        const QImage full = tovik::decodeImage(bytes);
        benchmark::DoNotOptimize(full.constBits());
    }
}
BENCHMARK(BM_DecodeJpeg4000x3000Full)->Unit(benchmark::kMillisecond);

// Full decode, then a smooth scale to the tile: what showing the tile costs without a
// scaled decode.
void BM_DecodeJpeg4000x3000FullThenScale(benchmark::State& state) {
    const QByteArray& bytes = cameraJpeg();
    for (auto _ : state) {
        const QImage tile = tovik::decodeImage(bytes).scaled(300, 225, Qt::IgnoreAspectRatio,
                                                             Qt::SmoothTransformation);
        benchmark::DoNotOptimize(tile.constBits());
    }
}
BENCHMARK(BM_DecodeJpeg4000x3000FullThenScale)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
