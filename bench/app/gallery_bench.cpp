// The full-screen gallery at 1200 × 900: one frame of the flight out of a tile, one frame of a
// swipe between pages under the glass chrome, one frame of a pinch on a 12 MP photo, the full
// decode of a 12 MP JPEG off the UI thread, and what paging through 50 photos leaves alive.

#include "app/core/design/design_motion.h"
#include "app/pages/gallery/gallery_photo_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "app/widgets/image_cache.h"
#include "app/widgets/image_providers.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>
#include <map>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Draws synthetic photos, encodes them as JPEG and puts a real gallery view over them to time
// single frames rendered into an off-screen image. Each photo is handed over twice: as inline
// bytes for the first picture and as a file on disk, which the frame stream asks BenchPhotoFiles
// for. The gallery's constructor runs the event loop until the central photo is loaded, or ten
// seconds have passed, so loading stays out of the timed loops. The frame benchmarks then move one
// model a step and paint. Reduced motion is a shared setting, so code that turns it on turns it
// off again.
QByteArray galleryBenchJpeg(QSize size, int hue) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 200, 220));
    sky.setColorAt(1, QColor(0x0E, 0xA5, 0xE9));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    // Everything follows from the index, so the same size and hue give the same picture on every
    // run. At 1600 × 1066 with hue 30, i = 10 gives hue 400 % 360 = 40, brightness 220 and a
    // centre at (370, 980).
    for (int i = 0; i < 300; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37 + hue) % 360, 160, 90 + (i * 13) % 160));
        painter.drawEllipse(QPointF((i * 997) % size.width(), (i * 631) % size.height()),
                            size.width() / 200.0 + i % 60, size.height() / 200.0 + (i * 7) % 50);
    }
    // The painter has to let go of the image before it is saved.
    painter.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 88);
    return out;
}

// The photos' full files, as the account's file service would hand them over.
class BenchPhotoFiles final : public ImageFiles {
public:
    // This is a coroutine, so an unknown id does not throw at the call; the exception comes out
    // where the task is awaited.
    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t, ImageFileKind) override {
        const auto found = paths.find(file.fileId);
        if (found == paths.end()) {
            throw ImageFileUnreadable("no such photo");
        }
        co_return found->second;
    }
    // The paths stay valid as long as the gallery's folder, so there is nothing to forget.
    void invalidateLocation(const QString&) override {}

    std::map<QString, QString> paths;
};

