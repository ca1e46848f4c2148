// The full-screen gallery in every look, narrow and wide, through its real screen on a router:
// the photo flying out of its tile, at rest with the chrome hidden and shown, zoomed to 3×,
// dragged half-way towards dismissal, and with its more sheet open; and a video page from its
// spinner to its controls, speed sheet and failed download.

#include "app/l10n/current_l10n.h"
#include "app/models/assets/gallery_texts.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_photo_page.h"
#include "app/widgets/image_cache.h"
#include "tests/app/models/gallery/gallery_video_fakes.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tools/kit-gallery/gallery.h"
#include "vexo/src/media/dismiss_carrier.h"
#include "vexo/src/navi/x_router.h"
#include "vexo/src/navi/x_router_view.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <map>

namespace tovik::gallery {
namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik::test;
using namespace std::chrono_literals;
using tovik::test::FakeFetcher;
using tovik::test::FakePlayer;

// A sunset over a harbour, as a photo of `size` encoded as PNG.
QByteArray harbourPhoto(QSize size, int hue) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 180, 140));
    sky.setColorAt(0.6, QColor(0xF9, 0x73, 0x16));
    sky.setColorAt(1, QColor(0x7C, 0x2D, 0x12));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFD, 0xE0, 0x47));
    painter.drawEllipse(QPointF(size.width() * 0.62, size.height() * 0.45), size.width() * 0.07,
                        size.width() * 0.07);
    painter.setBrush(QColor(0x0F, 0x17, 0x2A));
    painter.drawRect(QRectF(0, size.height() * 0.68, size.width(), size.height() * 0.32));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The photos' full files, written to a folder of their own.
class GalleryScreensFiles final : public ImageFiles {
public:
    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t, ImageFileKind) override {
        const auto found = paths.find(file.fileId);
        if (found == paths.end()) {
            throw ImageFileUnreadable("no such photo");
        }
        co_return found->second;
    }
    void invalidateLocation(const QString&) override {}

    std::map<QString, QString> paths;
};

QRect galleryTileRect(int index) {
    return {24, 120 + index * 190, 200, 133};
}

// The chat under the gallery: a plain page with the photos' tiles.
class GalleryScreensHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override {
        auto* page = new QWidget(parent);
        page->setAutoFillBackground(true);
        return page;
    }
};

