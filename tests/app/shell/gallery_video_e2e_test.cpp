// A video in the gallery of the running program, played by the host's real player served in this
// process, against the simulator's demo world with its file host slowed: Alice opens "Project
// Aurora" and clicks Dave's clip; the disc shows the download's ring, then the clip's frames fill
// the page and loop; the speed sheet sets 1.5x and the pill reads it; a scrub to the middle shows
// the middle frame; paging back to the photo before it stops and mutes the clip. Pictures in
// build/<preset>/screens.

#include "app/l10n/current_l10n.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "app/pages/gallery/video_speed_sheet.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "tests/app/shell/shown_gallery.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/support/in_process_video_host.h"
#include "tests/support/read_text.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <algorithm>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

// The seed's clip: 3 s at 12 frames per second of a sun crossing hills under a sky of hue 280,
// from a tenth of the width to nine tenths.
constexpr int kClipHue = 280;
constexpr double kClipMs = 3000;
double sunXAt(double ms) {
    const int frame = static_cast<int>(ms * 12 / 1000);
    return 0.1 + 0.8 * frame / 35.0;
}

class GalleryVideoLaunchTest : public test::DemoWorldLaunchFixture {
protected:
    void SetUp() override {
        DemoWorldLaunchFixture::SetUp();
        videoHost = std::make_unique<test::InProcessVideoHost>(messengers);
    }

    void TearDown() override {
        closeApp();
        videoHost.reset();
        DemoWorldLaunchFixture::TearDown();
    }

    vexo::Screen* topScreen() {
        const auto& stack = app().router().stack().elements();
        return stack.empty() ? nullptr : stack.back().get();
    }

    // A click where a person would click on `widget`, delivered to whatever is there.
    void clickOn(QWidget& widget, QPointF at) {
        QWidget& window = *widget.window();
        test::clickIn(window, widget.mapTo(&window, at.toPoint()));
    }

    // Shows the page's controls (a click on the video) unless they are up, and waits for the
    // footer's slide to end: the action row rests on the chrome's bottom inset and takes taps.
    void showControls(GalleryVideoPage& page, GalleryView& view) {
        if (!page.model().autoHide().visible()) {
            clickOn(page, QPointF(page.width() / 2.0, page.height() / 4.0));
        }
        ASSERT_TRUE(waitUntil([&] { return page.model().autoHide().visible(); }, 10s));
        const auto restsInPlace = [&] {
            const QWidget& row = page.actionRow();
            const double bottom = page.height() - view.chrome().insets().bottom();
            return std::abs(row.geometry().y() + row.height() - bottom) <= 1.0 &&
                   !row.testAttribute(Qt::WA_TransparentForMouseEvents) &&
                   !page.scrubber().testAttribute(Qt::WA_TransparentForMouseEvents);
        };
        ASSERT_TRUE(waitUntil(restsInPlace, 20s)) << "the footer slides in";
    }

    static QImage frameOf(GalleryVideoPage& page) {
        QWidget* view = page.videoView();
        return view ? view->grab().toImage() : QImage();
    }

    // Where the sun's centre is across the frame (0 left, 1 right): the middle of the pale
    // pixels on its row. Nothing without any.
    static std::optional<double> sunX(const QImage& frame) {
        const int y = static_cast<int>(frame.height() * 0.35);
        double sum = 0;
        int count = 0;
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.pixelColor(x, y).green() >= 190) {
                sum += x;
                ++count;
            }
        }
        return count > 0 ? std::optional<double>(sum / count / frame.width()) : std::nullopt;
    }

    std::unique_ptr<test::InProcessVideoHost> videoHost;
};

