// The gallery's video pages on a router in fake time, driven by real mouse and key events over a
// fake download and a fake player: the status disc, autoplay, the controls that hide while it
// plays, Space, the scrubber's seeks and the speed sheet.

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/pages/gallery/video_speed_sheet.h"
#include "app/widgets/kit_accessibility.h"
#include "tests/app/models/gallery/gallery_video_fakes.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::FakeFetcher;
using test::FakePlayer;

// Runs the gallery's video pages against fakes that the test steers by page index. When a page's
// controller asks for its attachment, a fake fetcher goes into fetchers, and when it opens a
// player, a fake player goes into players. A test finishes a download with move(), lets frames
// pass and reads the calls that the player logged. Time is fake, so waits such as the four seconds
// before the controls hide pass only through frames() or advance(). openPlaying() takes most tests
// to a playing first video.
class VideoTestHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

class GalleryVideoPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As the program does before its first window: the kit's widgets describe themselves
        // beside the painted controls' spots.
        installKitAccessibility();
        router = std::make_unique<vexo::XRouter>(std::make_shared<VideoTestHome>());
        window = std::make_unique<QWidget>();
        window->resize(400, 800);
        auto* routerView = new vexo::XRouterView(*router, window.get());
        routerView->setGeometry(window->rect());
        test::showActive(*window);
    }

    void TearDown() override {
        router->popAll();
        frames(400ms);
        // The router view in the window was built on the router, so the window goes first.
        window.reset();
        router.reset();
    }

    // `count` videos of 1280 × 720 whose downloads and players the test hands out.
    GalleryArgs videos(int count, int start) {
        GalleryArgs args;
        args.startIndex = start;
        for (int i = 0; i < count; ++i) {
            GalleryItem item;
            item.kind = GalleryItem::Kind::video;
            item.sourceId = QStringLiteral("v%1").arg(i);
            item.pixelSize = QSize(1280, 720);
            item.loop = true;
            // The action row's buttons only count here, so a test can tell how often each was
            // pressed.
            item.more.share = [this] { ++shares; };
            item.more.remove = [this] { ++removals; };
            // Each nested closure copies i, so the fakes are filed under their own page however
            // late they are made.
            item.videoController = [this, i]() -> std::unique_ptr<GalleryVideoController> {
                return std::make_unique<VideoPlayerGalleryVideoController>(
                    [this, i](std::int64_t priority) {
                        auto fetcher = std::make_shared<FakeFetcher>(priority);
                        // The map shares ownership, so a test can still steer or inspect the fake
                        // after the page has let go of it.
                        fetchers[i] = fetcher;
                        GalleryVideoAttachment attachment;
                        attachment.fetcher = fetcher;
                        attachment.openPlayer =
                            [this, i]() -> QCoro::Task<std::shared_ptr<InnerVideoPlayer>> {
                            // The captures belong to the lambda object, not to the coroutine's
                            // frame. That holds here because nothing is awaited; with a co_await
                            // in between, the lambda would have to outlive the wait.
                            auto player = std::make_shared<FakePlayer>();
                            // Hues 0, 120 and 240 serve up to three videos. Index 3 would give
                            // 360, beyond the 0 to 359 that fromHsv accepts.
                            player->frameColor = QColor::fromHsv(i * 120, 200, 200);
                            players[i] = player;
                            co_return player;
                        };
                        return attachment;
                    });
            };
            args.items.push_back(std::move(item));
        }
        return args;
    }

    void open(GalleryArgs args) {
        launcher.openGallery(window.get(), std::move(args));
        frames(450ms);
    }

    void frames(std::chrono::milliseconds duration) {
        const auto end = time.monotonic() + std::chrono::microseconds(duration);
        // Whole frames are stepped, so the end may be passed: 50 ms takes 4 frames, 64 ms in all.
        while (time.monotonic() < end) {
            time.frame(16ms);
            QApplication::processEvents();
        }
    }

    GalleryView& view() { return *launcher.shown()->view(); }
    vexo::Screen* topScreen() {
        // The result is a borrowed pointer, good only while the screen stays on the router's
        // stack.
        const auto& stack = router->stack().elements();
        return stack.empty() ? nullptr : stack.back().get();
    }
    GalleryVideoPage& page(int index) {
        // Ask only for a page the pager keeps alive, the shown one or a neighbour, since the
        // reference is taken from this pointer.
        GalleryVideoPage* found = view().pager().videoAt(index);
        EXPECT_NE(found, nullptr);
        return *found;
    }

    void mouseAt(QEvent::Type type, QPoint at) {
        QWidget* target = window->childAt(at);
        ASSERT_NE(target, nullptr);
        test::mouse(*target, type, target->mapFrom(window.get(), QPointF(at)));
    }
    void clickAt(QPoint at) {
        mouseAt(QEvent::MouseButtonPress, at);
        mouseAt(QEvent::MouseButtonRelease, at);
    }
    QPoint centreOf(QWidget& widget, QRectF rect) {
        // The rectangle is in the widget's own coordinates; the result is a point of the window,
        // as clickAt() wants.
        return widget.mapTo(window.get(), rect.center().toPoint());
    }

    // Opens v0 and lets its download finish: it plays.
    void openPlaying() {
        // The gallery has to open first, because its page is what creates fetchers[0].
        open(videos(2, 0));
        fetchers[0]->move(FileDownloadStatus::done);
        frames(100ms);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(players[0]);
        ASSERT_EQ(page(0).video().state(), PlayerState::playing);
    }

    test::FakeTime time;
    std::unique_ptr<vexo::XRouter> router;
    std::unique_ptr<QWidget> window;
    // Indexing a missing page inserts a null pointer, so ASSERT_TRUE(fetchers[i]) checks whether
    // that page ever asked for its download.
    std::map<int, std::shared_ptr<FakeFetcher>> fetchers;
    std::map<int, std::shared_ptr<FakePlayer>> players;
    int shares = 0;
    int removals = 0;
    GalleryScreenLauncher launcher{[this] { return router.get(); }};
};

