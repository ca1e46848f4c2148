// The gallery screen on a router in fake time, driven by real key, mouse and wheel events: which
// page it opens on, how the pages turn, the chrome, zoom, drag-to-dismiss, the hidden tile and
// the flight.

#include "app/core/design/design_motion.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_photo_page.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/media/dismiss_carrier.h"
#include "vexo/src/media/hidden_media_controller.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QThread>
#include <QWheelEvent>

#include <cmath>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Opens the gallery through its launcher on a real router in a 400 × 800 window, then checks the
// view's state after each input. The clock is fake: frames() steps it and lets Qt deliver events,
// so each action is followed by enough frames for its animation to finish, or deliberately too few
// to catch it midway. Mouse and wheel events go to whichever child lies under a window point,
// while keys go straight to the view. The record of the hidden tile is a process-wide singleton,
// so a test has to leave it empty for the next one.
class GalleryTestHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// The tiles of the chat the gallery opened from, one per item, down the window's left side.
QRect tileRect(int index) {
    // Tile 0 starts at y 40 and tile 1 at y 140, so 90 px tiles leave gaps of 10 px. 160 × 90 has
    // the same shape as the 1600 × 900 photos.
    return {20, 40 + index * 100, 160, 90};
}

class GalleryScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        router = std::make_unique<vexo::XRouter>(std::make_shared<GalleryTestHome>());
        window = std::make_unique<QWidget>();
        window->resize(400, 800);
        auto* routerView = new vexo::XRouterView(*router, window.get());
        routerView->setGeometry(window->rect());
        test::showActive(*window);
    }

    void TearDown() override {
        // Popping starts the closing animations; the frames after it let them end while the window
        // still exists.
        router->popAll();
        frames(400ms);
        // The window owns the router view, which was built on the router, so the window goes
        // first.
        window.reset();
        router.reset();
        EXPECT_FALSE(vexo::HiddenMediaController::instance().hidden());
    }

    // `count` photos of 1600 × 900 whose tiles are on screen for the first `onScreen` of them.
    GalleryArgs photos(int count, int start, int onScreen = 100) {
        GalleryArgs args;
        args.startIndex = start;
        for (int i = 0; i < count; ++i) {
            GalleryItem item;
            item.sourceId = QStringLiteral("m%1/f").arg(i);
            item.pixelSize = QSize(1600, 900);
            item.frames = [] {
                // An empty asset gives the page no picture to decode, so these tests rest on
                // geometry and state, not on the photo's pixels.
                return std::make_unique<PhotoFrameStream>(Asset{}, nullptr, nullptr);
            };
            // Evaluated at each call, so the rectangle follows the window's current position. The
            // closure uses the fixture and must not outlive it. An index from onScreen upwards has
            // no tile and yields nullopt.
            item.flightSource = [this, i, onScreen]() -> std::optional<GalleryFlightSource> {
                if (i >= onScreen) {
                    return std::nullopt;
                }
                ++snapshots;
                QImage picture(160, 90, QImage::Format_ARGB32_Premultiplied);
                // Hues 0, 40 and so on to 320 tell the first nine tiles apart; the tenth is back
                // at 0.
                picture.fill(QColor::fromHsv(i * 40 % 360, 200, 200));
                const QRect rect = tileRect(i);
                // The source is given in global coordinates, so only the corner is mapped and the
                // size is kept.
                return GalleryFlightSource{QRect(window->mapToGlobal(rect.topLeft()), rect.size()),
                                           picture,
                                           {12, 12, 12, 12}};
            };
            args.items.push_back(std::move(item));
        }
        args.topBarFor = [count](int index) -> std::optional<GalleryTopBar> {
            return GalleryTopBar{QStringLiteral("Lin"),
                                 QStringLiteral("%1 of %2").arg(index + 1).arg(count), nullptr};
        };
        return args;
    }

    std::shared_ptr<GalleryScreen> open(GalleryArgs args) {
        launcher.openGallery(window.get(), std::move(args));
        // Long enough for the opening flight to land, so callers start from a settled page.
        frames(450ms);
        return launcher.shown();
    }

    // Frames of 16 ms, each painted.
    void frames(std::chrono::milliseconds duration) {
        const auto end = time.monotonic() + std::chrono::microseconds(duration);
        // Time moves in whole frames and may pass the end a little: 450 ms takes 29 frames, which
        // is 464 ms.
        while (time.monotonic() < end) {
            time.frame(16ms);
            QApplication::processEvents();
        }
    }

    // Looked up at each call because every opening makes a new view. It needs an open gallery;
    // after a close, ask launcher.shown() instead.
    GalleryView& view() { return *launcher.shown()->view(); }
    int central() { return view().centralIndex().value(); }
    std::optional<QString> hidden() { return vexo::HiddenMediaController::instance().hidden(); }

    // Mouse input at a point of the window, to the widget found there.
    void mouseAt(QEvent::Type type, QPoint at) {
        QWidget* target = window->childAt(at);
        // ASSERT returns from this helper only. The failure is recorded, but the calling test goes
        // on.
        ASSERT_NE(target, nullptr);
        test::mouse(*target, type, target->mapFrom(window.get(), QPointF(at)));
    }
    void clickAt(QPoint at) {
        mouseAt(QEvent::MouseButtonPress, at);
        mouseAt(QEvent::MouseButtonRelease, at);
    }
    void wheelAt(QPoint at, int notch) {
        QWidget* target = window->childAt(at);
        const QPointF local = target->mapFrom(window.get(), QPointF(at));
        // 120 is one notch of an ordinary wheel, negative when turned towards the user. The pixel
        // delta is empty and there is no scroll phase, as with a plain mouse rather than a
        // touchpad.
        QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, notch),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &wheel);
    }
    // A slow drag: 10 moves, 50 ms apart.
    void dragAt(QPoint from, QPoint by) {
        mouseAt(QEvent::MouseButtonPress, from);
        for (int i = 1; i <= 10; ++i) {
            // The clock advances without painting. The whole drag takes 500 ms, so 120 px is only
            // 240 px per second and the distance, not a fling, decides what the release does.
            time.advance(50ms);
            // The tenth move already reaches the end point, so the release adds no movement of its
            // own.
            mouseAt(QEvent::MouseMove, from + by * i / 10);
        }
        mouseAt(QEvent::MouseButtonRelease, from + by);
    }

    test::FakeTime time;
    std::unique_ptr<vexo::XRouter> router;
    std::unique_ptr<QWidget> window;
    int snapshots = 0;
    // The lambda reads router when it is called, because the pointer is still empty until SetUp()
    // runs.
    GalleryScreenLauncher launcher{[this] { return router.get(); }};
};

