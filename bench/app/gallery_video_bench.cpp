// The gallery's video page at 1200 × 900: one frame of a playing 1080p video with its controls on
// glass, a cached 1080p file from the attach to its first frame on the real player, and the seeks
// a 10 s scrub at 60 Hz sends.

#include "app/core/design/design_motion.h"
#include "app/models/gallery/gallery_video_controls.h"
#include "app/models/gallery/gallery_video_page_model.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/pages/gallery/gallery_video_player.h"
#include "app/pages/gallery/gallery_view.h"
#include "tests/app/models/gallery/gallery_video_fakes.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/fake_time.h"
#include "tests/support/in_process_video_host.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/video/still_video_backend.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/host/texture_registry.h"
#include "vexo/src/video/x_video_player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <array>
#include <benchmark/benchmark.h>
#include <optional>
#include <string>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;
using namespace std::chrono_literals;

// A gallery of one 1080p video whose player holds a still clip fed frame by frame through its
// texture, playing, with the controls shown.
class PlayingVideoGallery {
public:
    PlayingVideoGallery() {
        vexo::setDefaultTextureRegistry(registry.get());
        mailbox = vexo::FrameMailbox::create(registry);
        GalleryArgs args;
        GalleryItem item;
        item.kind = GalleryItem::Kind::video;
        item.sourceId = QStringLiteral("v0/video");
        item.pixelSize = QSize(1920, 1080);
        item.loop = true;
        item.more.share = [] {};
        item.more.remove = [] {};
        item.edit = [] {};
        item.videoController = [this]() -> std::unique_ptr<GalleryVideoController> {
            return std::make_unique<VideoPlayerGalleryVideoController>([this](std::int64_t p) {
                auto fetcher = std::make_shared<test::FakeFetcher>(p);
                fetcher->state = FileDownloadStatus::done;
                GalleryVideoAttachment attachment;
                attachment.fetcher = fetcher;
                attachment.openPlayer = [this]() -> QCoro::Task<std::shared_ptr<InnerVideoPlayer>> {
                    co_return std::make_shared<XVideoInnerPlayer>(
                        vexo::XVideoPlayerController::file(QStringLiteral("/clip.mp4"), &backend));
                };
                return attachment;
            });
        };
        args.items.push_back(std::move(item));
        args.topBar =
            GalleryTopBar{QStringLiteral("Dave"), QStringLiteral("Dec 15 at 14:20"), [] {}};
        motion().setReducedMotion(true); // the controls show at once
        view = std::make_unique<GalleryView>(std::move(args), GalleryViewHooks{});
        view->resize(1200, 900);
        view->show();
        test::waitUntil(
            [&] {
                GalleryVideoPage* page = view->pager().videoAt(0);
                return page && page->video().state() == PlayerState::playing;
            },
            10s);
        view->chrome().setVisible(true);
        QApplication::processEvents();
        motion().setReducedMotion(false);
        // Two pictures taking turns: every frame is one the view has not fitted yet.
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            pictures[i] = QImage(1920, 1080, QImage::Format_RGB32);
            QLinearGradient shade(0, 0, 1920, 1080);
            shade.setColorAt(0, QColor::fromHsv(280, 150, 170));
            shade.setColorAt(1, QColor::fromHsv(200 + 20 * static_cast<int>(i), 160, 120));
            QPainter(&pictures[i]).fillRect(pictures[i].rect(), shade);
        }
        frame = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~PlayingVideoGallery() {
        view.reset();
        vexo::setDefaultTextureRegistry(nullptr);
    }

