#include "bench/bench_photo.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"
#include "vexo/src/media/blur_image.h"
#include "vexo/src/media/dismiss_carrier.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// The sky with spots on it, so a blur has edges to soften.
QImage photo(QSize size) {
    QImage image = tovik::bench::skyPhoto(size);
    QPainter painter(&image);
    painter.setBrush(Qt::white);
    for (int i = 0; i < 40; ++i) {
        painter.drawEllipse(QPointF((i * 97) % size.width(), (i * 53) % size.height()), 12, 12);
    }
    return image;
}

// The glass panels' and the crop backdrop's blur: a deviation of 20 over a 1200 × 900 view.
void BM_BlurImageSigma20(benchmark::State& state) {
    const QImage source = photo({1200, 900});
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::blurImage(source, 20));
    }
}
BENCHMARK(BM_BlurImageSigma20)->Unit(benchmark::kMillisecond);

// The text shadow's blur: a deviation of 2.8 over a 600 × 200 label layer.
void BM_BlurImageSigma2_8(benchmark::State& state) {
    const QImage source = photo({600, 200});
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::blurImage(source, 2.8));
    }
}
BENCHMARK(BM_BlurImageSigma2_8)->Unit(benchmark::kMicrosecond);

class PhotoPage final : public QWidget {
public:
    explicit PhotoPage(QImage image) : _image(std::move(image)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), _image);
    }

private:
    QImage _image;
};

// One frame of a 1200 × 900 photo page held mid dismiss-drag: the backdrop and the moved page.
void BM_DismissDragPageFrame(benchmark::State& state) {
    vexo::ValueEmitter<double> offset{0.0};
    vexo::ValueEmitter<bool> blocked{false};
    QWidget window;
    window.resize(1200, 900);
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::black));
    auto* carrier = new vexo::DismissCarrier(
        new PhotoPage(photo({1200, 900})), offset, blocked, [] {}, &window);
    carrier->resize(1200, 900);
    window.show();
    QImage frame(1200, 900, QImage::Format_ARGB32_Premultiplied);
    double step = 3;
    for (auto _ : state) {
        if (carrier->offset() > 200 || carrier->offset() < 0) {
            step = -step;
        }
        carrier->applyExternalDrag(step);
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    carrier->commitExternalDragEnd(2000);
}
BENCHMARK(BM_DismissDragPageFrame)->Unit(benchmark::kMillisecond);

// One mouse move through a page's gesture host to a tap, a vertical drag and a scale
// recogniser that all follow the pointer.
void BM_GestureDispatchPerPointerEvent(benchmark::State& state) {
    QWidget page;
    page.resize(800, 600);
    vexo::GestureArea area(page);
    vexo::TapRecognizer tap;
    vexo::DragRecognizer drag(vexo::DragAxis::vertical);
    vexo::ScaleRecognizer scale;
    area.add(tap);
    area.add(drag);
    area.add(scale);
    std::int64_t updates = 0;
    scale.onUpdate = [&](const vexo::ScaleUpdateDetails&) { ++updates; };
    page.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(400, 300), QPointF(400, 300),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &press);
    double x = 400;
    for (auto _ : state) {
        x = x > 700 ? 100 : x + 1;
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 300), QPointF(x, 300), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&page, &move);
    }
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, 300), QPointF(x, 300),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&page, &release);
    benchmark::DoNotOptimize(updates);
}
BENCHMARK(BM_GestureDispatchPerPointerEvent)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
