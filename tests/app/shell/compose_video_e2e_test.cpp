// A video through the compose page of the running program against the simulator, with the
// host's drop, file, probe, player and exporter plug-ins served in this process as Orvane serves
// them: Alice drops a ten-second clip with sound on her chat with Bob, drags the trim track's
// handles with the mouse to keep 2 s to 5 s, mutes it and sends it; Bob's copy is three seconds
// long without a sound track, and its bubble reads 0:03.

#include "app/core/files/file_service.h"
#include "app/core/platform/private_temp_root.h"
#include "app/models/assets/asset_metrics.h"
#include "app/models/message_mapper.h"
#include "app/pages/chat/chat_attachments.h"
#include "native/vexo/drop_plugin.h"
#include "native/vexo/file_plugin.h"
#include "native/vexo/media_engine.h"
#include "native/vexo/media_toolkit/safe_demuxer.h"
#include "native/vexo/video_export/video_exporter_plugin.h"
#include "native/vexo/video_frame_source.h"
#include "native/vexo/video_probe_plugin.h"
#include "tests/app/shell/compose_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/in_process_video_host.h"
#include "tests/support/run_task.h"
#include "vexo/src/media/compose/compose_page.h"
#include "vexo/src/media/compose/compose_video.h"
#include "vexo/src/media/compose/draw_tool_screen.h"
#include "vexo/src/media/compose/trim_scrubber_view.h"
#include "vexo/src/media/editors/crop_editor.h"
#include "vexo/src/media/editors/draw_editor.h"
#include "vexo/src/media/media_commands_bar.h"
#include "vexo/src/media/touch.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::runTask;
using test::waitUntil;
using test::widgetsOf;

// Ten seconds at 10 frames a second, a key frame every second, with a tone in both channels.
orvane::test::TestVideo tenSecondsWithSound() {
    orvane::test::TestVideo video;
    video.codec = orvane::test::TestVideo::Codec::H264;
    video.size = {160, 120};
    video.framesPerSecond = 10;
    video.frames = 100;
    video.keyFrameInterval = 10;
    video.toneHz = 440;
    return video;
}

// Two seconds of a clip whose left half is red and right half blue, without sound.
orvane::test::TestVideo redBesideBlue() {
    orvane::test::TestVideo video;
    video.codec = orvane::test::TestVideo::Codec::H264;
    video.size = {160, 120};
    video.framesPerSecond = 10;
    video.frames = 20;
    video.paint = [](int, QSize size) {
        QImage frame(size, QImage::Format_RGB32);
        frame.fill(QColor(0, 0, 220));
        QPainter(&frame).fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(220, 0, 0));
        return frame;
    };
    return video;
}

enum class Shade { red, blue, black, other, any };

Shade shadeOf(QRgb pixel) {
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    if (r < 40 && g < 40 && b < 40) {
        return Shade::black;
    }
    if (r > 150 && g < 70 && b < 70) {
        return Shade::red;
    }
    if (b > 150 && r < 70 && g < 70) {
        return Shade::blue;
    }
    return Shade::other;
}

const char* nameOf(Shade shade) {
    switch (shade) {
    case Shade::red:
        return "red";
    case Shade::blue:
        return "blue";
    case Shade::black:
        return "black";
    case Shade::other:
    case Shade::any:
        break;
    }
    return "another colour";
}

void tap(QWidget& widget) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, widget.rect().center());
}

class ComposeVideoLaunchTest : public test::ComposeLaunchFixture {
protected:
    void SetUp() override {
        ComposeLaunchFixture::SetUp();
        videoHost = std::make_unique<test::InProcessVideoHost>(messengers);
        drops = std::make_shared<orvane::DropPlugin>(
            PrivateTempRoot::open().folder(PrivateTempRoot::kDrops),
            [this]() -> QWindow* { return _root ? _root->windowHandle() : nullptr; });
        orvane::PluginRegistrar registrar(messengers.host());
        drops->registerWith(registrar);
        files->registerWith(registrar);
        probes->registerWith(registrar);
        exporter->registerWith(registrar);
    }

