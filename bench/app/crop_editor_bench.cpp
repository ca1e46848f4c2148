#include "app/shell/tovik_media_host.h"
#include "tests/support/fake_time.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/crop_image_layer.h"
#include "vexo/src/media/editors/crop_rotation_dial.h"
#include "vexo/src/media/media_host.h"

#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <numbers>
#include <thread>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

QImage cropBenchPhoto() {
    QImage image(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 4000, 3000);
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(0.6, QColor(0xF9, 0x73, 0x16));
    sky.setColorAt(1, QColor(0x7C, 0x2D, 0x12));
    painter.fillRect(image.rect(), sky);
    painter.setBrush(Qt::white);
    for (int i = 0; i < 60; ++i) {
        painter.drawEllipse(QPointF((i * 397) % 4000, (i * 211) % 3000), 40, 40);
    }
    return image;
}

// One frame of the editor's scene over a black canvas, as the editor's widget paints it.
void paintFrame(vexo::CropScenePainter& scene, QImage& canvas) {
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    scene.paint(painter, QSizeF(canvas.size()));
    painter.end();
    benchmark::DoNotOptimize(canvas.constBits());
}

void ensureMediaHost() {
    if (!vexo::MediaHost::isInstalled()) {
        tovik::installTovikMediaHost();
    }
}

// One frame of the crop editor's scene during a pinch, at 1200 × 900 over a 4000 × 3000 photo:
// the guide, the blurred backdrop half faded out, the crop, the thirds grid half faded in and
// the dial. The camera stays during a pinch, so the view copy is made once, before the loop.
void BM_CropViewportPinchFrame(benchmark::State& state) {
    ensureMediaHost();
    tovik::test::FakeTime time;
    vexo::CropImageLayer layer(cropBenchPhoto());
    const double s = std::min(1200.0 / 4000, (900.0 - vexo::CropRotationDial::kBandHeight) / 3000);
    vexo::CropCamera camera(QTransform(s, 0, 0, s, (1200 - 4000 * s) / 2, 0));
    vexo::CropScenePainter scene(camera, layer);
    layer.setPinching(true);
    layer.beginInteraction();
    time.frame();
    time.frame(80ms); // backdrop and grid both mid-fade
    QImage canvas(1200, 900, QImage::Format_ARGB32_Premultiplied);
    double factor = 1.0;
    for (auto _ : state) {
        factor = factor > 1.5 ? 1.0 : factor + 0.01;
        vexo::UserTransform pinched = layer.imageTransform();
        pinched.gestureScale = factor;
        layer.setImageTransform(pinched);
        paintFrame(scene, canvas);
    }
    // The copy the frames are drawn from, in views' worth of pixels (at most 1).
    const QSize copy = layer.viewCopy().image().size();
    state.counters["viewCopyPerView"] =
        double(copy.width()) * copy.height() / (canvas.width() * canvas.height());
}
BENCHMARK(BM_CropViewportPinchFrame)->Unit(benchmark::kMillisecond);

// The same frame with the camera zoomed in on a crop of half the photo's width, where the whole
// photo at the screen's resolution would hold 2.6 views: the copy holds the part in view. The
// pinch goes in and out past where it was made, so some frames draw from the copy as it stands
// with the reduced copy beside it.
void BM_CropViewportPinchFrameZoomedIn(benchmark::State& state) {
    ensureMediaHost();
    tovik::test::FakeTime time;
    vexo::CropImageLayer layer(cropBenchPhoto());
    layer.setCrop(QRectF(1000, 750, 2000, 1500));
    const double s = std::min(1200.0 / 2000, (900.0 - vexo::CropRotationDial::kBandHeight) / 1500);
    vexo::CropCamera camera(QTransform(s, 0, 0, s, (1200 - 4000 * s) / 2,
                                       (900 - vexo::CropRotationDial::kBandHeight - 3000 * s) / 2));
    vexo::CropScenePainter scene(camera, layer);
    QImage canvas(1200, 900, QImage::Format_ARGB32_Premultiplied);
    paintFrame(scene, canvas); // at rest: the copy is made for the view
    layer.setPinching(true);
    layer.beginInteraction();
    time.frame();
    time.frame(80ms);
    double peak = 0;
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 80;
        vexo::UserTransform pinched = layer.imageTransform();
        pinched.gestureScale = 0.8 + 0.02 * std::abs(step - 40);
        layer.setImageTransform(pinched);
        paintFrame(scene, canvas);
        const QSize copy = layer.viewCopy().image().size();
        peak = std::max(peak, double(copy.width()) * copy.height());
    }
    state.counters["viewCopyPeakPerView"] = peak / (canvas.width() * canvas.height());
}
BENCHMARK(BM_CropViewportPinchFrameZoomedIn)->Unit(benchmark::kMillisecond);

// One frame of the camera gliding in and out by up to a fifth, as it does when the crop screen
// refits after a crop: the view copy serves the whole glide and only the backdrop is reblurred.
void BM_CropViewportCameraGlide(benchmark::State& state) {
    ensureMediaHost();
    tovik::test::FakeTime time;
    vexo::CropImageLayer layer(cropBenchPhoto());
    const double fit =
        std::min(1200.0 / 4000, (900.0 - vexo::CropRotationDial::kBandHeight) / 3000);
    vexo::CropCamera camera(QTransform(fit, 0, 0, fit, 0, 0));
    vexo::CropScenePainter scene(camera, layer);
    QImage canvas(1200, 900, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        step = (step + 1) % 40;
        const double s = fit * (1.0 + 0.01 * std::abs(step - 20) - 0.1);
        camera.setValue(QTransform(s, 0, 0, s, (1200 - 4000 * s) / 2, 0));
        paintFrame(scene, canvas);
    }
}
BENCHMARK(BM_CropViewportCameraGlide)->Unit(benchmark::kMillisecond);

// The output of a 12 MP photo turned 15°, drawn on a worker thread as the compose flow renders.
void BM_CropExportTurned15(benchmark::State& state) {
    tovik::test::FakeTime time;
    const QImage source = cropBenchPhoto();
    vexo::CropImageLayer layer(source);
    layer.captureRotationFloor();
    layer.rotateCovered(15 * std::numbers::pi / 180, layer.rotationScaleFloor());
    const QSize size = layer.exportSize().toSize();
    for (auto _ : state) {
        QImage out;
        std::thread worker([&] {
            out = QImage(size, QImage::Format_ARGB32_Premultiplied);
            out.fill(Qt::transparent);
            QPainter painter(&out);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            layer.paintExportOf(painter, source);
        });
        worker.join();
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_CropExportTurned15)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
