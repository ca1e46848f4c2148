// One frame of a scrolling list of 1,000 rows in a 1200 x 900 window: the offset moves, the
// list finds its visible window of rows by binary search over their cached offsets and lays them
// out, and the window paints (rows with cached text layouts, the overlay scrollbar).

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/text_block.h"
#include "bench/vexo/manual_frames.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/core/timers.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Rows of two heights with a title and a preview line each; painted, not widgets.
class ListPane final : public vexo::Pane {
public:
    // Stacks the rows without gaps: heights 88, 64, 64 repeat, so the tops run 0, 88, 152, 216.
    // For 1,000 rows the extent is 334 × 88 + 666 × 64 = 72,016.
    explicit ListPane(int rows) {
        double top = 0;
        for (int i = 0; i < rows; ++i) {
            Row row;
            row.top = top;
            row.height = i % 3 == 0 ? 88 : 64;
            row.title =
                TextBlock(QStringLiteral("Conversation %1").arg(i + 1), designText().rowTitle);
            row.preview = TextBlock(
                QStringLiteral("The latest message of conversation %1, long enough to be cut")
                    .arg(i),
                designText().subhead);
            row.preview.setMaxLines(1);
            _rows.push_back(std::move(row));
            // `row` has been moved from by now, so the height is read from the stored copy.
            top += _rows.back().height;
        }
        _extent = top;
    }

    // Rows are drawn in paint(), so no child widget is ever built for a slot.
    QWidget* itemBuilder(Slot, QWidget* existing) override { return existing; }

    void performLayout() override {
        vexo::ScrollPosition& position = view()->position();
        const double height = size().height();
        position.applyViewportDimension(height);
        // The max keeps the scroll range from turning negative when the rows are shorter than the
        // viewport.
        position.applyContentDimensions(0, std::max(0.0, _extent - height));
        const double top = position.pixels();
        // Finds the first row starting below the offset; the one before it covers the top edge. At
        // offset 100 the search gives row 2 (top 152), so `_first` is 1. The clamp to 0 covers an
        // empty list or a negative offset, where stepping back would give -1.
        const auto first = std::upper_bound(_rows.begin(), _rows.end(), top,
                                            [](double y, const Row& row) { return y < row.top; });
        _first = static_cast<int>(std::max<std::ptrdiff_t>(0, first - _rows.begin() - 1));
        _last = _first;
        // `_last` is exclusive, and a row that starts exactly at the bottom edge is left out. At
        // offset 0 and height 900, row 12 (top 864) is in and row 13 (top 952) is not.
        while (_last < static_cast<int>(_rows.size()) && _rows[_last].top < top + height) {
            ++_last;
        }
        // paint() uses this copy, so the rows it draws and the offset it subtracts come from the
        // same layout.
        _offset = top;
        markNeedsPaint();
    }

    void paint(QPainter& painter) override {
        const Palette& p = designColors().palette();
        painter.fillRect(QRectF(QPointF(), size()), p.scaffold);
        const double width = size().width();
        for (int i = _first; i < _last; ++i) {
            const Row& row = _rows[i];
            const double y = row.top - _offset;
            painter.setPen(Qt::NoPen);
            painter.setBrush(p.fill);
            // Centres the circle in either row height: 20 above it in a row of 88, 8 in one of 64.
            painter.drawEllipse(QRectF(16, y + (row.height - 48) / 2, 48, 48));
            row.title.paint(painter, QRectF(76, y + 10, width - 92, 22), p.textPrimary);
            row.preview.paint(painter, QRectF(76, y + 34, width - 92, 20), p.textSecondary);
            painter.fillRect(QRectF(76, y + row.height - 0.5, width - 76, 0.5), p.divider);
        }
    }

    int visibleRows() const { return _last - _first; }
    double extent() const { return _extent; }

private:
    struct Row {
        double top = 0;
        double height = 0;
        TextBlock title;
        TextBlock preview;
    };
    // Must stay sorted by `top`, as the binary search in performLayout() relies on it.
    std::vector<Row> _rows;
    double _extent = 0;
    double _offset = 0;
    int _first = 0;
    int _last = 0;
};

void BM_ScrollingListFrame(benchmark::State& state) {
    vexo::SystemClock clock;
    vexo::QtTimers timers;
    bench::ManualFrames frames;
    vexo::ScopedTimeSources sources(clock, timers, frames);
    designColors().setPalette(Palette::light());

    // Declared before the window, so it is destroyed after the view that points to it.
    ListPane pane(1000);
    QWidget window;
    window.resize(1200, 900);
    auto* view = new vexo::PaneView(&pane, &window);
    view->setGeometry(window.rect());
    new DesktopScrollbar(*view);
    window.show();
    pane.flushLayoutSync();

    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame); // warms the glyph caches
    double offset = 0;
    // 900 is the window's height, so `end` is 71,116: after 1,922 steps of 37 the next one starts
    // again from the top.
    const double end = pane.extent() - 900;
    for (auto _ : state) {
        offset += 37;
        if (offset > end) {
            offset = 0;
        }
        view->position().jumpTo(offset); // lays the visible window out again
        window.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    // Counts the rows of the last frame's layout, not an average over the run.
    state.counters["rows_painted"] = pane.visibleRows();
}
BENCHMARK(BM_ScrollingListFrame)->Unit(benchmark::kMillisecond);

} // namespace TOVIK_UNITY_ID
} // namespace
