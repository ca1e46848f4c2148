/*
 * Checks the gallery's pure geometry and chrome rules by calling free functions with fixed
 * numbers, so no widget, clock or shared state is involved and the tests can run in any order. The
 * geometry half uses mostly a 400 by 800 page and covers fitting, paging, bounds and tap strips;
 * the chrome half covers fades, insets and the rows of the sheet. Values on either side of a
 * threshold pin down which side the limit itself belongs to.
 */
#include "app/models/gallery/gallery_chrome_model.h"
#include "app/models/gallery/gallery_geometry.h"

#include <gtest/gtest.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

TEST(GalleryGeometry, FitRectCentresTheWholePictureOrKeepsTheBox) {
    const QRectF box(0, 0, 400, 800);
    struct Case {
        std::optional<QSizeF> size;
        QRectF expected;
    };
    // The smaller ratio decides the scale: 1920 by 1080 is scaled by 400 / 1920 to 400 by 225 and
    // sits at (800 - 225) / 2 = 287.5. A zero, negative or absent size gives back the box.
    const Case cases[] = {
        {QSizeF(1920, 1080), QRectF(0, 287.5, 400, 225)},
        {QSizeF(1080, 1920), QRectF(0, 44.4444444444, 400, 711.1111111111)},
        {QSizeF(100, 100), QRectF(0, 200, 400, 400)},
        {QSizeF(0, 1080), box},
        {QSizeF(1920, -1), box},
        {std::nullopt, box},
    };
    for (const Case& c : cases) {
        const QRectF r = fitRect(c.size, box);
        EXPECT_NEAR(r.x(), c.expected.x(), 1e-6);
        EXPECT_NEAR(r.y(), c.expected.y(), 1e-6);
        EXPECT_NEAR(r.width(), c.expected.width(), 1e-6);
        EXPECT_NEAR(r.height(), c.expected.height(), 1e-6);
    }
}

TEST(GalleryGeometry, StartIndicesAndThePageWindowStayWithinTheItems) {
    EXPECT_EQ(clampToItems(7, 3), 2);
    EXPECT_EQ(clampToItems(-2, 3), 0);
    EXPECT_EQ(clampToItems(1, 3), 1);
    EXPECT_EQ(clampToItems(4, 0), 0);

    struct Case {
        int center;
        int count;
        std::vector<int> pages;
    };
    // The centre is clamped before its neighbours are taken: 5 of 3 becomes 2, its neighbours are
    // 1 and 3, and 3 is dropped. No items give no pages.
    const Case cases[] = {
        {0, 1, {0}}, {5, 3, {1, 2}}, {-2, 4, {0, 1}}, {2, 0, {}}, {2, 5, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PageWindow::visible(c.center, c.count), c.pages) << c.center << " of " << c.count;
    }
}

TEST(GalleryGeometry, ASettleTurnsPastTwoHundredPixelsASecondAndOtherwiseReturns) {
    struct Case {
        double page;
        double velocity;
        int central;
        std::optional<int> target;
    };
    // A fast release moves one page from the central one, so 2.6 at -300 goes from 3 to 2. Exactly
    // 200 is still slow and rounds the page, 2.3 to 2. A turn beyond either end gives no target.
    const Case cases[] = {
        {2.3, 300, 2, 3},
        {2.3, 150, 2, 2},
        {2.6, -300, 3, 2},
        {2.6, 0, 2, 3},
        {0, -2000, 0, std::nullopt},
        {4, 5000, 4, std::nullopt},
        {2.3, 200, 2, 2},
        {1.0, -300, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settlePagerTarget(c.page, c.velocity, c.central, 5), c.target)
            << c.page << " at " << c.velocity;
    }
}

TEST(GalleryGeometry, TranslationsStayInBoundsAndRubberBandsNeverPassTheirLimit) {
    const QSizeF view(400, 800);
    const QSizeF fitted(400, 225);
    // At 2× the picture is 800 wide: its left edge may not leave the window's left edge.
    EXPECT_EQ(inBoundsTranslation({100, 0}, view, fitted, 2).x(), 0);
    // A picture 800 wide in a page 400 wide may move left by at most 400 - 800 = -400, where the
    // right edges meet.
    EXPECT_EQ(inBoundsTranslation({-1000, 0}, view, fitted, 2).x(), -400);
    // 450 high in 800: centred vertically whatever is asked.
    EXPECT_EQ(inBoundsTranslation({0, 123}, view, fitted, 2).y(), -400);
    // Unzoomed: centred on both axes.
    EXPECT_EQ(inBoundsTranslation({50, 50}, view, fitted, 1), QPointF(0, 0));

    // The band must be odd in its input and stay below 60 even for a million pixels, so both
    // directions feel alike.
    for (const double d : {0.5, 10.0, 60.0, 500.0, 1e6}) {
        const double banded = applyRubberBand(d, 60);
        EXPECT_LT(banded, 60);
        EXPECT_LE(banded, d);
        EXPECT_EQ(applyRubberBand(-d, 60), -banded);
    }
    EXPECT_EQ(applyRubberBand(0, 60), 0);
}

TEST(GalleryGeometry, TapsNearASideTurnThePage) {
    const QSizeF view(400, 800);
    // The side strips are 44 px wide with the inner edge excluded: 43 is inside and 44 is not,
    // while 357 lies beyond 400 - 44 = 356.
    EXPECT_EQ(tapEdgeOf({43, 300}, view), GalleryTapEdge::left);
    EXPECT_EQ(tapEdgeOf({44, 300}, view), std::nullopt);
    EXPECT_EQ(tapEdgeOf({357, 300}, view), GalleryTapEdge::right);
    EXPECT_EQ(tapEdgeOf({200, 300}, view), std::nullopt);
}

TEST(GalleryChromeRules, DragFadesAndInsetsFollowTheirTables) {
    // The bars are gone after 50 px of drag either way, the backdrop after 80 px, so 25 and 40 are
    // the halfway points.
    EXPECT_NEAR(chromeOpacity(1, 25), 0.5, 1e-9);
    EXPECT_NEAR(chromeOpacity(1, -25), 0.5, 1e-9);
    EXPECT_EQ(chromeOpacity(1, 50), 0);
    EXPECT_EQ(chromeOpacity(0, 0), 0);
    EXPECT_NEAR(galleryBackdropOpacity(40), 0.5, 1e-9);
    EXPECT_EQ(galleryBackdropOpacity(80), 0);
    EXPECT_EQ(galleryBackdropOpacity(200), 0);
    EXPECT_FALSE(chromeTakesTaps(0.009));
    EXPECT_TRUE(chromeTakesTaps(0.01));
    // The sides get at least 8, so 0 and 2 are both raised; top and bottom pass through.
    EXPECT_EQ(chromeInsetsFor(QMarginsF(0, 30, 2, 34)), QMarginsF(8, 30, 8, 34));
}

TEST(GalleryChromeRules, TheMoreSheetListsOnlyPresentActionsInTheirOrder) {
    using Row = GalleryMoreRow;
    EXPECT_EQ(galleryMoreRows(true, true, true, true),
              (std::vector<Row>{Row::save, Row::share, Row::reply, Row::remove}));
    EXPECT_EQ(galleryMoreRows(false, true, false, true),
              (std::vector<Row>{Row::share, Row::remove}));
    EXPECT_EQ(galleryMoreRows(false, false, true, false), (std::vector<Row>{Row::reply}));
    EXPECT_TRUE(galleryMoreRows(false, false, false, false).empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
