/*
 * Checks the picker's building blocks without opening a window: the ordered selection, the grid
 * arithmetic, the duration text and the thumbnail cache. The first three are plain calls whose
 * results are compared at once. The cache tests are asynchronous: each passes in its own loader as
 * the image source, and runTask waits for a load to finish. A loader that holds its requests open
 * must be answered before a test waits on them, or nothing would end the wait.
 */
#include "tests/support/run_task.h"
#include "vexo/src/media/picker/picker_grid_layout.h"
#include "vexo/src/media/picker/selection_context.h"
#include "vexo/src/media/picker/thumbnail_cache.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <map>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::runTask;

XAsset photo(int index) {
    return {QStringLiteral("p%1").arg(index), XAssetKind::image, {}, 4, 3};
}

TEST(SelectionContext, KeepsPickOrderWithinTheMaximum) {
    SelectionContext selection(10);
    int notified = 0;
    selection.addListener([&] { ++notified; });
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(selection.toggle(photo(i)));
    }
    // The eleventh pick is over the limit: toggle returns false, adds nothing and calls no
    // listener, so the count stays at 10.
    EXPECT_FALSE(selection.toggle(photo(10)));
    EXPECT_EQ(selection.size(), 10);
    EXPECT_EQ(notified, 10);
    EXPECT_FALSE(selection.indexOf(QStringLiteral("p10")));
}

TEST(SelectionContext, DeselectingRenumbersThoseAfter) {
    SelectionContext selection(10);
    for (int i = 1; i <= 5; ++i) {
        selection.toggle(photo(i));
    }
    EXPECT_TRUE(selection.toggle(photo(3)));
    // Positions count from 1. With p3 gone, p4 moves from 4 to 3 and p5 from 5 to 4, while p2,
    // picked earlier, keeps its place.
    EXPECT_EQ(selection.indexOf(QStringLiteral("p4")), 3);
    EXPECT_EQ(selection.indexOf(QStringLiteral("p5")), 4);
    EXPECT_EQ(selection.indexOf(QStringLiteral("p2")), 2);
    EXPECT_FALSE(selection.indexOf(QStringLiteral("p3")));
    // The same id is the same item, whatever else the value says.
    XAsset same = photo(4);
    same.width = 99;
    selection.toggle(same);
    EXPECT_EQ(selection.size(), 3);
}

TEST(PickerGridLayout, ColumnsAndThumbnailSizeFollowTheWindow) {
    EXPECT_EQ(PickerGridLayout::columnsFor(QSizeF(1000, 700)), 5);
    // Four gaps of 2 leave 992 for five columns, 198.4 each; at a pixel ratio of 2 that is 396.8,
    // given as 397. In the narrow window two gaps leave 396, so 132 for each of three columns.
    EXPECT_EQ(PickerGridLayout::thumbnailPx(QSizeF(1000, 700), 2), 397);
    EXPECT_EQ(PickerGridLayout::columnsFor(QSizeF(400, 700)), 3);
    EXPECT_EQ(PickerGridLayout::thumbnailPx(QSizeF(400, 700), 1), 132);
}

TEST(PickerGridLayout, TheCameraCellTakesTwoRowsOfTheFirstColumn) {
    const PickerGridLayout layout(3, true, 302); // cells of 99.33, stride 101.33
    const double cell = layout.cell();
    struct Case {
        int child;
        int row;
        int column;
    };
    // Child 0 is the camera and fills column 0 of rows 0 and 1, so row 1 has room for children 3
    // and 4 only. From child 5 on, rows hold three again.
    const Case cases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 1, 1},
                          {4, 1, 2}, {5, 2, 0}, {6, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.child);
        EXPECT_EQ(layout.rowOf(c.child), c.row);
        EXPECT_EQ(layout.columnOf(c.child), c.column);
    }
    EXPECT_DOUBLE_EQ(layout.rectOf(0).height(), 2 * cell + 2);
    EXPECT_DOUBLE_EQ(layout.rectOf(5).top(), 2 * layout.stride());
    // The extent counts whole rows without the gap after the last one. The camera alone already
    // needs two rows: 2 * 101.33 - 2 = 200.67. Without a camera, no children need no height and
    // four tiles wrap onto a second row.
    EXPECT_DOUBLE_EQ(layout.extentFor(1), 2 * layout.stride() - 2);
    EXPECT_DOUBLE_EQ(PickerGridLayout(3, false, 302).extentFor(0), 0);
    EXPECT_DOUBLE_EQ(PickerGridLayout(3, false, 302).extentFor(4), 2 * layout.stride() - 2);
    // Right to left mirrors the columns.
    const PickerGridLayout mirrored(3, true, 302, true);
    EXPECT_DOUBLE_EQ(mirrored.rectOf(1).left(), 302 - cell - layout.stride());
    // Column 1 starts at 101.33, so x = 102.33 hits child 1, while x = 100.33 falls between the
    // cells and hits nothing.
    EXPECT_EQ(layout.childAt(QPointF(cell + 3, 5), 10), 1);
    EXPECT_EQ(layout.childAt(QPointF(cell + 1, 5), 10), -1); // in the gap
}

