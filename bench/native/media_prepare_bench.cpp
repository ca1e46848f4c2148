#include "app/services/media_encoding.h"
#include "app/services/outgoing_media.h"
#include "native/vexo/image_probe_plugin.h"
#include "native/vexo/video_frame_source.h"
#include "native/vexo/video_thumbnailer.h"
#include "tests/native/vexo/test_media.h"
#include "vexo/src/webp/jpeg_samples.h"
#include "vexo/src/webp/jpeg_webp.h"
#include "vexo/src/webp/webp_encoder.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

namespace {
namespace TOVIK_UNITY_ID {

// The photo benchmarks count the CPU time of the whole process (the workers' and the encoder's
// own threads too), so work moved onto another thread shows in it, not only in the wall time.

// A 4032×3024 photo (12 megapixels, as a phone takes them) stored turned, with enough detail that
// the JPEG and WebP codecs do real work.
const QString& photoPath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        QImage photo(4032, 3024, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient sky(0, 0, 4032, 3024);
        sky.setColorAt(0, QColor(30, 90, 160));
        sky.setColorAt(1, QColor(230, 180, 90));
        painter.fillRect(photo.rect(), sky);
        QRandomGenerator random(7);
        for (int i = 0; i < 4000; ++i) {
            painter.setBrush(QColor::fromRgb(random.generate()));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(QPointF(random.bounded(4032), random.bounded(3024)),
                                random.bounded(4, 60), random.bounded(4, 60));
        }
        painter.end();
        const QString target = dir.filePath(QStringLiteral("photo.jpg"));
        orvane::test::writeBytes(target, orvane::test::jpegWithOrientation(photo, 6, 92));
        return target;
    }();
    return path;
}

// 30 seconds of 1080p at 30 frames a second, a key frame every 8 seconds or so.
const QString& videoPath() {
    static QTemporaryDir dir;
    static const QString path = [] {
        orvane::test::TestVideo video;
        video.size = QSize(1920, 1080);
        video.framesPerSecond = 30;
        video.frames = 900;
        video.keyFrameInterval = 250;
        video.paint = [](int index, QSize size) {
            QImage picture(size, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv((index * 3) % 360, 160, 200));
            QPainter(&picture).fillRect(index * 2 % size.width(), 200, 300, 300, Qt::white);
            return picture;
        };
        const QString target = dir.filePath(QStringLiteral("video.mp4"));
        orvane::test::writeTestVideo(target, video);
        return target;
    }();
    return path;
}

QByteArray rgbaOf(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
}

// What the native side does for an outgoing photo: the 100-pixel preview and the 1280-pixel
// thumbnail, each probed and encoded as PNG, and the preview re-encoded as WebP at quality 50.
void BM_PreparePhoto12MpProbes(benchmark::State& state) {
    const QString& path = photoPath();
    for (auto _ : state) {
        const auto preview = orvane::ImageProbePlugin::thumbnail(path, 100);
        const auto thumb = orvane::ImageProbePlugin::thumbnail(path, 1280);
        const QImage small = QImage::fromData(preview->png, "PNG");
        const auto inlinePreview = vexo::encodeWebP(
            vexo::WebPEncodeInput{rgbaOf(small), small.width(), small.height(), 50});
        benchmark::DoNotOptimize(thumb);
        benchmark::DoNotOptimize(inlinePreview);
    }
}
BENCHMARK(BM_PreparePhoto12MpProbes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The photo itself: decoded upright at full size and encoded as WebP at quality 85.
void BM_PreparePhoto12MpFullWebP(benchmark::State& state) {
    const QString& path = photoPath();
    for (auto _ : state) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage photo = reader.read();
        const auto webp = vexo::encodeWebP(
            vexo::WebPEncodeInput{rgbaOf(photo), photo.width(), photo.height(), 85});
        benchmark::DoNotOptimize(webp);
    }
}
BENCHMARK(BM_PreparePhoto12MpFullWebP)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The encode alone, from pixels already decoded, on the worker that runs it.
void BM_EncodeWebP12MpQuality85(benchmark::State& state) {
    QImageReader reader(photoPath());
    reader.setAutoTransform(true);
    const QImage photo = reader.read();
    const QByteArray rgba = rgbaOf(photo);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vexo::encodeWebP(vexo::WebPEncodeInput{rgba, photo.width(), photo.height(), 85}));
    }
}
BENCHMARK(BM_EncodeWebP12MpQuality85)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