    void TearDown() override {
        ComposeLaunchFixture::TearDown();
        videoHost.reset();
        drops.reset();
    }

    // `path` dropped from the desktop on the middle of `target`, as the window receives it.
    void dropOn(QWidget& target, const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPointF at = target.mapTo(target.window(), QRectF(target.rect()).center());
        QWindow& window = *_root->windowHandle();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &enter);
        QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &dropped);
    }

    // A mouse drag on the trim track from `from` to `to`, both fractions of the frames' width
    // measured from the start of the frames (handles excluded).
    static void dragTrack(vexo::TrimScrubberView& scrubber, double fromX, double toX) {
        const QRect track = scrubber.trackRect();
        const double frames = track.width() - 2 * vexo::trim_rules::kHandleWidth;
        const double y = track.center().y();
        const auto at = [&](double x) {
            return QPointF(track.left() + vexo::trim_rules::kHandleWidth + x * frames, y);
        };
        test::press(scrubber, at(fromX));
        for (int step = 1; step <= 5; ++step) {
            test::mouse(scrubber, QEvent::MouseMove, at(fromX + (toX - fromX) * step / 5));
        }
        test::release(scrubber, at(toX));
    }

    // Bob's copy of Alice's video message, once it arrived.
    std::optional<proto::Message> bobsVideoMessage() {
        for (const proto::Message& held :
             bob->graph().dialogServices().dialogs.blocFor(direct).messages()) {
            const auto content = proto::contentOf(held.content().toByteArray());
            if (held.messageId() > 0 && content &&
                std::holds_alternative<proto::ContentContentVideo>(content->content())) {
                return held;
            }
        }
        return std::nullopt;
    }

    // The file of `media` as Bob's client downloads it.
    QString downloadedByBob(const proto::MediaFile& media) {
        const auto& info = media.file();
        return runTask(bob->graph().services().get<FileService>().ensureFile(
                           info.fileId(), info.checksum().toByteArray(), info.iv().toByteArray(),
                           info.key().toByteArray(), info.name(), 0))
            .path;
    }

    // Alice drops `clip` on her chat with Bob; the compose page, once its player has the clip.
    bool launchWatchingDrops(QSize window) {
        launchAliceBesideBob(window);
        return waitUntil([&] { return drops->isWatchingWindow(); }, 20s);
    }

    std::shared_ptr<vexo::ComposePage> composeDropped(const QString& clip) {
        ChatView* chat = openFromList(direct);
        if (!chat) {
            return nullptr;
        }
        dropOn(*chat, clip);
        std::shared_ptr<vexo::ComposePage> page;
        if (!waitUntil(
                [&] {
                    page = active<vexo::ComposePage>();
                    return page && page->model().focusedEntry().video() &&
                           page->model().focusedEntry().video()->isInitialized();
                },
                20s)) {
            return nullptr;
        }
        return page;
    }

    vexo::MediaCommandsBar* commands() {
        QWidget* pageView = named(QStringLiteral("ComposePage"));
        auto bars = pageView ? widgetsOf<vexo::MediaCommandsBar>(*pageView)
                             : std::vector<vexo::MediaCommandsBar*>{};
        return bars.size() == 1 ? bars.front() : nullptr;
    }

    // The tool's view named `name` that shows now (one that closed before may linger).
    QWidget* shownTool(const QString& name) {
        QWidget* tool = nullptr;
        waitUntil(
            [&] {
                for (QWidget* found : _root->findChildren<QWidget*>(name)) {
                    if (found->isVisible()) {
                        tool = found;
                    }
                }
                return tool != nullptr;
            },
            20s);
        return tool;
    }

    // The page back on top, the tools gone, with the item's camera at rest.
    bool backOnPage(const std::shared_ptr<vexo::ComposePage>& page) {
        vexo::ComposeEntry& entry = page->model().focusedEntry();
        return waitUntil(
            [&] {
                for (const QString& tool :
                     {QStringLiteral("CropTool"), QStringLiteral("DrawTool")}) {
                    for (QWidget* found : _root->findChildren<QWidget*>(tool)) {
                        if (found->isVisible()) {
                            return false;
                        }
                    }
                }
                return active<vexo::ComposePage>() == page && entry.isCameraPlaced() &&
                       !entry.cameraAnimator().isAnimating();
            },
            20s);
    }

    // The page as painted, once the video shows a frame at `probe` (a point of the page).
    QImage pagePicture(QPointF probe) {
        QWidget* pageView = named(QStringLiteral("ComposePage"));
        QImage picture;
        waitUntil(
            [&] {
                picture = pageView->grab().toImage();
                return shadeOf(picture.pixel(probe.toPoint())) != Shade::black;
            },
            10s);
        return picture;
    }

    QTemporaryDir desktop;
    std::unique_ptr<test::InProcessVideoHost> videoHost;
    std::shared_ptr<orvane::DropPlugin> drops;
    std::shared_ptr<orvane::FilePlugin> files = std::make_shared<orvane::FilePlugin>();
    std::shared_ptr<orvane::VideoProbePlugin> probes = std::make_shared<orvane::VideoProbePlugin>();
    std::shared_ptr<orvane::VexoVideoExporterPlugin> exporter =
        std::make_shared<orvane::VexoVideoExporterPlugin>(
            orvane::VideoExportEngineFactory([]() -> orvane::VideoExportEngine* {
                orvane::MediaEngine* engine = orvane::mediaEngine();
                return engine ? engine->exporter() : nullptr;
            }));
};