    std::shared_ptr<vexo::TextureRegistry> registry = std::make_shared<vexo::TextureRegistry>();
    std::shared_ptr<vexo::FrameMailbox> mailbox;
    vexo::test::StillVideoBackend backend{
        vexo::XVideoPlayerMetadata{QSizeF(1920, 1080), vexo::Millis(12'000), 0}};
    std::unique_ptr<GalleryView> view;
    std::array<QImage, 2> pictures;
    QImage frame;
};

// A new 1080p frame painted on the playing page with its scrubber, action row and bars on glass.
void BM_GalleryVideoPageFrame1080pWithControls(benchmark::State& state) {
    PlayingVideoGallery gallery;
    GalleryVideoPage* page = gallery.view->pager().videoAt(0);
    if (!page || page->video().state() != PlayerState::playing ||
        !page->model().autoHide().visible()) {
        state.SkipWithError("the video page does not play with its controls shown");
        return;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        gallery.mailbox->push(gallery.pictures[i++ % 2]);
        gallery.view->render(&gallery.frame);
        benchmark::DoNotOptimize(gallery.frame.constBits());
    }
}
BENCHMARK(BM_GalleryVideoPageFrame1080pWithControls)->Unit(benchmark::kMillisecond);

// The gallery's videos over one cached file: its download has finished before anybody asks.
class CachedVideoFiles final : public GalleryVideoFiles {
public:
    explicit CachedVideoFiles(QString path) : _path(std::move(path)) {}

    std::shared_ptr<FileFetcher> download(const GalleryVideoFile&, std::int64_t priority) override {
        auto fetcher = std::make_shared<test::FakeFetcher>(priority);
        fetcher->state = FileDownloadStatus::done;
        return fetcher;
    }
    // A copy: co_return of a member lvalue lets the task move out of it.
    QCoro::Task<std::optional<QString>> cachedFilePath(QString) override {
        std::optional<QString> copy = _path;
        co_return copy;
    }
    std::shared_ptr<InnerVideoPlayer> playerFor(const QString& path) override {
        return std::make_shared<XVideoInnerPlayer>(vexo::XVideoPlayerController::file(path));
    }

private:
    QString _path;
};

// From the central page's attach of a cached 1080p H.264 clip with sound to its first frame on
// the texture, through the channel and the host's real player.
void BM_GalleryCachedVideoToFirstFrame1080p(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    orvane::test::TestVideo clip;
    clip.codec = orvane::test::TestVideo::Codec::H264;
    clip.size = QSize(1920, 1080);
    clip.framesPerSecond = 30;
    clip.frames = 60;
    clip.keyFrameInterval = 30;
    clip.toneHz = 440;
    if (!orvane::test::writeTestVideo(path, clip)) {
        state.SkipWithError("no H.264 encoder");
        return;
    }
    vexo::MessengerPair messengers;
    test::InProcessVideoHost host(messengers);
    const auto files = std::make_shared<CachedVideoFiles>(path);
    // One page's attach to its first frame, in seconds; none (with the reason in `failure`)
    // when no frame came.
    std::string failure;
    const auto firstFrame = [&]() -> std::optional<double> {
        auto controller = VideoPlayerGalleryVideoController::openRemote(
            files,
            GalleryVideoFile{QStringLiteral("clip"), QStringLiteral("clip.mp4"), {}, {}, {}});
        bool shown = false;
        const auto connection =
            QObject::connect(&host.textures(), &vexo::TextureRegistry::frameAvailable,
                             [&shown](qint64) { shown = true; });
        // As the central page does: play once the player is ready.
        GalleryVideoController* video = controller.get();
        controller->addListener([video] {
            if (video->state() == PlayerState::ready) {
                vexo::detach(video->play());
            }
        });
        QElapsedTimer elapsed;
        elapsed.start();
        controller->attachContent(GalleryVideoPageModel::kCentralPriority);
        const bool ok = test::waitUntil([&] { return shown; }, 10s);
        const double seconds = double(elapsed.nsecsElapsed()) / 1e9;
        QObject::disconnect(connection);
        if (!ok) {
            failure = "no frame came: " + controller->error().value_or(QString()).toStdString();
        }
        controller.reset();
        // The channel's teardown answers before the next player opens.
        QElapsedTimer settle;
        settle.start();
        while (!settle.hasExpired(50)) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return ok ? std::optional(seconds) : std::nullopt;
    };
    // The media engine loads with the program's first video; the figure is for a later one.
    if (!firstFrame()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state) {
        const std::optional<double> seconds = firstFrame();
        if (!seconds) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_GalleryCachedVideoToFirstFrame1080p)->Unit(benchmark::kMillisecond)->UseManualTime();

// A finger dragging the scrubber of a 10 s video from end to end over 10 s, moving every frame
// at 60 Hz: the seeks it sends per second (one on touch-down, at most one per 33 ms, one on
// release).
void BM_GalleryScrubSeeksAt60Hz(benchmark::State& state) {
    test::FakeTime time;
    constexpr double kWidth = 1000;
    constexpr VideoMillis kDuration{10'000};
    constexpr int kMoves = 600;
    int seeks = 0;
    ScrubDrag drag;
    drag.seek = [&seeks](VideoMillis) { ++seeks; };
    for (auto _ : state) {
        seeks = 0;
        drag.down(0, kWidth, kDuration);
        for (int i = 1; i <= kMoves; ++i) {
            time.advance(std::chrono::microseconds(1'000'000 / 60));
            drag.update(kWidth * i / kMoves, kWidth, kDuration);
        }
        drag.end();
        state.counters["seeksPerSecond"] = seeks / 10.0;
    }
}
BENCHMARK(BM_GalleryScrubSeeksAt60Hz)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