TEST_F(GalleryVideoPageTest, TheDiscSpinsShowsProgressThenTheVideoPlaysWithSound) {
    open(videos(2, 0));
    ASSERT_TRUE(fetchers[0]);
    // Exactly one request for the shown page, at priority 100.
    EXPECT_EQ(fetchers[0]->priorities, (std::vector<std::int64_t>{100}));
    EXPECT_EQ(page(0).disc().status(), CenterStatusState::buffering);

    // Both numbers are set before move(), so the page finds 500 of 2000 bytes, a quarter, when the
    // status changes.
    fetchers[0]->length = 2000;
    fetchers[0]->bytes = 500;
    fetchers[0]->move(FileDownloadStatus::downloading);
    frames(50ms);
    EXPECT_EQ(page(0).disc().status(), CenterStatusState::progress);

    fetchers[0]->move(FileDownloadStatus::done);
    frames(300ms);
    ASSERT_TRUE(players[0]);
    EXPECT_EQ(page(0).video().state(), PlayerState::playing);
    EXPECT_FALSE(page(0).video().muted());
    // The index fixes the order as well: looping is the third call the player receives, and it
    // comes from the item's loop flag.
    EXPECT_EQ(players[0]->calls[2], "looping 1");
    ASSERT_NE(page(0).videoView(), nullptr);
    EXPECT_EQ(page(0).disc().status(), CenterStatusState::hidden);
    // The frames fill the fitted rectangle: the middle of the window shows the clip's colour.
    const QImage shot = test::grabImage(*window);
    // The fitted clip spans y 287.5 to 512.5, so y 300 is just inside its top edge and well away
    // from the disc in the centre.
    EXPECT_EQ(shot.pixelColor(200, 300).rgb(), players[0]->frameColor.rgb());

    // Paging away stops it: muted, its player torn down once the page is off screen.
    test::key(view(), Qt::Key_Right);
    frames(400ms);
    // The page has dropped its player by now; the map's share of it keeps the count readable.
    EXPECT_EQ(players[0]->tornDown, 1);
    EXPECT_TRUE(page(0).video().muted());
    EXPECT_EQ(page(0).videoView(), nullptr);
    ASSERT_TRUE(fetchers[1]);
    // Only the last request is compared, since the page may have asked at another priority while
    // it was still a neighbour.
    EXPECT_EQ(fetchers[1]->priorities.back(), 100);
}

