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
#include "vexo/src/media/compose/trim_scrubber_view.h"

#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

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

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