TEST_F(GalleryVideoLaunchTest, AliceWatchesDavesClipLoopsItSpeedsItUpScrubsAndPagesAway) {
    const ShownChat shown = aliceOpensGroup(QStringLiteral("Project Aurora"), AssetType::video);
    ChatMessageRow* row = shown.row;
    ASSERT_NE(row, nullptr);
    RootHost& root = *_root;
    const QString clipId = row->section()->message().content.asset->fileId;

    // The file host sends the clip slowly, so its download runs for a few seconds.
    gwsim::HttpFault slow;
    slow.bytesPerSecond = 40'000;
    slow.times = 0;
    sim->httpFaults().script({gwsim::HttpRoute::download, clipId}, slow);

    // A click on the tile away from its disc opens the gallery on the clip.
    const std::shared_ptr<GalleryScreen> gallery = test::openGalleryOn(app(), *row);
    ASSERT_NE(gallery, nullptr);
    GalleryView& view = *gallery->view();
    const int clipIndex = view.centralIndex().value();
    const QPointer<GalleryVideoPage> page = view.pager().videoAt(clipIndex);
    ASSERT_TRUE(page);

    EXPECT_TRUE(
        waitUntil([&] { return page->disc().status() == CenterStatusState::progress; }, 20s))
        << "the disc shows the download's ring";
    root.grab().save(screensFolder() + QStringLiteral("/gallery-video-downloading.png"));

    // Then it plays: the clip's frames fill the page.
    ASSERT_TRUE(waitUntil([&] { return page->video().state() == PlayerState::playing; }, 30s));
    ASSERT_TRUE(waitUntil([&] { return !frameOf(*page).isNull() && sunX(frameOf(*page)); }, 10s));
    sim->httpFaults().clear();
    EXPECT_NEAR(page->mediaRect().width(), page->width(), 1.0) << "a wide clip spans the page";
    {
        // Frames arrive on their own clock: a grab may still catch the page between two.
        QImage frame;
        int skyHue = -1;
        EXPECT_TRUE(waitUntil(
            [&] {
                frame = frameOf(*page);
                skyHue = frame.isNull()
                             ? -1
                             : frame.pixelColor(frame.width() / 2, frame.height() / 20).hsvHue();
                return std::abs(skyHue - kClipHue) <= 15;
            },
            10s))
            << "the sky of the clip's hue, not " << skyHue;
        EXPECT_GT(frame.width(), page->width() * 0.95);
    }
    QTest::qWait(300); // the disc fades out
    root.grab().save(screensFolder() + QStringLiteral("/gallery-video-playing.png"));

    // It loops: near the end, then back at the start, playing throughout.
    bool nearEnd = false;
    bool wrapped = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            const double at = double(page->video().position().count());
            EXPECT_NE(page->video().state(), PlayerState::errored);
            nearEnd = nearEnd || at >= kClipMs - 600;
            wrapped = nearEnd && at < 1000;
            return wrapped;
        },
        15s))
        << "the clip starts over after its end";
    // Around the wrap the player may report itself paused for a moment on a busy machine.
    EXPECT_TRUE(waitUntil([&] { return page->video().state() == PlayerState::playing; }, 3s))
        << "and goes on playing";

    // The speed sheet sets 1.5x and the pill reads it.
    showControls(*page, view);
    VideoActionRow& actions = page->actionRow();
    clickOn(actions, actions.rowLayout().speed.center());
    VideoSpeedSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            sheet = dynamic_cast<VideoSpeedSheet*>(topScreen());
            return sheet && sheet->rows().size() == 4;
        },
        10s));
    QTest::qWait(500); // the sheet rises
    test::click(*sheet->rows()[2]);
    ASSERT_TRUE(waitUntil([&] { return page->video().baseRate() == 1.5; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return dynamic_cast<VideoSpeedSheet*>(topScreen()) == nullptr; }));
    showControls(*page, view);
    {
        // Drawn at three times the screen's density, as a high-density screen shows it.
        QImage shot(actions.size() * 3, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(3);
        shot.fill(Qt::black);
        actions.render(&shot);
        const QRect speed = actions.rowLayout().speed.toAlignedRect();
        QImage button = shot.copy(QRect(speed.topLeft() * 3, speed.size() * 3));
        button.setDevicePixelRatio(1);
        button.save(screensFolder() + QStringLiteral("/gallery-video-speed.png"));
        const std::optional<QString> read = test::readText(button);
        ASSERT_TRUE(read) << "tesseract (scripts/packages.txt) is needed to read the pill";
        EXPECT_TRUE(read->contains(QStringLiteral("1.5x"))) << read->toStdString();
    }

    // Paused, a scrub to the middle of the bar shows the middle frame.
    test::key(view, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return page->video().state() == PlayerState::paused; }, 10s));
    showControls(*page, view);
    VideoScrubberPanel& scrubber = page->scrubber();
    const QRectF bar = scrubber.barRect();
    const QPointF start(bar.left() + bar.width() * 0.1, bar.center().y());
    test::mouse(scrubber, QEvent::MouseButtonPress, start);
    for (int i = 1; i <= 10; ++i) {
        test::mouse(scrubber, QEvent::MouseMove, start + (bar.center() - start) * i / 10.0);
        QTest::qWait(20);
    }
    test::mouse(scrubber, QEvent::MouseButtonRelease, bar.center());
    ASSERT_TRUE(waitUntil(
        [&] { return std::abs(page->video().position().count() - kClipMs / 2) < 100; }, 10s))
        << page->video().position().count();
    EXPECT_TRUE(waitUntil(
        [&] {
            const std::optional<double> x = sunX(frameOf(*page));
            return x && std::abs(*x - sunXAt(kClipMs / 2)) < 0.05;
        },
        10s))
        << "the sun stands where the middle frame has it: " << sunX(frameOf(*page)).value_or(-1)
        << " for " << sunXAt(kClipMs / 2);
    root.grab().save(screensFolder() + QStringLiteral("/gallery-video-scrubbed.png"));

    // Playing again, a turn to the page before (Judy's photo) stops the clip: once the turn has
    // settled the clip is out of view, silent, and has let its player go.
    test::key(view, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return page->video().state() == PlayerState::playing; }, 10s));
    test::key(view, Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return view.centralIndex().value() == clipIndex - 1; }, 10s));
    EXPECT_TRUE(waitUntil([&] { return page && !page->videoView(); }, 10s))
        << "the clip out of view lets its player go";
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->video().muted()) << "paging away mutes the clip";
    EXPECT_NE(page->video().state(), PlayerState::playing);
}

