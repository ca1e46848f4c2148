#include "app/shell/tovik_media_host.h"
#include "bench/bench_photo.h"
#include "tests/support/fake_time.h"
#include "vexo/src/media/compose/compose_output.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/media_host.h"

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// 50 strokes of the five brushes and 3 labels on a picture's drawing, as the draw tool leaves
// them: the output paints its value copy.
// What the drawing holds: the five brushes in turn and labels, pens only and labels, the five
// brushes alone, or the labels alone.
enum class BenchDrawing { everything, pensAndLabels, strokesOnly, labelsOnly };

vexo::LayerPainting benchDrawing(const QImage& source, BenchDrawing kind) {
    const bool penOnly = kind == BenchDrawing::pensAndLabels;
    tovik::test::FakeTime time;
    vexo::ComposePictureDrawing drawing(source);
    vexo::DrawImageLayer& strokes = drawing.picture().drawing();
    const QSize size = source.size();
    constexpr vexo::BrushType kBrushes[] = {vexo::BrushType::pen, vexo::BrushType::arrow,
                                            vexo::BrushType::marker, vexo::BrushType::neon,
                                            vexo::BrushType::pen};
    for (int i = 0; i < (kind == BenchDrawing::labelsOnly ? 0 : 50); ++i) {
        strokes.setBrushType(penOnly ? vexo::BrushType::pen : kBrushes[i % 5]);
        strokes.beginStroke(QPointF((i * 397) % size.width(), (i * 211) % size.height()), 0.25);
        for (int j = 1; j < 40; ++j) {
            time.advance(std::chrono::milliseconds(20));
            strokes.addPoint(
                QPointF((i * 397 + j * 37) % size.width(), (i * 211 + j * 23) % size.height()));
        }
        strokes.endStroke();
    }
    vexo::EntityLayer& labels = drawing.picture().entities();
    for (int i = 0; i < (kind == BenchDrawing::strokesOnly ? 0 : 3); ++i) {
        vexo::TextEntity label;
        label.id = vexo::TextEntity::nextId();
        label.text = QStringLiteral("sunset %1").arg(i);
        label.position = QPointF(800 + i * 1000, 800 + i * 700);
        label.width = 0.9 * size.width();
        labels.insertAndEdit(label);
        labels.endEdit();
    }
    strokes.settleAnimations();
    return drawing.snapshot();
}

// The output of a 12 MP photo cut to a square with 50 strokes and 3 labels: what a worker
// renders when the photo is sent.
void BM_ComposeOutput12MpCropStrokesLabels(benchmark::State& state) {
    const QSize size(4000, 3000);
    vexo::ComposeRenderInput input;
    input.source = tovik::bench::skyPhoto(size);
    input.crop = vexo::CropExport{QTransform::fromTranslate(-500, 0), QSizeF(3000, 3000)};
    input.drawing = benchDrawing(input.source, BenchDrawing(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::renderComposedOutput(input));
    }
}
// The argument is a BenchDrawing.
BENCHMARK(BM_ComposeOutput12MpCropStrokesLabels)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One 1200 × 900 frame of the compose page while the photo glides to a new fit rect (as while
// a handle is dragged or the view is pinched): the photo under the moving camera and the strip.
void BM_ComposePageFrame(benchmark::State& state) {
    if (!vexo::MediaHost::isInstalled()) {
        tovik::installTovikMediaHost();
    }
    tovik::test::FakeTime time;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    tovik::bench::skyPhoto({4000, 3000}).save(path, "PNG");
    auto page = std::make_shared<vexo::ComposePage>(
        std::vector<vexo::XMediaPtr>{std::make_shared<vexo::ImageMedia>(path)},
        [](std::vector<vexo::ComposeResult>) -> QCoro::Task<std::optional<vexo::ChatSendResult>> {
            co_return std::nullopt;
        },
        vexo::ComposePageModel::Options());
    QWidget window;
    window.resize(1200, 900);
    QWidget* view = page->buildPresenter(&window);
    view->setGeometry(window.rect());
    window.show();
    vexo::ComposeEntry& entry = page->model().focusedEntry();
    for (int i = 0; i < 200 && !entry.source(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QImage frame(1200, 900, QImage::Format_ARGB32_Premultiplied);
    double zoom = 1.0;
    for (auto _ : state) {
        zoom = zoom > 1.5 ? 1.0 : zoom + 0.01;
        entry.viewer().setValue(QTransform::fromScale(zoom, zoom));
        QPainter painter(&frame);
        window.render(&painter);
    }
}
BENCHMARK(BM_ComposePageFrame)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
