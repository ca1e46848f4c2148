// The photo library and the picker's sheet, each against its goal:
//   BM_GalleryIndex10000Files          indexing 10,000 files on a worker (<= 2 s)
//   BM_GalleryFirstPageAfterIndexing   a 200-asset page once the index exists (<= 20 ms)
//   BM_GalleryThumbnail24Megapixel     a 24 MP JPEG's thumbnail at 397 px (<= 50 ms)
//   BM_PickerSheetScrollFrame          a frame of the sheet scrolling its grid at 1200 × 900
//                                      (< 4 ms), every thumbnail cached
//   BM_PickerThumbnailsHeld            thumbnails held after scrolling 1,000 tiles (<= 200)

#include "native/vexo/gallery/gallery_library.h"
#include "native/vexo/gallery/gallery_media.h"
#include "tests/native/vexo/test_media.h"
#include "tests/support/fake_media_host.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_task.h"
#include "tests/vexo/src/media/camera/scripted_camera.h"
#include "tests/vexo/src/media/picker/fake_gallery.h"
#include "vexo/src/media/picker/picker_sheet_view.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

using namespace orvane::gallery;

// Pictures of 10,000 small JPEGs in 100 folders of 100.
struct GeneratedPictures {
    GeneratedPictures() {
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QByteArray bytes = orvane::test::jpegWithOrientation(picture, 1);
        for (int folder = 0; folder < 100; ++folder) {
            const QString path = home.filePath(QStringLiteral("Pictures/f%1").arg(folder));
            QDir().mkpath(path);
            for (int file = 0; file < 100; ++file) {
                orvane::test::writeBytes(path + QStringLiteral("/p%1.jpg").arg(file), bytes);
            }
        }
    }
    LibraryRoots roots() const { return {home.filePath(QStringLiteral("Pictures")), QString()}; }

    QTemporaryDir home;
};

GeneratedPictures& generated() {
    static GeneratedPictures pictures;
    return pictures;
}

void BM_GalleryIndex10000Files(benchmark::State& state) {
    const LibraryRoots roots = generated().roots();
    for (auto _ : state) {
        const auto library = Library::scan(roots);
        benchmark::DoNotOptimize(library->items().size());
    }
}
BENCHMARK(BM_GalleryIndex10000Files)->Unit(benchmark::kMillisecond)->Iterations(3);

// The slice of "assets" 0..200 of Recents: the filtered list and every item's facts, read from
// the files the first time (a fresh cache each iteration).
void BM_GalleryFirstPageAfterIndexing(benchmark::State& state) {
    const auto library = Library::scan(generated().roots());
    for (auto _ : state) {
        MediaFactsCache facts;
        const auto items = library->itemsOf(QString::fromLatin1(kRecentsAlbumId), std::nullopt);
        for (std::size_t index = 0; index < 200 && index < items.size(); ++index) {
            benchmark::DoNotOptimize(facts.factsOf(*items[index]));
        }
    }
}
BENCHMARK(BM_GalleryFirstPageAfterIndexing)->Unit(benchmark::kMillisecond);

void BM_GalleryThumbnail24Megapixel(benchmark::State& state) {
    QTemporaryDir folder;
    QImage photo(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&photo);
    QLinearGradient sky(0, 0, 6000, 4000);
    sky.setColorAt(0, QColor(0x1E, 0x3A, 0x8A));
    sky.setColorAt(1, QColor(0xF9, 0x73, 0x16));
    painter.fillRect(photo.rect(), sky);
    painter.end();
    const QString path = folder.filePath(QStringLiteral("big.jpg"));
    orvane::test::writeBytes(path, orvane::test::jpegWithOrientation(photo, 1, 90));
    const LibraryItem item{QStringLiteral("big"), path, MediaKind::image, 0, 0, {}, false};
    for (auto _ : state) {
        benchmark::DoNotOptimize(renderThumbnail(item, 397));
    }
}
BENCHMARK(BM_GalleryThumbnail24Megapixel)->Unit(benchmark::kMillisecond);

// The sheet at full height in a 1200 × 900 window, 300 assets with their thumbnails cached,
// painted at a new scroll offset each frame.
struct ScrollingSheet {
    explicit ScrollingSheet(int assets) {
        camera.cameraGranted = false;
        gallery.listing = vexo::test::photos(0, assets);
        vexo::MediaPickerModel::Services services;
        services.gallery = &gallery;
        services.camera = &camera;
        services.lifecycle = &lifecycle;
        model = std::make_unique<vexo::MediaPickerModel>(
            vexo::MediaPickerModel::Options{10, std::nullopt}, std::move(services));
        model->start();
        tovik::test::waitUntil([&] { return int(model->assets().size()) == assets; });
        window.resize(1200, 900);
        view = new vexo::PickerSheetView(*model, &window);
        view->setGeometry(window.rect());
        canvas = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    }
    void frameAt(double offset) {
        view->scrollTo(offset);
        view->render(&canvas);
    }

    tovik::test::ScopedMediaHost host;
    vexo::test::FakeGallery gallery;
    vexo::test::ScriptedCamera camera;
    vexo::ManualAppLifecycle lifecycle;
    std::unique_ptr<vexo::MediaPickerModel> model;
    QWidget window;
    vexo::PickerSheetView* view = nullptr;
    QImage canvas;
};

// Scrolls the whole grid in steps of a row and lets every thumbnail load.
void scrollThrough(ScrollingSheet& sheet) {
    for (double offset = 0; offset < 200 * 300; offset += 240) {
        sheet.frameAt(offset);
        QCoreApplication::processEvents();
    }
    tovik::test::waitUntil([&] { return sheet.model->thumbnails().inflight() == 0; });
}

void BM_PickerSheetScrollFrame(benchmark::State& state) {
    ScrollingSheet sheet(300);
    // Only the last 200 stay cached: frames among them.
    scrollThrough(sheet);
    double offset = 0;
    const double range = 2000;
    for (auto _ : state) {
        sheet.frameAt(8000 + offset);
        offset = offset + 7 > range ? 0 : offset + 7;
    }
}
BENCHMARK(BM_PickerSheetScrollFrame)->Unit(benchmark::kMillisecond);

void BM_PickerThumbnailsHeld(benchmark::State& state) {
    for (auto _ : state) {
        ScrollingSheet sheet(1000);
        scrollThrough(sheet);
        state.counters["held"] = sheet.model->thumbnails().size();
        sheet.model->dispose();
    }
}
BENCHMARK(BM_PickerThumbnailsHeld)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace TOVIK_UNITY_ID
} // namespace