TEST_F(GalleryVideoPageTest, TheTileFliesToTheFittedVideoWhichTakesOverAndFliesBackOnClose) {
    GalleryArgs args = videos(1, 0);
    const QRect tile(20, 40, 160, 90);
    // videos() sets no flight source, so this test adds one for a tile of its own.
    args.items[0].flightSource = [this, tile]() -> std::optional<GalleryFlightSource> {
        QImage picture(tile.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::darkCyan);
        return GalleryFlightSource{
            QRect(window->mapToGlobal(tile.topLeft()), tile.size()), picture, {12, 12, 12, 12}};
    };
    // 1280 × 720 fitted into 400 × 800.
    const QRectF fitted(0, 287.5, 400, 225);
    // Opens directly, because open() would run 450 ms of frames and the flight would be over
    // before the first check.
    launcher.openGallery(window.get(), std::move(args));
    frames(32ms);
    const std::shared_ptr<GalleryScreen> screen = launcher.shown(); // held through the close
    ASSERT_TRUE(screen);
    GalleryView& shell = *screen->view();
    vexo::MediaFlight& flight = shell.flight();
    EXPECT_TRUE(flight.covering());
    auto frame = flight.frame(std::nullopt, QRectF(shell.rect()));
    ASSERT_TRUE(frame) << "the tile's picture flies";
    EXPECT_LT(frame->rect.top(), fitted.top()) << "still on its way from the tile";
    // opacity is a callable that may be unset, so it is checked before it is called.
    ASSERT_TRUE(page(0).disc().opacity);
    EXPECT_LT(page(0).disc().opacity(), 1.0) << "the disc fades in with the flight";
    frames(450ms);
    EXPECT_TRUE(flight.landed()) << "the page takes over from the flight";
    EXPECT_EQ(page(0).disc().opacity(), 1.0);
    EXPECT_FALSE(flight.covering());

    fetchers[0]->move(FileDownloadStatus::done);
    frames(100ms);
    ASSERT_NE(page(0).videoView(), nullptr);
    // The view has to be visible now, or finding it hidden during the close would prove nothing.
    EXPECT_TRUE(page(0).videoView()->isVisible());

    // Closing flies the fitted video back; the player's view keeps out of the flight's way.
    GalleryVideoPage& shown = page(0);
    // The view, flight and page were fetched before this key because view() and page() go through
    // launcher.shown(), which is empty after the close.
    test::key(shell, Qt::Key_Escape);
    frames(32ms);
    EXPECT_TRUE(flight.closing());
    frame = flight.frame(std::nullopt, QRectF(shell.rect()));
    ASSERT_TRUE(frame);
    // Two frames into the close, the width lies strictly between the tile's 160 and the fitted
    // 400: the flight has started and not arrived.
    EXPECT_GT(frame->rect.width(), tile.width());
    EXPECT_LT(frame->rect.width(), fitted.width());
    ASSERT_NE(shown.videoView(), nullptr);
    // The view still exists but is hidden, so the player's picture is not drawn over the flying
    // one.
    EXPECT_FALSE(shown.videoView()->isVisible());
    frames(450ms);
    EXPECT_FALSE(launcher.shown());
}

TEST_F(GalleryVideoPageTest, AClickShowsTheControlsWhichHideAfterFourSecondsOfPlay) {
    openPlaying();
    EXPECT_FALSE(view().chrome().visible());
    clickAt({200, 200});
    // Covers the wait for a possible double click and the fade, yet stays well short of the four
    // seconds.
    frames(700ms);
    EXPECT_TRUE(view().chrome().visible());
    EXPECT_TRUE(page(0).actionRow().isVisible());
    EXPECT_EQ(page(0).disc().status(), CenterStatusState::pause);
    const int scrubberTop = page(0).scrubber().geometry().top();
    // The limit works out at y 704 in the 800 px window.
    EXPECT_LT(scrubberTop, 800 - 44 - 52) << "above the action row";

    frames(4500ms);
    EXPECT_FALSE(view().chrome().visible());
    EXPECT_FALSE(page(0).actionRow().isVisible());
    // QRect's bottom() is top + height - 1, so one is added to get the edge itself.
    EXPECT_EQ(page(0).scrubber().geometry().bottom() + 1, 800) << "collapsed on the bottom edge";
    EXPECT_EQ(page(0).disc().status(), CenterStatusState::hidden);

    // Space pauses; paused, the controls stay.
    test::key(view(), Qt::Key_Space);
    frames(50ms);
    EXPECT_EQ(page(0).video().state(), PlayerState::paused);
    // The controls had already hidden, so this click brings them back while the video is paused.
    clickAt({200, 200});
    // Longer than the four seconds, so the controls would be gone if the countdown ran during a
    // pause.
    frames(5000ms);
    EXPECT_TRUE(view().chrome().visible());
    EXPECT_EQ(page(0).disc().status(), CenterStatusState::play);
    // The disc plays it again.
    clickAt(centreOf(page(0), page(0).discRect()));
    frames(700ms);
    EXPECT_EQ(page(0).video().state(), PlayerState::playing);
}