GalleryArgs galleryScreensArgs(const std::vector<QByteArray>& photos, QWidget& window,
                               const std::shared_ptr<GalleryScreensFiles>& files) {
    GalleryArgs args;
    const int count = static_cast<int>(photos.size());
    for (int i = 0; i < count; ++i) {
        GalleryItem item;
        item.sourceId = QStringLiteral("m%1/photo").arg(i);
        item.pixelSize = QSize(1600, 1066);
        const QByteArray bytes = photos[static_cast<std::size_t>(i)];
        Asset asset;
        asset.type = AssetType::photo;
        asset.fileId = QStringLiteral("photo-%1").arg(i);
        asset.width = 1600;
        asset.height = 1066;
        // The tile's own picture is the medium step; the file is the full one.
        const QByteArray medium =
            QByteArray(bytes); // decoded at its size: the kit has no smaller copy to hand
        item.frames = [asset, medium, files] {
            return std::make_unique<PhotoFrameStream>(
                asset, std::make_shared<const InlineImageProvider>(medium), files);
        };
        item.flightSource = [i, bytes, &window]() -> std::optional<GalleryFlightSource> {
            const QRect rect = galleryTileRect(i);
            QImage tile = QImage::fromData(bytes).scaled(
                rect.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            return GalleryFlightSource{
                QRect(window.mapToGlobal(rect.topLeft()), rect.size()), tile, {14, 14, 14, 14}};
        };
        args.items.push_back(std::move(item));
    }
    args.topBarFor = [count](int index) -> std::optional<GalleryTopBar> {
        return GalleryTopBar{QStringLiteral("Li Lei"), l10n().galleryPosition(index + 1, count),
                             [] {}};
    };
    args.footerFor = [](int) -> std::optional<GalleryFooter> {
        GalleryFooter footer;
        footer.caption = QStringLiteral("香山顶上 ⛰️ — the view from the top at sunset");
        return footer;
    };
    return args;
}

// A video page over a download and a player the pictures drive by hand.
struct GalleryScreensVideo {
    std::shared_ptr<FakeFetcher> fetcher;
    std::shared_ptr<FakePlayer> player;
};

GalleryArgs galleryVideoArgs(GalleryScreensVideo& video) {
    GalleryArgs args;
    GalleryItem item;
    item.kind = GalleryItem::Kind::video;
    item.sourceId = QStringLiteral("v0/video");
    item.pixelSize = QSize(1280, 720);
    item.loop = true;
    item.more.share = [] {};
    item.more.remove = [] {};
    item.edit = [] {};
    // The chat's tile: the clip's first frame, shown under the disc until the video plays.
    item.flightSource = []() -> std::optional<GalleryFlightSource> {
        QImage still(320, 180, QImage::Format_ARGB32_Premultiplied);
        QLinearGradient shade(0, 0, 320, 180);
        shade.setColorAt(0, QColor::fromHsv(280, 150, 170));
        shade.setColorAt(1, QColor::fromHsv(200, 160, 120));
        QPainter(&still).fillRect(still.rect(), shade);
        return GalleryFlightSource{QRect(40, 600, 320, 180), still, {12, 12, 12, 12}};
    };
    item.videoController = [&video]() -> std::unique_ptr<GalleryVideoController> {
        return std::make_unique<VideoPlayerGalleryVideoController>([&video](std::int64_t p) {
            video.fetcher = std::make_shared<FakeFetcher>(p);
            GalleryVideoAttachment attachment;
            attachment.fetcher = video.fetcher;
            attachment.openPlayer = [&video]() -> QCoro::Task<std::shared_ptr<InnerVideoPlayer>> {
                video.player = std::make_shared<FakePlayer>();
                video.player->frameColor = QColor::fromHsv(280, 150, 170);
                video.player->at = std::chrono::milliseconds(4'000);
                video.player->length = std::chrono::milliseconds(12'000);
                co_return video.player;
            };
            return attachment;
        });
    };
    args.items.push_back(std::move(item));
    // Sent the day before, worded in the picture's language.
    const QDateTime now(QDate(2026, 12, 16), QTime(9, 30));
    const QDateTime sent(QDate(2026, 12, 15), QTime(14, 20));
    args.topBar = GalleryTopBar{QStringLiteral("Dave"),
                                formatGalleryDate(sent.toMSecsSinceEpoch(), now, l10n()), [] {}};
    return args;
}

// One router in a window of each size and look, as the gallery opens over a chat.
struct GalleryScreensStage {
    vexo::XRouter router{std::make_shared<GalleryScreensHome>()};
    QWidget window;
    GalleryScreenLauncher launcher{[this] { return &router; }};
};

// Runs `scenes` on a fresh stage for each look, narrow and wide; `picture` saves the window as
// "gallery-<scene>-<size>-<look>".
void forEachGalleryStage(
    Gallery& gallery,
    const std::function<void(GalleryScreensStage&, QSize,
                             const std::function<void(const QString&)>&)>& scenes) {
    forEachLook([&](const PictureLook& look) {
        for (const auto& [name, size] : {std::pair{QStringLiteral("narrow"), QSize(420, 760)},
                                         std::pair{QStringLiteral("wide"), QSize(1200, 900)}}) {
            GalleryScreensStage stage;
            stage.window.resize(size);
            auto* routerView = new vexo::XRouterView(stage.router, &stage.window);
            routerView->setGeometry(stage.window.rect());
            showActive(stage.window);
            const auto picture = [&](const QString& scene) {
                gallery.save(QStringLiteral("gallery-%1-%2-%3").arg(scene, name, look.suffix),
                             grabImage(stage.window));
            };
            scenes(stage, size, picture);
        }
    });
}

// Lets `duration` of frames pass on the gallery's clock.
void passGalleryFrames(Gallery& gallery, std::chrono::milliseconds duration) {
    FakeTime& time = gallery.time();
    const auto end = time.monotonic() + std::chrono::microseconds(duration);
    while (time.monotonic() < end) {
        time.frame(16ms);
        QApplication::processEvents();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace

void writeGalleryScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    const auto frames = [&](std::chrono::milliseconds duration) {
        passGalleryFrames(gallery, duration);
    };
    const std::vector<QByteArray> photos{harbourPhoto({1600, 1066}, 220),
                                         harbourPhoto({1600, 1066}, 280)};
    QTemporaryDir folder;
    auto files = std::make_shared<GalleryScreensFiles>();
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const QString path = folder.filePath(QStringLiteral("photo-%1.png").arg(i));
        QFile out(path);
        if (out.open(QIODevice::WriteOnly)) {
            out.write(photos[i]);
        }
        files->paths[QStringLiteral("photo-%1").arg(i)] = path;
    }
    forEachGalleryStage(gallery, [&](GalleryScreensStage& stage, QSize size,
                                     const std::function<void(const QString&)>& picture) {
        GalleryScreenLauncher& launcher = stage.launcher;
        launcher.openGallery(&stage.window, galleryScreensArgs(photos, stage.window, files));
        frames(96ms);
        picture(QStringLiteral("flight"));
        frames(400ms);
        // The photos decode off the event loop: wait for the page to show its picture.
        GalleryView& view = *launcher.shown()->view();
        for (int i = 0;
             i < 200 && !(view.pager().photoAt(0) && view.pager().photoAt(0)->ready() &&
                          view.pager().photoAt(0)->image().top()->quality == PhotoQuality::full);
             ++i) {
            frames(16ms);
        }
        frames(300ms);
        picture(QStringLiteral("chrome-hidden"));

        view.chrome().setVisible(true);
        frames(500ms);
        picture(QStringLiteral("chrome-shown"));

        view.pager().photoAt(0)->zoom().doubleTap(
            QPointF(size.width() * 0.6, size.height() * 0.45));
        frames(400ms);
        picture(QStringLiteral("zoomed"));
        view.pager().photoAt(0)->zoom().setPose({});
        frames(50ms);

        view.carrier().applyExternalDrag(size.height() * 0.12);
        frames(50ms);
        picture(QStringLiteral("dismiss"));
        view.carrier().commitExternalDragEnd(0);
        frames(1200ms);

        GalleryMoreActions more;
        more.save = [] {};
        more.share = [] {};
        more.reply = [] {};
        more.remove = [] {};
        launcher.showMoreSheet(more);
        frames(400ms);
        picture(QStringLiteral("more"));

        stage.router.popAll();
        frames(500ms);
    });
    imageCache().clear();
}

// A video: the spinner, the download's ring, playing with its controls, folded while it plays
// on, the speed sheet, and a download that failed.
void writeGalleryVideoScreens(Gallery& gallery) {
    using namespace TOVIK_UNITY_ID;
    const auto frames = [&](std::chrono::milliseconds duration) {
        passGalleryFrames(gallery, duration);
    };
    forEachGalleryStage(gallery, [&](GalleryScreensStage& stage, QSize,
                                     const std::function<void(const QString&)>& picture) {
        GalleryScreenLauncher& launcher = stage.launcher;
        GalleryScreensVideo video;
        launcher.openGallery(&stage.window, galleryVideoArgs(video));
        frames(500ms);
        picture(QStringLiteral("video-spinner"));
        video.fetcher->length = 1000;
        video.fetcher->bytes = 620;
        video.fetcher->move(FileDownloadStatus::downloading);
        frames(300ms);
        picture(QStringLiteral("video-progress"));
        video.fetcher->move(FileDownloadStatus::done);
        frames(300ms);
        GalleryView& videoView = *launcher.shown()->view();
        videoView.chrome().setVisible(true);
        frames(600ms);
        picture(QStringLiteral("video-controls"));
        frames(4500ms);
        picture(QStringLiteral("video-collapsed"));
        videoView.chrome().setVisible(true);
        frames(300ms);
        launcher.shown()->view()->chooseSpeed(1.5, [](double) {});
        frames(400ms);
        picture(QStringLiteral("video-speeds"));
        stage.router.popAll();
        frames(500ms);

        launcher.openGallery(&stage.window, galleryVideoArgs(video));
        frames(300ms);
        video.fetcher->move(FileDownloadStatus::failed);
        launcher.shown()->view()->chrome().setVisible(true);
        frames(600ms);
        picture(QStringLiteral("video-error"));
        stage.router.popAll();
        frames(500ms);
    });
}

} // namespace tovik::gallery