TEST_F(ComposeVideoLaunchTest, ADroppedClipTrimmedAndMutedReachesBobAsThreeSilentSeconds) {
    const QString clip = QDir(desktop.path()).filePath(QStringLiteral("walk.mp4"));
    ASSERT_TRUE(orvane::test::writeTestVideo(clip, tenSecondsWithSound()));
    launchAliceBesideBob({1200, 800});
    ASSERT_TRUE(waitUntil([&] { return drops->isWatchingWindow(); }, 20s));
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    dropOn(*chat, clip);

    std::shared_ptr<vexo::ComposePage> page;
    ASSERT_TRUE(waitUntil([&] { return (page = active<vexo::ComposePage>()) != nullptr; }, 20s))
        << "the dropped clip opens the compose page";
    vexo::ComposeVideo* video = page->model().focusedEntry().video();
    ASSERT_NE(video, nullptr);
    vexo::TrimScrubberView* scrubber = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            QWidget* strip = named(QStringLiteral("ComposeStrip"));
            if (!strip) {
                return false;
            }
            const auto found = widgetsOf<vexo::TrimScrubberView>(*strip);
            scrubber = found.empty() ? nullptr : found.front();
            return scrubber && scrubber->isVisible() && scrubber->trackRect().width() > 100;
        },
        20s))
        << "the trim track shows once the player has the clip";
    ASSERT_NEAR(double(video->player()->value().duration.count()), 10000, 100);

    // The start handle to a fifth, the end handle to the half, then the sound off.
    dragTrack(*scrubber, -0.005, 0.2);
    dragTrack(*scrubber, 1.005, 0.5);
    test::click(*scrubber, QRectF(scrubber->muteRect()).center());
    const vexo::VideoEditValues& edit = video->videoEdit();
    ASSERT_TRUE(edit.trimStart && edit.trimEnd) << "both handles moved";
    EXPECT_NEAR(double(edit.trimStart->count()), 2000, 30);
    EXPECT_NEAR(double(edit.trimEnd->count()), 5000, 30);
    EXPECT_TRUE(edit.muted);
    saveWindow(QStringLiteral("compose-video-trimmed-muted"));

    QWidget* pageView = named(QStringLiteral("ComposePage"));
    ASSERT_NE(pageView, nullptr);
    test::key(*pageView, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "Enter sends";

    std::optional<proto::Message> received;
    ASSERT_TRUE(waitUntil([&] { return (received = bobsVideoMessage()).has_value(); }, 60s))
        << "Bob receives the video";
    const auto content = proto::contentOf(received->content().toByteArray());
    ASSERT_TRUE(content);
    const auto& sent = std::get<proto::ContentContentVideo>(content->content()).video;
    const MessageContent shown =
        MessageMapper::contentOf(received->content().toByteArray(), std::nullopt, false);
    ASSERT_TRUE(shown.asset && shown.asset->duration);
    EXPECT_EQ(formatMediaDuration(*shown.asset->duration), QStringLiteral("0:03"))
        << "the bubble's length";

    const auto file = orvane::SafeDemuxer::open(downloadedByBob(sent.file()));
    ASSERT_NE(file, nullptr) << "Bob's copy is a video";
    EXPECT_NEAR(double(orvane::VideoFrameSource::roundedMs(file->durationSeconds())), 3000, 100)
        << "three seconds, give or take a frame";
    EXPECT_GE(file->videoStream(), 0);
    EXPECT_LT(file->audioStream(), 0) << "no sound track";
}