TEST_F(GalleryVideoPageTest, DraggingTheScrubberSeeksAsItMovesAndHoldsTheControls) {
    openPlaying();
    clickAt({200, 200});
    frames(700ms);
    VideoScrubberPanel& scrubber = page(0).scrubber();
    const QRectF bar = scrubber.barRect();
    const QPoint start = scrubber.mapTo(window.get(), QPointF(bar.left(), 22).toPoint());
    // The drag runs from the bar's left end to its centre, from the clip's start to its middle.
    const QPoint middle = scrubber.mapTo(window.get(), bar.center().toPoint());
    // Drops the calls made while starting to play, so the log holds only what the scrub causes.
    players[0]->calls.clear();

    test::mouse(scrubber, QEvent::MouseButtonPress, scrubber.mapFrom(window.get(), start));
    for (int i = 1; i <= 20; ++i) {
        // Twenty moves of 10 ms make 200 ms, much denser than the seeks are allowed to be.
        time.advance(10ms);
        test::mouse(scrubber, QEvent::MouseMove,
                    scrubber.mapFrom(window.get(), start + (middle - start) * i / 20));
    }
    // The button is still down, and the pointer rests for longer than the controls would otherwise
    // stay.
    frames(5000ms);
    EXPECT_TRUE(view().chrome().visible()) << "a scrub holds the controls";
    test::mouse(scrubber, QEvent::MouseButtonRelease, scrubber.mapFrom(window.get(), middle));
    frames(50ms);
    std::vector<QString> seeks;
    for (const QString& call : players[0]->calls) {
        if (call.startsWith(QLatin1String("seek"))) {
            seeks.push_back(call);
        }
    }
    // Down, then one per 33 ms over 200 ms of moves, then the release.
    ASSERT_GE(seeks.size(), 6u);
    // One seek on press, about six during the moves and one on release make eight. Without the
    // limit on their rate, the twenty moves alone would give far more.
    EXPECT_LE(seeks.size(), 8u);
    EXPECT_EQ(seeks.front(), "seek 0");
    EXPECT_EQ(seeks.back(), QStringLiteral("seek %1").arg(5000, 0, 10))
        << seeks.back().toStdString();
    // Counted in whole frames, 64 ms and 3904 ms have passed since the release, 3968 in all and
    // just under 4 s. The next 200 ms bring it to 4176, so the controls must be gone.
    frames(3900ms);
    EXPECT_TRUE(view().chrome().visible()) << "release restarts the full 4 s";
    frames(200ms);
    EXPECT_FALSE(view().chrome().visible());
}

TEST_F(GalleryVideoPageTest, TheSpeedSheetSetsTheRateAndTheButtonReadsIt) {
    openPlaying();
    clickAt({200, 200});
    frames(700ms);
    VideoActionRow& row = page(0).actionRow();
    // The button is sized to its text: 44 px at normal speed, 66 px once it has 1.5 to show.
    EXPECT_EQ(row.rowLayout().speed.width(), 44);
    clickAt(centreOf(row, row.rowLayout().speed));
    frames(400ms);
    // The cast gives null when another screen, such as the gallery itself, is on top.
    auto* sheet = dynamic_cast<VideoSpeedSheet*>(topScreen());
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->rows().size(), 4u);

    // The third of the four rows is the one for 1.5.
    QWidget* faster = sheet->rows()[2];
    test::click(*faster);
    frames(400ms);
    EXPECT_EQ(page(0).video().baseRate(), 1.5);
    EXPECT_EQ(players[0]->calls.back(), "speed 1.5");
    EXPECT_EQ(row.rowLayout().speed.width(), 66);

    // The barrier closes it without a change.
    clickAt(centreOf(row, row.rowLayout().speed));
    frames(400ms);
    // Makes sure the sheet did open again, so that its absence after the next click means it was
    // closed.
    ASSERT_NE(dynamic_cast<VideoSpeedSheet*>(topScreen()), nullptr);
    clickAt({200, 100});
    frames(400ms);
    EXPECT_EQ(dynamic_cast<VideoSpeedSheet*>(topScreen()), nullptr);
    EXPECT_EQ(page(0).video().baseRate(), 1.5);

    // Both rectangles are optional; they are there because videos() gives the item a share and a
    // remove action.
    clickAt(centreOf(row, *row.rowLayout().share));
    clickAt(centreOf(row, *row.rowLayout().remove));
    EXPECT_EQ(shares, 1);
    EXPECT_EQ(removals, 1);
}