TEST_F(GalleryScreenTest, AStartIndexOutsideTheItemsOpensAtTheNearestEndFlyingFromItsTile) {
    struct Case {
        int start;
        int opens;
    };
    // With three items, 7 is clamped to 2 and -2 to 0, while 1 is kept.
    for (const Case c : {Case{7, 2}, Case{-2, 0}, Case{1, 1}}) {
        launcher.openGallery(window.get(), photos(3, c.start));
        // Two frames only: the gallery is up but its flight has barely begun.
        frames(32ms);
        ASSERT_TRUE(launcher.shown());
        EXPECT_EQ(central(), c.opens);
        EXPECT_EQ(hidden(), QStringLiteral("m%1/f").arg(c.opens));
        // The first frames fly the tile's picture from where the tile is.
        vexo::MediaFlight& flight = view().flight();
        EXPECT_TRUE(flight.covering());
        const auto frame = flight.frame(std::nullopt, QRectF(view().rect()));
        ASSERT_TRUE(frame);
        // A 1600 × 900 photo fitted to 400 px of width is 225 high, so it lands at (800 - 225) / 2
        // = 287.5. The tiles' tops, 40, 140 and 240, all lie above that, so a smaller value means
        // the flight is under way.
        EXPECT_LT(frame->rect.top(), 287.5) << "still on its way from the tile";
        frames(450ms);
        EXPECT_TRUE(flight.landed());

        // Closes the gallery so that the next case opens from a clean router with no tile hidden.
        test::key(view(), Qt::Key_Escape);
        frames(450ms);
        EXPECT_FALSE(launcher.shown());
        EXPECT_FALSE(hidden());
    }
}