// Bob sends Alice a clip whose pictures grow from 320 x 180 to 480 x 270 halfway, as a screen
// recording's or a call's do.
constexpr char kResizingClipSeed[] = R"({
  "users": [
    {"username": "alice", "password": "alice123", "nickname": "Alice"},
    {"username": "bob", "password": "bob12345", "nickname": "Bob"}
  ],
  "contacts": [["alice", "bob"]],
  "messages": [
    {"from": "bob", "to": "alice", "video": {"seconds": 3, "hue": 280, "width": 320,
                                              "height": 180, "laterSize": [480, 270]}}
  ]
})";

class ResizingClipLaunchTest : public GalleryVideoLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = GalleryVideoLaunchTest::simOptions();
        options.seedFile.clear();
        options.seedJson = QByteArray(kResizingClipSeed);
        return options;
    }
};

// The clip plays on through its change of size: the sun crosses into the clip's second half, at
// the new size, rather than standing on the last picture of the first size while the sound goes on.
TEST_F(ResizingClipLaunchTest, AClipWhosePicturesChangeSizePlaysOnThroughTheChange) {
    saveSignIn("alice", "alice123");
    launch().resize(900, 700);
    const QString direct = directDialogOf("alice", "bob");
    app().openChatById(direct);
    // Only a drawn tile takes clicks, as a person can only click what they see.
    ChatMessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            row = rowWith(chatOf(direct), AssetType::video);
            return row && tileOf(*row).gallerySource().has_value();
        },
        30s))
        << "the clip's tile shows";
    const std::shared_ptr<GalleryScreen> gallery = test::openGalleryOn(app(), *row);
    ASSERT_NE(gallery, nullptr);
    GalleryView& view = *gallery->view();
    const QPointer<GalleryVideoPage> page = view.pager().videoAt(view.centralIndex().value());
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return page->video().state() == PlayerState::playing; }, 30s));

    // The first half's sun stays left of the middle; the second half's goes on to nine tenths of
    // the width.
    double furthest = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            EXPECT_NE(page->video().state(), PlayerState::errored);
            furthest = std::max(furthest, sunX(frameOf(*page)).value_or(0));
            return furthest >= 0.75;
        },
        20s))
        << "the sun got no further than " << furthest;
    EXPECT_NE(page->video().state(), PlayerState::errored);
    _root->grab().save(screensFolder() + QStringLiteral("/gallery-video-resized.png"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
