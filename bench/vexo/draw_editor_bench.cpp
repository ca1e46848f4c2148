/*
 * Measures the draw editor's painting on a heavy, repeatable scene: a full view frame, the strokes
 * alone at output size, and the layout of one text label. DrawScene feeds synthetic input through
 * the same stroke and label calls for both painting benchmarks, using a clock that advances on its
 * own so that no real waiting is needed. The scene is built before each timed loop.
 */
#include "bench/vexo/manual_frames.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/editors/text_entity_painter.h"

#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>
#include <cmath>

namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// A clock that moves 20 ms each time it is read, so every input point passes the time gate.
class SteppingClock final : public vexo::Clock {
public:
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(0); }
    // Reading the clock is what advances it: the first call returns 20 ms, the second 40 ms. The
    // method is const, hence the mutable counter.
    std::chrono::microseconds monotonic() const override { return _now += 20ms; }

private:
    mutable std::chrono::microseconds _now{0};
};

// Member order matters, as members are built top to bottom and destroyed in reverse. The clock and
// frames must outlive the sources that are given them, the sources are in place before the layers
// are built, and the photo exists before the drawing that takes it.
struct DrawScene {
    SteppingClock clock;
    tovik::bench::ManualFrames frames;
    vexo::ScopedTimeSources sources{clock, vexo::timers(), frames};
    QImage source = photo({4000, 3000});
    vexo::DrawImageLayer drawing{source};
    vexo::EntityLayer entities{QSizeF(4000, 3000)};
    // A scale of 0.3 maps the 4000 × 3000 photo exactly onto the 1200 × 900 frame.
    vexo::CropCamera camera{QTransform(0.3, 0, 0, 0.3, 0, 0)};
    vexo::ViewerCamera viewer;

    static QImage photo(QSize size) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        QLinearGradient sky(0, 0, size.width(), size.height());
        sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
        sky.setColorAt(1, QColor(0xF9, 0x73, 0x16));
        painter.fillRect(image.rect(), sky);
        return image;
    }

    // 200 strokes of 100 points across all five brushes.
    DrawScene() {
        for (int s = 0; s < 200; ++s) {
            drawing.setBrushType(vexo::kBrushTypes[static_cast<std::size_t>(s % 5)]);
            // Strokes lie 14 apart, from 100 to 2886. With the wave of up to 80 either way they
            // stay between 20 and 2966, inside the photo's height.
            const double y = 100 + (s * 14) % 2800;
            // This call supplies the first point and the loop the other 99.
            drawing.beginStroke({100, y}, 0.3);
            for (int i = 1; i < 100; ++i) {
                drawing.addPoint({100 + i * 38.0, y + 80 * std::sin(i / 5.0)});
            }
            drawing.endStroke();
        }
        drawing.settleAnimations();
        for (int i = 0; i < 5; ++i) {
            vexo::TextEntity e;
            e.id = vexo::TextEntity::nextId();
            e.text = QStringLiteral("Label number %1").arg(i);
            e.style = static_cast<vexo::TextEntityStyle>(i % 4);
            e.position = QPointF(2000, 400 + i * 500.0);
            e.width = 3000;
            entities.insertAndEdit(e);
            // Ends the edit before the next label is inserted, so none is left open when the scene
            // is painted.
            entities.endEdit();
        }
        drawing.setBrushType(vexo::BrushType::pen);
        // This stroke is deliberately never ended: it stays live, so each frame has to paint it
        // besides the finished ones.
        drawing.beginStroke({200, 1500}, 0.3);
        for (int i = 1; i < 100; ++i) {
            drawing.addPoint({200 + i * 36.0, 1500 + 200 * std::cos(i / 7.0)});
        }
    }
};

// One frame of the draw scene at 1200 × 900: 200 finished strokes of 100 points (cached at view
// resolution after the first frame), a live stroke of 100 points and five labels.
void BM_DrawSceneFrame(benchmark::State& state) {
    DrawScene scene;
    vexo::DrawScenePainter painter(scene.camera, nullptr, scene.drawing, &scene.entities,
                                   scene.viewer);
    QImage frame(1200, 900, QImage::Format_ARGB32_Premultiplied);
    const auto paintFrame = [&] {
        frame.fill(Qt::black);
        // The painter lives only for this call, so it has released the frame before the next fill.
        QPainter canvas(&frame);
        canvas.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.paint(canvas, QSizeF(1200, 900));
    };
    paintFrame(); // fills the cache of finished strokes
    for (auto _ : state) {
        paintFrame();
    }
}
BENCHMARK(BM_DrawSceneFrame)->Unit(benchmark::kMillisecond);

// The 200 strokes painted into a 4000 × 3000 output, as the compose output does.
void BM_PaintStrokesOnly4000x3000(benchmark::State& state) {
    DrawScene scene;
    QImage out(4000, 3000, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Without clearing, each round would paint over the strokes of the last. The fill is part
        // of the measured time.
        out.fill(Qt::transparent);
        QPainter canvas(&out);
        canvas.setRenderHint(QPainter::Antialiasing);
        scene.drawing.paintStrokesOnly(canvas, QSizeF(4000, 3000));
    }
}
// A fixed count of three keeps this slow benchmark short, instead of letting the library choose.
BENCHMARK(BM_PaintStrokesOnly4000x3000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Layout and pill path of a three-line label of 200 characters.
void BM_TextLayoutAndPill(benchmark::State& state) {
    vexo::TextEntity e;
    // Each line is cut to 66 characters, so with two line breaks the text has 3 × 66 + 2 = 200.
    e.text = QString(QStringLiteral("The quick brown fox jumps over the lazy dog, "))
                 .repeated(4)
                 .left(66) +
             QLatin1Char('\n') +
             QString(QStringLiteral("and then it runs far away into the quiet green wood "))
                 .repeated(2)
                 .left(66) +
             QLatin1Char('\n') +
             QString(QStringLiteral("where nobody can find it again until the morning comes. "))
                 .repeated(2)
                 .left(66);
    e.width = 4000;
    e.size = 0.02;
    for (auto _ : state) {
        // Built anew in each round, so the layout work is measured along with the path.
        vexo::TextEntityLayout layout(e, QSizeF(4000, 3000));
        benchmark::DoNotOptimize(layout.pillPath().elementCount());
    }
}
BENCHMARK(BM_TextLayoutAndPill)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