// A gallery over `photos`, shown at 1200 × 900: each page steps from its placeholder to the
// photo as the tile's picture (medium) and then to its full file; the central page's picture
// has arrived before it returns.
class BenchGallery {
public:
    // The pixel size is taken from the caller, not read from the JPEGs, and holds for all photos;
    // pass the size they were drawn at.
    explicit BenchGallery(std::vector<QByteArray> photos, QSize pixels = {1600, 1066}) {
        GalleryArgs args;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const QString fileId = QStringLiteral("photo-%1").arg(i);
            const QString path = folder.filePath(fileId + QStringLiteral(".jpg"));
            QFile out(path);
            if (out.open(QIODevice::WriteOnly)) {
                out.write(photos[i]);
            }
            files->paths[fileId] = path;
            Asset asset;
            asset.type = AssetType::photo;
            asset.fileId = fileId;
            asset.width = pixels.width();
            asset.height = pixels.height();
            GalleryItem item;
            item.sourceId = QStringLiteral("m%1/").arg(i) + fileId;
            item.pixelSize = pixels;
            // The stream may be made long after this constructor has returned, so the lambda owns
            // what it needs: copies of the asset and the bytes, and a share in the file map.
            item.frames = [asset, bytes = photos[i], files = files] {
                return std::make_unique<PhotoFrameStream>(
                    asset, std::make_shared<const InlineImageProvider>(bytes), files);
            };
            args.items.push_back(std::move(item));
        }
        args.topBar = GalleryTopBar{QStringLiteral("Li Lei"), QStringLiteral("2 of 5"), [] {}};
        args.footer = GalleryFooter{QStringLiteral("The view from the top at sunset"), {}};
        motion().setReducedMotion(true); // the chrome shows at once
        view = std::make_unique<GalleryView>(std::move(args), GalleryViewHooks{});
        view->resize(1200, 900);
        view->show();
        view->chrome().setVisible(true);
        motion().setReducedMotion(false);
        waitForPicture();
        frame = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
    }

    // Waiting for the end of the fade as well as for full quality keeps cross-fade frames out of
    // the measurement. The loop must process events, since loading goes on through them. It
    // returns after ten seconds at the latest, loaded or not.
    void waitForPicture() {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10'000) {
            GalleryPhotoPage* page = view->pager().photoAt(view->centralIndex().value());
            if (page && page->image().top() && page->image().top()->quality == PhotoQuality::full &&
                !page->image().isFading()) {
                return;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    void paint() {
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }

    // Declared first and so destroyed last: the view goes before the folder that holds its photos.
    QTemporaryDir folder;
    std::shared_ptr<BenchPhotoFiles> files = std::make_shared<BenchPhotoFiles>();
    std::unique_ptr<GalleryView> view;
    QImage frame;
};

void BM_GalleryFlightFrame(benchmark::State& state) {
    BenchGallery gallery({galleryBenchJpeg({1600, 1066}, 30)});
    QImage tile(300, 200, QImage::Format_ARGB32_Premultiplied);
    tile.fill(QColor(0xF9, 0x73, 0x16));
    vexo::MediaFlight& flight = gallery.view->flight();
    gallery.view->setFlightLive();
    flight.setOpening(tile, QRectF(40, 620, 300, 200), 14);
    int i = 0;
    for (auto _ : state) {
        // Progress runs from 0.00 to 0.89 and starts over at frame 90, so it stays below 1 and
        // each frame shows a flight under way.
        flight.step((i++ % 90) / 100.0, false, {});
        gallery.paint();
    }
}
BENCHMARK(BM_GalleryFlightFrame)->Unit(benchmark::kMillisecond);

void BM_GalleryPagingFrameUnderGlass(benchmark::State& state) {
    BenchGallery gallery({galleryBenchJpeg({1600, 1066}, 30), galleryBenchJpeg({1600, 1066}, 200),
                          galleryBenchJpeg({1600, 1066}, 300)});
    GalleryPagerModel& pager = gallery.view->pager().model();
    // Leaves the first photo, so that there is a page on either side.
    pager.goToNext();
    QApplication::processEvents();
    // Frames 0 to 59 move by -5 each, 300 in all or a quarter of the 1200 width, and frames 60 to
    // 119 bring the page back.
    int i = 0;
    for (auto _ : state) {
        // A finger swinging between a quarter page either way: the glass re-blurs every frame.
        pager.dragBy((i++ / 60) % 2 == 0 ? -5.0 : 5.0);
        gallery.paint();
    }
    pager.release(0);
}
BENCHMARK(BM_GalleryPagingFrameUnderGlass)->Unit(benchmark::kMillisecond);

void BM_GalleryPinchFrame12Mp(benchmark::State& state) {
    BenchGallery gallery({galleryBenchJpeg({4000, 3000}, 120)}, {4000, 3000});
    GalleryPhotoPage* page = gallery.view->pager().photoAt(0);
    if (!page) {
        state.SkipWithError("no page");
        return;
    }
    ZoomPanModel& zoom = page->zoom();
    // The pinch is centred on the 1200 × 900 view.
    zoom.start({600, 450}, 2, std::chrono::microseconds(0));
    int i = 0;
    for (auto _ : state) {
        const double scale = 1.0 + (i % 100) / 50.0; // 1× to 3×
        // The scale is worked out before i goes up: frame 0 has scale 1.0 at 16 ms, frame 50 has
        // 2.0, frame 99 has 2.98 and frame 100 starts again at 1.0. The times keep rising from the
        // 0 given to start.
        zoom.update({600, 450}, scale, 2, std::chrono::microseconds(16'000 * ++i));
        gallery.paint();
    }
    zoom.end();
}
BENCHMARK(BM_GalleryPinchFrame12Mp)->Unit(benchmark::kMillisecond);

void BM_GalleryDecodesFull12MpJpegOffTheUiThread(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.jpg"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(galleryBenchJpeg({4000, 3000}, 60));
    // Closing flushes the bytes, so the decoder finds the whole file.
    file.close();
    for (auto _ : state) {
        // Runs an event loop here until the other thread has delivered the image, so the
        // wall-clock time covers the whole decode.
        const QImage full = QCoro::waitFor(decodeFileOffThread(path, {}));
        benchmark::DoNotOptimize(full.constBits());
    }
}
BENCHMARK(BM_GalleryDecodesFull12MpJpegOffTheUiThread)->Unit(benchmark::kMillisecond);

// Pictures held by the live pages after turning through 50 photos: three pages' at most.
void BM_GalleryMemoryAfterPaging50Photos(benchmark::State& state) {
    std::vector<QByteArray> photos;
    for (int i = 0; i < 50; ++i) {
        // Drawn and encoded once, outside the timed loop. The hues run from 0 to 343 and so stay
        // within the range fromHsv accepts.
        photos.push_back(galleryBenchJpeg({1600, 1066}, i * 7));
    }
    for (auto _ : state) {
        // Empties the shared cache, so pictures from earlier galleries do not carry over into this
        // run.
        imageCache().clear();
        BenchGallery gallery(photos);
        motion().setReducedMotion(true); // each turn lands at once
        // 49 turns lead from the first of the 50 photos to the last, so centralIndex should read
        // 49.
        for (int i = 0; i < 49; ++i) {
            gallery.view->pager().model().goToNext();
            QApplication::processEvents();
        }
        gallery.waitForPicture();
        std::int64_t bytes = 0;
        for (const int index : gallery.view->pager().livePages()) {
            if (GalleryPhotoPage* page = gallery.view->pager().photoAt(index)) {
                // A page can hold two pictures while one fades into the other. Either layer may be
                // empty, and the pointer form of any_cast gives null for a picture that is not a
                // QImage, so such layers add nothing. A full photo at 32 bits per pixel adds 1600
                // * 1066 * 4 = 6822400 bytes, about 6.5 MiB.
                for (const auto* layer : {&page->image().under(), &page->image().top()}) {
                    if (*layer) {
                        if (const auto* picture = std::any_cast<QImage>(&(*layer)->picture)) {
                            bytes += picture->sizeInBytes();
                        }
                    }
                }
            }
        }
        motion().setReducedMotion(false);
        state.counters["livePages"] = static_cast<double>(gallery.view->pager().livePages().size());
        state.counters["controllers"] =
            static_cast<double>(gallery.view->pager().model().controllerCount());
        state.counters["pagePictureMiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
        state.counters["centralIndex"] = gallery.view->centralIndex().value();
    }
}
BENCHMARK(BM_GalleryMemoryAfterPaging50Photos)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace TOVIK_UNITY_ID
} // namespace