TEST_F(GalleryScreenTest, KeysWheelNotchesAndEdgeClicksTurnPagesAndTheHiddenTileFollows) {
    open(photos(3, 0));
    test::key(view(), Qt::Key_Right);
    frames(300ms);
    EXPECT_EQ(central(), 1);
    // The hidden tile has to follow the page, since it is the one the gallery would fly back to.
    EXPECT_EQ(hidden(), QStringLiteral("m1/f"));
    EXPECT_EQ(view().topBar().topBar()->subtitle, QStringLiteral("2 of 3"));

    test::key(view(), Qt::Key_Left);
    frames(300ms);
    EXPECT_EQ(central(), 0);

    // A notch down goes to the next page and a notch up to the previous one.
    wheelAt({200, 400}, -120);
    frames(300ms);
    EXPECT_EQ(central(), 1);
    wheelAt({200, 400}, 120);
    frames(300ms);
    EXPECT_EQ(central(), 0);

    // A click within 44 px of the right edge turns the page once it cannot be a double click.
    clickAt({390, 400});
    // A single click is held back until a second one could no longer make it a double click, so
    // the wait covers that delay as well as the page's turn.
    frames(650ms);
    EXPECT_EQ(central(), 1);
    // A click at the edge is spent on turning the page and must not toggle the chrome too.
    EXPECT_FALSE(view().chrome().visible());
    clickAt({390, 400});
    frames(650ms);
    clickAt({390, 400});
    frames(650ms);
    EXPECT_EQ(central(), 2) << "the last page turns no further";
    EXPECT_EQ(hidden(), QStringLiteral("m2/f"));
}

TEST_F(GalleryScreenTest, AClickTogglesTheChromeWhoseBackButtonCloses) {
    open(photos(2, 0));
    EXPECT_FALSE(view().chrome().visible());
    // Hidden chrome lets the mouse through, so a click where the bar would be reaches the page
    // below instead of an unseen button.
    EXPECT_TRUE(view().topBar().testAttribute(Qt::WA_TransparentForMouseEvents));
    clickAt({200, 400});
    frames(800ms);
    EXPECT_TRUE(view().chrome().visible());
    EXPECT_EQ(view().topBar().opacity(), 1.0);
    EXPECT_FALSE(view().topBar().testAttribute(Qt::WA_TransparentForMouseEvents));

    // backRect() is in the bar's own coordinates, while clickAt() takes points of the window.
    const QPoint back =
        view().topBar().mapTo(window.get(), view().topBar().backRect().center().toPoint());
    clickAt(back);
    frames(450ms);
    EXPECT_FALSE(launcher.shown());
}