TEST(PickerGridLayout, VisibleChildrenComeFromTheScrollOffset) {
    const PickerGridLayout camera(3, true, 302);
    const double stride = camera.stride();
    EXPECT_EQ(camera.firstChildAt(0), 0);
    // Row 1 is on top here, but the camera still reaches into it, so the first visible child is 0
    // and not 3.
    EXPECT_EQ(camera.firstChildAt(1.5 * stride), 0);
    EXPECT_EQ(camera.firstChildAt(2 * stride), 5);
    // An edge exactly on the top of row 1 does not yet show that row, so the last child is 2; half
    // a row further it is 4.
    EXPECT_EQ(camera.lastChildAt(stride), 2);
    EXPECT_EQ(camera.lastChildAt(1.5 * stride), 4);
    const PickerGridLayout plain(5, false, 1000);
    EXPECT_EQ(plain.firstChildAt(3 * plain.stride() + 1), 15);
    EXPECT_EQ(plain.lastChildAt(3 * plain.stride() + 1), 19);
}

TEST(DurationBadge, MinutesWithoutHours) {
    // Part seconds are dropped, not rounded (59.6 s gives 0:59), and minutes run on past 60: 3725
    // s is 62 * 60 + 5.
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {65s, "1:05"}, {3725s, "62:05"}, {59600ms, "0:59"}, {2h, "120:00"}, {0ms, "0:00"}};
    for (const auto& [duration, text] : cases) {
        EXPECT_EQ(durationBadgeText(duration), QString::fromLatin1(text));
    }
}

// A thumbnail source whose requests stay open until the test answers them.
struct HeldThumbnails {
    // Keyed by asset id alone, so one answer completes the open requests for that asset at every
    // size.
    std::map<QString, std::vector<Promise<QImage>>> pending;
    int requests = 0;

    ThumbnailCache::Loader loader() {
        return [this](QString assetId, int) -> QCoro::Task<QImage> {
            ++requests;
            Promise<QImage> answer;
            // The map keeps a copy of the promise while the coroutine awaits its own; completing
            // the copy has to wake that await.
            pending[assetId].push_back(answer);
            co_return co_await answer.result();
        };
    }
    void answer(const QString& assetId) {
        for (auto& promise : pending[assetId]) {
            QImage image(2, 2, QImage::Format_RGB32);
            image.fill(Qt::red);
            promise.complete(image);
        }
        pending.erase(assetId);
    }
};

// One event may post another, so a single pass could stop halfway through a chain of resumed
// coroutines.
void settle() {
    for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
    }
}

TEST(ThumbnailCache, SharesRequestsAndKeepsAtMostTwoHundred) {
    // Declared before the cache so that it outlives it: the loader holds a pointer to this object.
    HeldThumbnails held;
    ThumbnailCache cache(held.loader());
    auto first = cache.load(QStringLiteral("a"), 240);
    auto second = cache.load(QStringLiteral("a"), 240);
    // The size is part of the key: 240 is asked for twice and shared, 192 needs a request of its
    // own.
    auto strip = cache.load(QStringLiteral("a"), 192);
    settle();
    EXPECT_EQ(held.requests, 2); // one per key
    held.answer(QStringLiteral("a"));
    EXPECT_FALSE(runTask(std::move(first)).isNull());
    EXPECT_FALSE(runTask(std::move(second)).isNull());
    EXPECT_TRUE(cache.peek(QStringLiteral("a"), 240));
    EXPECT_EQ(cache.inflight(), 0);

    // Scrolling 300 tiles through: the oldest go, the ones touched lately stay.
    ThumbnailCache scrolled(
        [](QString, int) -> QCoro::Task<QImage> { co_return QImage(1, 1, QImage::Format_RGB32); });
    for (int i = 0; i < 300; ++i) {
        runTask(scrolled.load(QString::number(i), 100));
        // A peek counts as a use. The five from i = 50 to i = 250 keep entry 0, the first one
        // loaded, while entry 1 is never touched again and drops out.
        if (i > 0 && i % 50 == 0) {
            EXPECT_TRUE(scrolled.peek(QStringLiteral("0"), 100)); // kept fresh
        }
    }
    EXPECT_EQ(scrolled.size(), ThumbnailCache::kCapacity);
    EXPECT_TRUE(scrolled.peek(QStringLiteral("0"), 100));
    EXPECT_FALSE(scrolled.peek(QStringLiteral("1"), 100));
    EXPECT_TRUE(scrolled.peek(QStringLiteral("299"), 100));
}

TEST(ThumbnailCache, AFailedLoadIsForgottenAndAskedAgain) {
    int requests = 0;
    ThumbnailCache cache([&](QString, int) -> QCoro::Task<QImage> {
        if (++requests == 1) {
            throw std::runtime_error("not_found");
        }
        co_return QImage(1, 1, QImage::Format_RGB32);
    });
    EXPECT_THROW(runTask(cache.load(QStringLiteral("a"), 10)), std::runtime_error);
    // A failed load must leave no entry in flight, or the next load of the same key would join the
    // failure instead of starting the second request.
    EXPECT_EQ(cache.inflight(), 0);
    EXPECT_FALSE(runTask(cache.load(QStringLiteral("a"), 10)).isNull());
    EXPECT_EQ(requests, 2);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