QByteArray photoBytes() {
    QFile file(photoPath());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A JPEG photo's samples read out turned upright into planes made once, without the encode.
void BM_ReadJpegUpright12Mp(benchmark::State& state) {
    const QByteArray jpeg = photoBytes();
    std::vector<std::uint8_t> y(4032 * 3024);
    std::vector<std::uint8_t> u(2016 * 1512);
    std::vector<std::uint8_t> v(2016 * 1512);
    for (auto _ : state) {
        benchmark::DoNotOptimize(vexo::readJpegUpright(
            jpeg, std::uint32_t(vexo::WebPOrientation::rotate90), std::int64_t{1} << 26,
            [&](int width, int) {
                return vexo::VideoRangePlanes{y.data(), width, u.data(), v.data(), (width + 1) / 2};
            }));
    }
}
BENCHMARK(BM_ReadJpegUpright12Mp)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The whole encode of a JPEG photo from its samples: read, turned and encoded.
void BM_EncodeJpegWebP12Mp(benchmark::State& state) {
    const QByteArray jpeg = photoBytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            vexo::encodeJpegWebP(jpeg, vexo::WebPOrientation::rotate90, 85, std::int64_t{1} << 26));
    }
}
BENCHMARK(BM_EncodeJpegWebP12Mp)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Preparing a 12-megapixel JPEG for sending as the outgoing queue does it: the 100-pixel inline
// preview and the 1280-pixel thumbnail decoded at a reduced DCT scale, and the full-size photo
// decoded and encoded as WebP (quality 85, turned upright by its EXIF orientation), all on
// background workers while the event loop stays free. Without a host the probes are answered by
// the in-process decoders, as the preparation falls back to them.
void BM_PreparePhoto12MpForSending(benchmark::State& state) {
    const QString& path = photoPath();
    QTemporaryDir staging;
    for (auto _ : state) {
        const tovik::OutgoingImageFromFile photo(path);
        auto preparing = [](const tovik::OutgoingImageFromFile& media,
                            QString folder) -> QCoro::Task<QString> {
            auto file = media.resolveFile(folder);
            auto preview = media.preview();
            co_await std::move(preview);
            auto thumb = media.thumbSource();
            co_await std::move(thumb);
            co_return co_await std::move(file);
        }(photo, staging.path());
        const QString staged = QCoro::waitFor(std::move(preparing));
        state.PauseTiming();
        QFile::remove(staged);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PreparePhoto12MpForSending)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The preview and thumbnail alone, decoded at reduced scale (what the full decode replaced).
void BM_PhotoPreviewAndThumbnailScaledDecode(benchmark::State& state) {
    const QString& path = photoPath();
    for (auto _ : state) {
        const auto small = tovik::decodeUprightFitted(path, 100);
        benchmark::DoNotOptimize(tovik::inlinePreviewOf(*small));
        const auto thumb = tovik::decodeUprightFitted(path, 1280);
        benchmark::DoNotOptimize(thumb->width());
    }
}
BENCHMARK(BM_PhotoPreviewAndThumbnailScaledDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// The poster of a video to send: the frame at `atMs`, at most 320 pixels wide, as PNG.
void BM_VideoThumbnail1080p30s(benchmark::State& state) {
    const QString& path = videoPath();
    for (auto _ : state) {
        auto source = orvane::VideoFrameSource::open(path);
        const QImage frame = source->frameAt(state.range(0), 320);
        benchmark::DoNotOptimize(orvane::VideoThumbnailer::pngOf(frame));
    }
}
BENCHMARK(BM_VideoThumbnail1080p30s)
    ->Arg(0)
    ->Arg(15000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace TOVIK_UNITY_ID
} // namespace