// A cropped video shows through its crop on the page, as it will be sent: its frame is cut to
// the crop, turned and mirrored as the crop says, and nothing of it shows outside.
TEST_F(ComposeVideoLaunchTest, ACroppedClipShowsOnThePageAsItWillBeSent) {
    struct Case {
        const char* name;
        std::size_t button; // of the crop tool's row: cancel, rotate, mirror, aspect, done
        double aspect;      // of what is kept, width over height (0: as the turn leaves it)
        // What shows a little inside the kept rect's left, right, top and bottom edges.
        Shade left, right, top, bottom;
    };
    const Case cases[] = {
        {"square", 3, 1.0, Shade::red, Shade::blue, Shade::any, Shade::any},
        {"mirrored", 2, 4.0 / 3, Shade::blue, Shade::red, Shade::any, Shade::any},
        // A quarter turn to the left: the left half goes to the bottom.
        {"turned", 1, 0, Shade::any, Shade::any, Shade::blue, Shade::red},
    };
    const QString clip = QDir(desktop.path()).filePath(QStringLiteral("halves.mp4"));
    ASSERT_TRUE(orvane::test::writeTestVideo(clip, redBesideBlue()));
    ASSERT_TRUE(launchWatchingDrops({1200, 800}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto page = composeDropped(clip);
        ASSERT_NE(page, nullptr) << "the dropped clip opens the compose page with its player";
        vexo::ComposeEntry& entry = page->model().focusedEntry();
        ASSERT_NE(commands(), nullptr);
        tap(commands()->command(vexo::MediaGlyph::crop));
        QWidget* tool = shownTool(QStringLiteral("CropTool"));
        ASSERT_NE(tool, nullptr);
        auto controls = widgetsOf<vexo::CropControls>(*tool);
        ASSERT_EQ(controls.size(), 1U);
        auto buttons = widgetsOf<vexo::Touch>(*controls.front());
        ASSERT_EQ(buttons.size(), 5U);
        tap(*buttons[c.button]);
        QTest::qWait(400); // the crop settles before Done takes it
        tap(*buttons[4]);
        ASSERT_TRUE(backOnPage(page));
        ASSERT_TRUE(waitUntil([&] { return entry.video()->videoEdit().crop.has_value(); }, 10s))
            << "the crop is one of the video's edits";
        const auto& crop = entry.video()->videoEdit().crop;

        const QRectF kept =
            entry.cropOutputCamera().mapRect(QRectF(0, 0, crop->outputWidth, crop->outputHeight));
        if (c.aspect > 0) {
            EXPECT_NEAR(kept.width() / kept.height(), c.aspect, 0.03);
        }
        // Back on the page, the video sits between its close button and its strip again.
        QWidget* close = named(QStringLiteral("ComposeClose"));
        QWidget* strip = named(QStringLiteral("ComposeStrip"));
        ASSERT_TRUE(close && strip);
        EXPECT_GE(kept.top(), close->geometry().bottom()) << "below the close button";
        EXPECT_LE(kept.bottom(), strip->geometry().top()) << "above the strip";
        const QImage shown = pagePicture(kept.center());
        const double inset = 6;
        const auto at = [&](double x, double y) { return shadeOf(shown.pixel(int(x), int(y))); };
        const double cx = kept.center().x();
        const double cy = kept.center().y();
        const std::pair<const char*, std::pair<Shade, Shade>> edges[] = {
            {"left", {c.left, at(kept.left() + inset, cy)}},
            {"right", {c.right, at(kept.right() - inset, cy)}},
            {"top", {c.top, at(cx, kept.top() + inset)}},
            {"bottom", {c.bottom, at(cx, kept.bottom() - inset)}},
        };
        for (const auto& [edge, expected] : edges) {
            if (expected.first == Shade::any) {
                EXPECT_NE(expected.second, Shade::black) << edge << " shows the video";
            } else {
                EXPECT_EQ(expected.second, expected.first)
                    << edge << " shows " << nameOf(expected.second);
            }
        }
        const QRectF fit = entry.fitRect().value();
        // Outside what is kept, within the item's rect, the page stays black.
        for (const QPointF outside :
             {QPointF(kept.left() - inset, cy), QPointF(kept.right() + inset, cy),
              QPointF(cx, kept.top() - inset), QPointF(cx, kept.bottom() + inset)}) {
            if (fit.contains(outside)) {
                EXPECT_EQ(at(outside.x(), outside.y()), Shade::black)
                    << "at " << outside.x() << "," << outside.y();
            }
        }
        saveWindow(QStringLiteral("compose-video-crop-%1").arg(QLatin1String(c.name)));
        page->handleCancel();
        ASSERT_TRUE(
            waitUntil([&] { return named(QStringLiteral("ComposePage")) == nullptr; }, 20s));
    }
}

// A clip with its sound on waits for a tap: a finger's tap beside the play disc does nothing, one
// on the disc plays it, and while it plays a click anywhere on it pauses it.
TEST_F(ComposeVideoLaunchTest, ATapOnThePlayDiscPlaysTheClipAndAClickWhilePlayingPausesIt) {
    const QString clip = QDir(desktop.path()).filePath(QStringLiteral("halves.mp4"));
    ASSERT_TRUE(orvane::test::writeTestVideo(clip, redBesideBlue()));
    ASSERT_TRUE(launchWatchingDrops({1200, 800}));
    const auto page = composeDropped(clip);
    ASSERT_NE(page, nullptr) << "the dropped clip opens the compose page with its player";
    vexo::ComposeEntry& entry = page->model().focusedEntry();
    vexo::ComposeVideo& video = *entry.video();
    QWidget* pageView = named(QStringLiteral("ComposePage"));
    ASSERT_NE(pageView, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !entry.fitRect().value().isEmpty(); }, 10s));
    QTest::qWait(500); // the page has slid in and takes pointers
    ASSERT_FALSE(video.isPlaying()) << "with its sound on the clip waits for the play control";
    const QPoint disc = entry.fitRect().value().center().toPoint();
    // To the left: fingers find their window by the screen's point, and the test screen ends at
    // 800 pixels.
    const QPoint beside = disc - QPoint(int(entry.fitRect().value().width() / 3), 0);
    static QPointingDevice* screen =
        QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    const auto fingerTap = [&](QPoint at) {
        QTest::touchEvent(pageView, screen).press(0, at);
        QTest::touchEvent(pageView, screen).release(0, at);
    };

    fingerTap(beside);
    QTest::qWait(500);
    EXPECT_FALSE(video.isPlaying()) << "beside the disc a tap does nothing";
    fingerTap(disc);
    ASSERT_TRUE(waitUntil([&] { return video.isPlaying(); }, 10s)) << "the tap on the disc plays";
    QTest::mouseClick(pageView, Qt::LeftButton, Qt::NoModifier, beside);
    EXPECT_TRUE(waitUntil([&] { return !video.isPlaying(); }, 10s)) << "the click paused it";
    QTest::mouseClick(pageView, Qt::LeftButton, Qt::NoModifier, disc);
    EXPECT_TRUE(waitUntil([&] { return video.isPlaying(); }, 10s))
        << "a click on the disc plays it again";
}