TEST_F(GalleryScreenTest, ATallCaptionScrollsInItsBoxUnderTheWheelAndAShortOneStaysPut) {
    const QString tall =
        QStringLiteral("A caption long enough to wrap onto many lines. ").repeated(12);
    GalleryArgs args = photos(2, 0);
    args.footerFor = [tall](int index) -> std::optional<GalleryFooter> {
        return GalleryFooter{index == 0 ? tall : QStringLiteral("Two words"), {}};
    };
    open(std::move(args));
    // The chrome starts hidden, and the footer can only take the wheel once this click has shown
    // it.
    clickAt({200, 300});
    frames(800ms);
    GalleryChromeBar& footer = view().footer();
    ASSERT_TRUE(footer.isVisible());
    const QPoint onCaption = footer.mapTo(window.get(), QPoint(footer.width() / 2, 30));

    wheelAt(onCaption, -120);
    wheelAt(onCaption, -120);
    // Each notch scrolls 40 px, so two make 80.
    EXPECT_EQ(footer.captionScroll(), 80.0);
    // Forty notches ask for another 1600 px, more than the caption has, so the scroll ends at its
    // limit whatever the font's line height.
    for (int i = 0; i < 40; ++i) {
        wheelAt(onCaption, -120);
    }
    const double bottom = footer.captionScroll();
    EXPECT_GT(bottom, 80.0);
    wheelAt(onCaption, -120);
    EXPECT_EQ(footer.captionScroll(), bottom) << "scrolls no further than the caption's end";
    wheelAt(onCaption, 120);
    // One notch back moves a full 40 px at once, so the notches turned beyond the end were not
    // stored up.
    EXPECT_EQ(footer.captionScroll(), bottom - 40);

    test::key(view(), Qt::Key_Right);
    frames(800ms);
    wheelAt(view().footer().mapTo(window.get(), QPoint(view().footer().width() / 2, 20)), -120);
    // Two words fit in the box, so the offset stays at 0, and nothing of the first page's scroll
    // is carried over.
    EXPECT_EQ(view().footer().captionScroll(), 0.0);
}

TEST_F(GalleryScreenTest, ADoubleClickZoomsToThreeAndHoldsThePagesAndASecondZoomsOut) {
    open(photos(3, 1));
    auto* photo = view().pager().photoAt(1);
    ASSERT_NE(photo, nullptr);
    clickAt({200, 400});
    // A gap of 100 ms is short enough for the two clicks to count as a double click.
    time.advance(100ms);
    clickAt({200, 400});
    frames(350ms);
    EXPECT_EQ(photo->zoom().scale(), 3.0);
    EXPECT_TRUE(view().zoomed().value());
    EXPECT_TRUE(view().blockOuter().value());
    EXPECT_FALSE(view().chrome().visible()) << "a double click is no click";

    // Zoomed, a drag pans the photo instead of turning the page.
    const QPointF before = photo->zoom().translation();
    // The photo is at three times its size here, so the 60 px to the left have to move it within
    // the page.
    dragAt({200, 400}, {-60, 0});
    // Leaves time for any movement after the release to settle before the page index is checked.
    frames(1500ms);
    EXPECT_EQ(central(), 1);
    EXPECT_NE(photo->zoom().translation(), before);

    clickAt({200, 400});
    time.advance(100ms);
    clickAt({200, 400});
    frames(350ms);
    // The scale returns to exactly 1, although the photo was panned in between.
    EXPECT_EQ(photo->zoom().scale(), 1.0);
    EXPECT_FALSE(view().zoomed().value());
    EXPECT_FALSE(view().blockOuter().value());
}

TEST_F(GalleryScreenTest, ADragDownPastAQuarterClosesAndAShortOneSpringsBack) {
    open(photos(2, 0));
    // 120 px is 15% of the 800 px height, below the quarter at 200 px, so the gallery stays.
    dragAt({200, 300}, {0, 120});
    EXPECT_TRUE(launcher.shown());
    frames(2500ms);
    EXPECT_NEAR(view().dragOffset().value(), 0.0, 0.5) << "it springs back";

    dragAt({200, 300}, {0, 40});
    // Read right after the release, before any frame has run, so the spring has not yet moved the
    // page back from 40 px.
    EXPECT_NEAR(view().dragOffset().value(), 40, 0.5);
    EXPECT_NEAR(galleryBackdropOpacity(view().dragOffset().value()), 0.5, 0.01);
    // The page must be back at rest, or the leftover offset would add to the next drag.
    frames(1500ms);

    // 260 px is 32.5% of the height, past the quarter, so the release closes the gallery.
    dragAt({200, 300}, {0, 260});
    frames(450ms);
    EXPECT_FALSE(launcher.shown());
}

