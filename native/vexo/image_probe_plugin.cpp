/*
 * Answers method calls about local image files: the size as shown, or a small PNG. A call is
 * checked on the calling thread, then a pool task runs one of two static functions and answers
 * through the shared result object. Both functions open the file through the same gate, which
 * settles format, stored size and orientation before any pixels are decoded. A file that cannot be
 * used gives a null value, while bad arguments give an error.
 */
#include "native/vexo/image_probe_plugin.h"

#include "native/vexo/video_thumbnailer.h"

#include <QImageReader>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

const QString kImageProbeChannel = QStringLiteral("vexo/image_probe");
const QString kImageProbeBadArgs = QStringLiteral("bad_args");

// Matches the format name the reader reports, not a file extension. The list is built once, and
// C++ makes that first use thread-safe, which matters because pool threads call this.
bool isProbedFormat(const QByteArray& format) {
    static const QByteArrayList formats{"jpeg", "png", "gif", "webp", "bmp", "tiff"};
    return formats.contains(format);
}

// A reader that decides the format from the bytes, or nothing for anything but a known raster
// format of a sane size.
struct ProbedImage {
    // Kept open with the format and header already examined, so a thumbnail decodes through the
    // same reader.
    std::unique_ptr<QImageReader> reader;
    QSize stored;
    bool quarterTurn = false;
};

std::optional<ProbedImage> openProbedImage(const QString& path) {
    auto reader = std::make_unique<QImageReader>(path);
    // Without this the reader may go by the file's extension, so a PNG named .jpg could be
    // misjudged.
    reader->setDecideFormatFromContent(true);
    if (!reader->canRead() || !isProbedFormat(reader->format())) {
        return std::nullopt;
    }
    // Taken before any decoding. An image whose size the reader cannot tell is refused here, since
    // later steps divide by its longer side.
    const QSize stored = reader->size();
    if (!stored.isValid() || stored.isEmpty() || stored.width() > ImageProbePlugin::kMaxSide ||
        stored.height() > ImageProbePlugin::kMaxSide) {
        return std::nullopt;
    }
    // Qt's flag for a quarter turn is one bit that is also set in the 270-degree turn and in both
    // mirrored quarter turns, so one test covers all four.
    const bool quarterTurn =
        reader->transformation().testFlag(QImageIOHandler::TransformationRotate90);
    return ProbedImage{std::move(reader), stored, quarterTurn};
}

// Only JPEG decodes at a reduced size; other formats decode whole before they are scaled, so
// their stored size must fit the decoding budget.
bool fitsDecodingBudget(const ProbedImage& image) {
    // An 8192 x 8192 PNG is exactly 67,108,864 pixels and passes; one more row would refuse it.
    // The product is taken in 64 bits.
    constexpr std::int64_t kMaxWholeDecodePixels = std::int64_t{64} * 1024 * 1024;
    return image.reader->format() == "jpeg" ||
           std::int64_t{image.stored.width()} * image.stored.height() <= kMaxWholeDecodePixels;
}

} // namespace

// The handler holds only a weak pointer, so the channel does not keep the plugin alive. The plugin
// must already be owned by a shared_ptr, or the lock fails on every call.
void ImageProbePlugin::registerWith(PluginRegistrar& registrar) {
    vexo::MethodChannel(registrar.messenger(), kImageProbeChannel)
        .setMethodCallHandler(
            [weak = weak_from_this()](const vexo::MethodCall& call, vexo::MethodResult result) {
                if (auto self = weak.lock()) {
                    self->handle(call, std::move(result));
                }
            });
}

std::optional<QSize> ImageProbePlugin::orientedSize(const QString& path) {
    const auto image = openProbedImage(path);
    if (!image) {
        return std::nullopt;
    }
    return image->quarterTurn ? image->stored.transposed() : image->stored;
}

std::optional<ImageProbeThumbnail> ImageProbePlugin::thumbnail(const QString& path,
                                                               int maxLongest) {
    auto image = openProbedImage(path);
    // The null test has to come first, because the budget check dereferences the image.
    if (!image || maxLongest < 1 || !fitsDecodingBudget(*image)) {
        return std::nullopt;
    }
    const QSize source = image->quarterTurn ? image->stored.transposed() : image->stored;
    const int longest = std::max(source.width(), source.height());
    // The inner min keeps the scale at 1 or below, so small images are never enlarged. A 4000 x
    // 3000 file with a quarter turn and a limit of 400 has source 3000 x 4000 and scale 0.1; it is
    // scaled to 400 x 300 and comes out as 300 x 400. The floor of 1 below saves very thin images:
    // 10000 x 5 at a limit of 100 would otherwise round to a height of 0.
    const double scale = double(std::min(longest, maxLongest)) / longest;
    // Qt scales in the stored orientation, then turns the picture.
    const QSize scaled(std::max(1, int(std::lround(image->stored.width() * scale))),
                       std::max(1, int(std::lround(image->stored.height() * scale))));
    image->reader->setAutoTransform(true);
    if (scaled != image->stored) {
        image->reader->setScaledSize(scaled);
    }
    const QImage thumbnail = image->reader->read();
    const auto png = thumbnail.isNull() ? std::nullopt : VideoThumbnailer::pngOf(thumbnail);
    if (!png) {
        return std::nullopt;
    }
    return ImageProbeThumbnail{source, thumbnail.size(), *png};
}

void ImageProbePlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto path = vexo::stringArg(call.arguments, QStringLiteral("path"));
    if (!path) {
        result.error(kImageProbeBadArgs, QStringLiteral("path is required"));
        return;
    }
    const bool wantsSize = call.method == QLatin1String("size");
    if (!wantsSize && call.method != QLatin1String("thumbnail")) {
        result.notImplemented();
        return;
    }
    const auto maxLongest = vexo::intArg(call.arguments, QStringLiteral("maxLongest")).value_or(0);
    if (!wantsSize && maxLongest < 1) {
        result.error(kImageProbeBadArgs, QStringLiteral("maxLongest must be > 0"));
        return;
    }
    // The cap comes before the narrowing to int, so 5,000,000,000 becomes 16384 instead of
    // overflowing. It changes no result, as no accepted image has a longer side.
    const int cappedLongest = int(std::min<std::int64_t>(maxLongest, kMaxSide));
    auto reply = std::make_shared<vexo::MethodResult>(std::move(result));
    // The task captures the path by value and no plugin pointer, so it may finish after the plugin
    // is gone.
    QThreadPool::globalInstance()->start([reply, path = *path, wantsSize, cappedLongest] {
        if (wantsSize) {
            const auto size = orientedSize(path);
            reply->success(size ? vexo::Value(vexo::ValueMap{
                                      {QStringLiteral("width"), vexo::Value(size->width())},
                                      {QStringLiteral("height"), vexo::Value(size->height())}})
                                : vexo::Value());
            return;
        }
        const auto made = thumbnail(path, cappedLongest);
        reply->success(
            made ? vexo::Value(vexo::ValueMap{
                       {QStringLiteral("sourceWidth"), vexo::Value(made->source.width())},
                       {QStringLiteral("sourceHeight"), vexo::Value(made->source.height())},
                       {QStringLiteral("width"), vexo::Value(made->size.width())},
                       {QStringLiteral("height"), vexo::Value(made->size.height())},
                       {QStringLiteral("png"), vexo::Value(made->png)}})
                 : vexo::Value());
    });
}

} // namespace orvane