// A drawing on a video shows over its frames on the page, scaled to the player as it shows.
TEST_F(ComposeVideoLaunchTest, ADrawingOnAClipShowsOverItsFrames) {
    const QString clip = QDir(desktop.path()).filePath(QStringLiteral("halves.mp4"));
    ASSERT_TRUE(orvane::test::writeTestVideo(clip, redBesideBlue()));
    ASSERT_TRUE(launchWatchingDrops({1200, 800}));
    const auto page = composeDropped(clip);
    ASSERT_NE(page, nullptr);
    vexo::ComposeEntry& entry = page->model().focusedEntry();
    tap(commands()->command(vexo::MediaGlyph::draw));
    std::shared_ptr<vexo::DrawToolScreen> drawTool;
    ASSERT_TRUE(
        waitUntil([&] { return (drawTool = active<vexo::DrawToolScreen>()) != nullptr; }, 20s));
    QWidget* drawView = shownTool(QStringLiteral("DrawTool"));
    ASSERT_NE(drawView, nullptr);
    auto surfaces = widgetsOf<vexo::DrawEditorSurface>(*drawView);
    ASSERT_EQ(surfaces.size(), 1U);
    ASSERT_TRUE(waitUntil([&] { return !entry.cameraAnimator().isAnimating(); }, 10s));
    // Down the blue half at three quarters of the width, in the poster's pixels.
    QWidget& surface = *surfaces.front();
    const QTransform camera = entry.camera().value();
    const auto on = [&](QPointF poster) {
        return surface.mapFrom(surface.window(), camera.map(poster));
    };
    const std::vector<QPointF> line{{120, 20}, {120, 45}, {120, 70}, {120, 100}};
    QTest::mousePress(&surface, Qt::LeftButton, Qt::NoModifier, on(line.front()).toPoint());
    for (std::size_t i = 1; i < line.size(); ++i) {
        QTest::qWait(30);
        const QPointF point = on(line[i]);
        QMouseEvent move(QEvent::MouseMove, point, surface.mapToGlobal(point), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&surface, &move);
    }
    QTest::mouseRelease(&surface, Qt::LeftButton, Qt::NoModifier, on(line.back()).toPoint());
    auto* drawing = dynamic_cast<vexo::ComposePictureDrawing*>(entry.drawing());
    ASSERT_NE(drawing, nullptr);
    ASSERT_EQ(drawing->picture().drawing().strokes().size(), 1U) << "the drag drew one stroke";
    const QColor ink = drawing->picture().drawing().strokeColorFor(0);
    QTest::keyClick(drawView, Qt::Key_Return);
    drawTool.reset();
    ASSERT_TRUE(backOnPage(page));
    ASSERT_TRUE(waitUntil([&] { return entry.video()->videoEdit().overlay.has_value(); }, 10s))
        << "the drawing goes with the video";

    // On the page the poster's pixels are where the camera puts them.
    const QTransform shownCamera = entry.camera().value();
    const QImage shown = pagePicture(shownCamera.map(QPointF(40, 60)));
    // Drawn at the poster's size and scaled up, the line is thin and blends with the blue at its
    // sides: across it, the reddest pixel is far redder than the frame beside it.
    ASSERT_GT(ink.red(), 200) << "the pen's first colour is a red";
    const QPoint across = shownCamera.map(QPointF(120, 60)).toPoint();
    int reddest = 0;
    for (int dx = -4; dx <= 4; ++dx) {
        reddest = std::max(reddest, qRed(shown.pixel(across + QPoint(dx, 0))));
    }
    const QRgb beside = shown.pixel(shownCamera.map(QPointF(100, 60)).toPoint());
    EXPECT_EQ(shadeOf(beside), Shade::blue) << "beside the line the frame shows";
    EXPECT_GT(reddest, qRed(beside) + 60) << "the line shows over the frame";
    saveWindow(QStringLiteral("compose-video-drawn"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