TEST_F(GalleryScreenTest, APreviewThatCannotBeDecodedLeavesThePlaceholderAndThePageLands) {
    GalleryArgs args = photos(1, 0);
    args.items[0].frames = [] {
        Asset asset;
        // These bytes are no image format, so the decode runs and yields nothing.
        asset.inlinePreview = QByteArray("not a picture");
        return std::make_unique<PhotoFrameStream>(asset, nullptr, nullptr);
    };
    launcher.openGallery(window.get(), std::move(args));
    // The preview's decode runs on a worker: give it real time between the frames.
    for (int i = 0; i < 300 && !(launcher.shown() && view().flight().landed()); ++i) {
        // The loop stops as soon as the flight has landed. Its condition asks shown() first
        // because view() dereferences it. All 300 rounds give the worker at least 600 ms of real
        // time, as the fake clock alone would give it none.
        frames(16ms);
        QThread::msleep(2);
    }
    ASSERT_TRUE(launcher.shown());
    // The page must count as ready even though its preview failed, because the flight hands over
    // to the page.
    EXPECT_TRUE(view().pager().photoAt(0)->ready());
    EXPECT_TRUE(view().flight().landed()) << "the page takes over from the flight";
}

TEST_F(GalleryScreenTest, PagingThroughManyKeepsAtMostThreePagesAlive) {
    open(photos(12, 0));
    for (int i = 0; i < 8; ++i) {
        test::key(view(), Qt::Key_Right);
        frames(300ms);
        // The bound is checked after each turn, so pages piling up midway fail the test even if
        // they are dropped by the end.
        EXPECT_LE(view().pager().livePages().size(), 3U);
        EXPECT_LE(view().pager().model().controllerCount(), 3U);
    }
    EXPECT_EQ(central(), 8);
    // After eight turns, page 8 and its two neighbours are alive; pages 0 to 6 are gone.
    EXPECT_EQ(view().pager().livePages(), (std::vector<int>{7, 8, 9}));
}

TEST_F(GalleryScreenTest, ClosingFliesToTheShownPagesTileOrShrinksWhenItIsOffScreen) {
    struct Case {
        int turns;
        bool tileShown;
    };
    // One turn ends on item 1, whose tile exists. Two turns end on item 2, whose flight source
    // gives nullopt.
    for (const Case c : {Case{1, true}, Case{2, false}}) {
        // Only the first two items' tiles are built.
        const auto screen = open(photos(4, 0, 2));
        for (int i = 0; i < c.turns; ++i) {
            test::key(view(), Qt::Key_Right);
            frames(300ms);
        }
        ASSERT_EQ(hidden(), QStringLiteral("m%1/f").arg(c.turns));
        // screen keeps the page alive through the close, while the QPointer tells whether the
        // widget still exists.
        const QPointer<GalleryView> shown = screen->view();
        test::key(*shown, Qt::Key_Escape);
        frames(250ms); // most of the way back
        ASSERT_TRUE(shown);
        vexo::MediaFlight& flight = shown->flight();
        EXPECT_TRUE(flight.closing());
        const auto frame = flight.frame(std::nullopt, QRectF(shown->rect()));
        ASSERT_TRUE(frame);
        if (c.tileShown) {
            // Tile 1 spans y 140 to 230, so its centre is (100, 185). Being within 40 px of it
            // tells the flight apart from one to tile 0, whose centre is 100 px higher.
            const QPointF gap = frame->rect.center() - QRectF(tileRect(1)).center();
            EXPECT_LT(std::hypot(gap.x(), gap.y()), 40);
            EXPECT_EQ(frame->opacity, 1);
            EXPECT_FALSE(frame->top.isNull()) << "the tile's fresh picture fades in";
        } else {
            EXPECT_LT(frame->opacity, 0.5);
            EXPECT_LT(frame->rect.width(), 400);
            // Without a tile the picture shrinks towards 85% of the width, 340 px, and fades; the
            // lower bound allows 1 px of slack.
            EXPECT_GT(frame->rect.width(), 400 * 0.85 - 1);
        }
        // Together with the 250 ms before, this outlasts the closing flight, after which the tile
        // must be released.
        frames(300ms);
        EXPECT_FALSE(hidden()) << "the tile shows again once the gallery is gone";
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