// With the controls shown, Tab from the gallery reaches the video's controls by their names: the
// disc's Pause, the scrubber and the buttons. While the keyboard is on one of them the controls
// stay up; the arrows on the scrubber seek 5 s within the video, and Space presses the button
// the focus is on.
TEST_F(GalleryVideoPageTest, TabReachesTheVideosControlsWhichStayUpWhileTheKeyboardIsOnThem) {
    openPlaying();
    clickAt({200, 200});
    frames(700ms);
    ASSERT_TRUE(page(0).actionRow().isVisible());
    // Starts Tab from a known place, the gallery itself, with the controls already shown.
    view().setFocus(Qt::OtherFocusReason);
    QStringList reached;
    QWidget* remove = nullptr;
    // A fixed number of steps, enough to pass the controls. A name may come up twice, so the test
    // checks that each control is reached, not in which order.
    for (int i = 0; i < 14; ++i) {
        test::tab(*window);
        QWidget* focused = QApplication::focusWidget();
        QAccessibleInterface* node =
            focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
        if (node) {
            reached << node->text(QAccessible::Name);
            if (node->text(QAccessible::Name) == l10n().galleryDeleteAction()) {
                // Kept for the Space press further down, which needs the widget that carries this
                // name.
                remove = focused;
            }
        }
    }
    for (const QString& name :
         {l10n().galleryPause(), l10n().galleryPlaybackPosition(), l10n().galleryShareAction(),
          l10n().galleryPlaybackSpeed(), l10n().galleryDeleteAction()}) {
        EXPECT_TRUE(reached.contains(name))
            << name.toStdString()
            << " is reached; reached: " << reached.join(QStringLiteral(" | ")).toStdString();
    }

    VideoScrubberPanel& scrubber = page(0).scrubber();
    // The Tab reason makes this count as focus from the keyboard, not from a click.
    scrubber.setFocus(Qt::TabFocusReason);
    frames(5000ms);
    EXPECT_TRUE(view().chrome().visible()) << "the keyboard on the scrubber holds the controls";
    {
        const QString folder = QDir(QCoreApplication::applicationDirPath())
                                   .absoluteFilePath(QStringLiteral("../screens"));
        // The picture goes into a screens folder beside the program's own directory, for looking
        // at; no check depends on it.
        QDir().mkpath(folder);
        test::grabImage(*window).save(folder + QStringLiteral("/gallery-video-scrubber-focus.png"));
    }
    // The position is set first and then announced, so the scrubber counts from 3 s.
    players[0]->at = 3000ms;
    players[0]->changed();
    players[0]->calls.clear();
    test::key(scrubber, Qt::Key_Right);
    test::key(scrubber, Qt::Key_Left);
    frames(50ms);
    // Right gives 3000 + 5000 = 8000. Left counts from 3000 again, not from 8000, and 3000 - 5000
    // is held at 0.
    EXPECT_EQ(players[0]->calls, (std::vector<QString>{"seek 8000", "seek 0"}))
        << "5 s on, then 5 s back to the start at the most";
    EXPECT_EQ(view().centralIndex().value(), 0) << "the arrows seek instead of turning the page";

    ASSERT_NE(remove, nullptr);
    remove->setFocus(Qt::TabFocusReason);
    // The key goes to the focused button, since Space sent to the gallery itself would pause the
    // video.
    test::key(*remove, Qt::Key_Space);
    frames(50ms);
    EXPECT_EQ(removals, 1) << "Space presses the focused Delete";
    EXPECT_EQ(page(0).video().state(), PlayerState::playing) << "and does not pause the video";

    // Off the controls, they hide again after the 4 s of play.
    view().setFocus(Qt::OtherFocusReason);
    frames(4500ms);
    EXPECT_FALSE(view().chrome().visible());
}

TEST_F(GalleryVideoPageTest, AFailedDownloadShowsItsWordsAndNoDisc) {
    open(videos(1, 0));
    fetchers[0]->move(FileDownloadStatus::cancelled);
    frames(300ms);
    // A cancelled download ends in the errored state with its own error value, and the disc stays
    // away so that the words stand alone.
    EXPECT_EQ(page(0).video().state(), PlayerState::errored);
    EXPECT_EQ(page(0).disc().status(), CenterStatusState::hidden);
    EXPECT_EQ(page(0).video().error(), video_errors::cancelled);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
