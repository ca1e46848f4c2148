#include "app/services/outgoing_media.h"

#include "app/core/platform/private_temp_root.h"
#include "app/services/video_export_plan.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/files/x_files.h"
#include "vexo/src/media/x_media_probes.h"
#include "vexo/src/media/x_video_exporter.h"
#include "vexo/src/webp/jpeg_webp.h"
#include "vexo/src/webp/webp_encoder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageIOHandler>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tovik {
namespace {

// Pictures beyond this side are refused: nobody sends them, and decoding one would be a way to
// exhaust memory with a small file.
constexpr int kOutgoingMaxSide = 16384;
constexpr int kOutgoingAllocationMb = 256;
// The pixels that fit the allocation cap at four bytes each.
constexpr std::int64_t kOutgoingMaxPixels = std::int64_t{kOutgoingAllocationMb} * 1024 * 1024 / 4;
constexpr int kInlinePreviewSide = 100;
constexpr int kThumbnailSide = 1280;
constexpr double kPhotoQuality = 85;
constexpr double kInlinePreviewQuality = 50;

// Serialises heavy work: tasks handed to one instance run one after another in call order, and a
// failing one does not stop the next.
class OutgoingOneAtATime {
public:
    template <typename T, typename Make> QCoro::Task<T> run(Make make) {
        const vexo::Promise<void> previous = _tail;
        vexo::Promise<void> mine;
        _tail = mine;
        try {
            co_await previous.result();
        } catch (...) {
        }
        try {
            auto task = make();
            T result = co_await std::move(task);
            mine.complete();
            co_return result;
        } catch (...) {
            mine.complete();
            throw;
        }
    }

private:
    vexo::Promise<void> _tail = [] {
        vexo::Promise<void> settled;
        settled.complete();
        return settled;
    }();
};

// Full-size encodes of outgoing photos, one at a time for the whole process.
OutgoingOneAtATime& outgoingEncodes() {
    static OutgoingOneAtATime encodes;
    return encodes;
}

std::int64_t outgoingNowMicros() {
    const auto& clock = vexo::clock();
    return clock.now().toMSecsSinceEpoch() * 1000 + clock.monotonic().count() % 1000;
}

// Lines name no file: the paths and names of what the user sends stay out of every log.
void outgoingMediaDebug(const QString& line) {
    std::fprintf(stderr, "[media] %s\n", qPrintable(line));
}

int exifOrientationOf(QImageIOHandler::Transformations transformation) {
    switch (static_cast<int>(transformation)) {
    case QImageIOHandler::TransformationMirror:
        return 2;
    case QImageIOHandler::TransformationRotate180:
        return 3;
    case QImageIOHandler::TransformationFlip:
        return 4;
    case QImageIOHandler::TransformationFlipAndRotate90:
        return 5;
    case QImageIOHandler::TransformationRotate90:
        return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90:
        return 7;
    case QImageIOHandler::TransformationRotate270:
        return 8;
    default:
        return 1;
    }
}

// A reader that only accepts the formats we decode, recognised by content, within the caps.
bool openOutgoingReader(QImageReader& reader) {
    reader.setDecideFormatFromContent(true);
    reader.setAllocationLimit(kOutgoingAllocationMb);
    static const QList<QByteArray> kDecoded = {"jpeg", "png", "gif", "webp"};
    if (!kDecoded.contains(reader.format())) {
        return false;
    }
    const QSize stored = reader.size();
    return stored.isValid() && stored.width() <= kOutgoingMaxSide &&
           stored.height() <= kOutgoingMaxSide;
}

QByteArray outgoingStraightRgba(const QImage& image) {
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    return QByteArray(reinterpret_cast<const char*>(rgba.constBits()), rgba.sizeInBytes());
}

// The thumbnail's PNG only carries its pixels to the WebP encode that follows, so it takes
// zlib's fastest level (Qt maps PNG quality 80 to level 1): a quarter of the default level's
// time for a file about twice as large that never leaves memory.
constexpr int kOutgoingPngQuality = 80;

QByteArray outgoingPngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", kOutgoingPngQuality);
    return bytes;
}

// Files the program made itself (drops, pastes, composes): the only sources it may delete.
bool isProgramTemporaryFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (absolute.contains(QLatin1String("/vexo_drops/"))) {
        return true;
    }
    try {
        const QString root = PrivateTempRoot::open().path();
        return absolute.startsWith(root + QLatin1Char('/'));
    } catch (const std::exception&) {
        return false;
    }
}

QString outgoingLastSegment(const QString& path) {
    return QFileInfo(path).fileName();
}

QString stageOutgoingBytes(const QString& directory, const QString& name, const QByteArray& bytes) {
    const QString target =
        directory + QLatin1Char('/') + QString::number(outgoingNowMicros()) + u'_' + name;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        // The name is the user's: the error says what failed, not where.
        throw std::runtime_error("cannot stage a copy: " + file.errorString().toStdString());
    }
    return target;
}

} // namespace

// ---- building blocks ----

QSize fittedSize(int width, int height, int maxSide) {
    const double longer = std::max(width, height);
    const double scale = longer <= 0 ? 1.0 : std::min(1.0, maxSide / longer);
    const auto side = [scale](int value) {
        return std::max(1, static_cast<int>(std::lround(value * scale)));
    };
    return {side(width), side(height)};
}

bool isAnimationFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = file.read(21);
    if (head.size() < 4) {
        return false;
    }
    if (head.startsWith("GIF8")) {
        return true;
    }
    if (head.startsWith("RIFF") && head.size() >= 12 && head.mid(8, 4) == "WEBP") {
        if (head.size() >= 16 && head.mid(12, 4) == "VP8X") {
            return head.size() >= 21 && (static_cast<quint8>(head[20]) & 0x02) != 0;
        }
        return false;
    }
    if (static_cast<quint8>(head[0]) == 0x89 && head.mid(1, 3) == "PNG") {
        qint64 offset = 8;
        while (file.seek(offset)) {
            const QByteArray chunk = file.read(8);
            if (chunk.size() < 8) {
                return false;
            }
            const quint32 length = qFromBigEndian<quint32>(chunk.constData());
            const QByteArray type = chunk.mid(4, 4);
            if (type == "acTL") {
                return true;
            }
            if (type == "IDAT") {
                return false;
            }
            offset += qint64(length) + 12;
        }
    }
    return false;
}

QString webpNameOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot > 0 ? name.left(dot) : name;
    return stem + QStringLiteral(".webp");
}

std::optional<QImage> decodeUprightFitted(const QString& path, int maxSide) {
    QImageReader reader(path);
    if (!openOutgoingReader(reader)) {
        return std::nullopt;
    }
    const QSize stored = reader.size();
    if (maxSide > 0 && std::max(stored.width(), stored.height()) > maxSide) {
        // The JPEG decoder picks the smallest DCT scale that still covers this size, so most of
        // the full-size decode is never done.
        reader.setScaledSize(fittedSize(stored.width(), stored.height(), maxSide));
    }
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    return image;
}

std::optional<UprightImage> decodeFullAsStored(const QString& path) {
    QImageReader reader(path);
    if (!openOutgoingReader(reader)) {
        return std::nullopt;
    }
    reader.setAutoTransform(false);
    UprightImage decoded;
    decoded.image = reader.read();
    if (decoded.image.isNull()) {
        return std::nullopt;
    }
    decoded.exifOrientation = exifOrientationOf(reader.transformation());
    return decoded;
}

std::optional<QByteArray> encodePhotoWebP(UprightImage photo) {
    // Converted in place and read where it is: a photo is 48 MiB at 12 megapixels, and the
    // encoder copies it once already.
    photo.image.convertTo(QImage::Format_RGBA8888);
    vexo::WebPEncodeInput input;
    input.rgba = QByteArray::fromRawData(reinterpret_cast<const char*>(photo.image.constBits()),
                                         photo.image.sizeInBytes());
    input.width = photo.image.width();
    input.height = photo.image.height();
    input.quality = kPhotoQuality;
    input.orientation = static_cast<vexo::WebPOrientation>(photo.exifOrientation - 1);
    return vexo::encodeWebP(input);
}

namespace {

std::optional<QByteArray> encodeJpegFileWebP(const QString& path) {
    QImageReader reader(path);
    if (!openOutgoingReader(reader) || reader.format() != "jpeg") {
        return std::nullopt;
    }
    const int orientation = exifOrientationOf(reader.transformation());
    // Chroma covers pixel pairs: turning a picture with an odd side would move it by half a
    // sample, which decoded pixels avoid.
    const QSize stored = reader.size();
    if (orientation != 1 && (stored.width() % 2 != 0 || stored.height() % 2 != 0)) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const vexo::JpegWebP encoded =
        vexo::encodeJpegWebP(file.readAll(), static_cast<vexo::WebPOrientation>(orientation - 1),
                             kPhotoQuality, kOutgoingMaxPixels);
    if (!encoded.taken) {
        return std::nullopt; // stored another way: decoded pixels serve
    }
    if (!encoded.webp) {
        throw std::runtime_error("WebP encoding failed");
    }
    return encoded.webp;
}

} // namespace

QByteArray encodePhotoFileWebP(const QString& path) {
    if (auto fromJpeg = encodeJpegFileWebP(path)) {
        return *std::move(fromJpeg);
    }
    auto photo = decodeFullAsStored(path);
    if (!photo) {
        throw std::runtime_error("the photo does not decode");
    }
    auto encoded = encodePhotoWebP(std::move(*photo));
    if (!encoded) {
        throw std::runtime_error("WebP encoding failed");
    }
    return *std::move(encoded);
}

QByteArray inlinePreviewOf(const QImage& image) {
    QImage small = image;
    if (std::max(image.width(), image.height()) > kInlinePreviewSide) {
        small = image.scaled(fittedSize(image.width(), image.height(), kInlinePreviewSide),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const auto webp = vexo::encodeWebP(vexo::WebPEncodeInput{
        outgoingStraightRgba(small), small.width(), small.height(), kInlinePreviewQuality});
    if (!webp) {
        throw std::runtime_error("WebP encoding failed");
    }
    return *webp;
}

QCoro::Task<ThumbnailWebP> thumbnailWebP(QByteArray bytes) {
    auto encoding = vexo::onWorker([bytes = std::move(bytes)] {
        QBuffer buffer;
        buffer.setData(bytes);
        QImageReader reader(&buffer);
        if (!openOutgoingReader(reader)) {
            throw std::runtime_error("thumbnail bytes are not a picture");
        }
        const QImage frame = reader.read();
        if (frame.isNull()) {
            throw std::runtime_error("thumbnail bytes do not decode");
        }
        const auto webp = vexo::encodeWebP(vexo::WebPEncodeInput{
            outgoingStraightRgba(frame), frame.width(), frame.height(), kPhotoQuality});
        if (!webp) {
            throw std::runtime_error("WebP encoding failed");
        }
        return ThumbnailWebP{*webp, frame.width(), frame.height()};
    });
    co_return co_await std::move(encoding);
}

OutgoingMediaPreview videoPreview(std::int32_t durationMs, std::int64_t size, std::int32_t height,
                                  const std::optional<QByteArray>& poster, std::int32_t width) {
    OutgoingMediaPreview preview;
    preview.width = width;
    preview.height = height;
    preview.size = size;
    preview.durationMs = durationMs;
    if (poster) {
        const QImage frame = QImage::fromData(*poster, "PNG");
        if (!frame.isNull()) {
            preview.inlinePreview = inlinePreviewOf(frame);
        }
    }
    return preview;
}

// ---- a photo from disk ----

struct OutgoingImageFromFile::State {
    QString file;
    QString sourceName;
    bool sourceIsTemporaryCopy = false;
    bool keepsSource = false;
    vexo::Promise<OutgoingMediaPreview> preview;
    vexo::Promise<std::optional<QByteArray>> thumb;
    // The staged WebP (or the source), made on first use; forgotten when it failed.
    std::optional<vexo::Promise<QString>> resolved;
};

namespace {

using ImageState = OutgoingImageFromFile::State;

// The probe answers from the host; without one (or when it fails) the picture is measured here.
QCoro::Task<std::optional<vexo::XImageThumbnail>> outgoingProbedThumbnail(QString path,
                                                                          int maxLongest) {
    try {
        auto probing = vexo::XImageProbe::thumbnail(path, maxLongest);
        co_return co_await std::move(probing);
    } catch (...) {
        co_return std::nullopt;
    }
}

struct OutgoingDecodedPreview {
    QSize upright;
    QImage small;
};

QCoro::Task<void> resolveImagePreview(std::shared_ptr<ImageState> state) {
    try {
        OutgoingMediaPreview preview;
        preview.size = QFileInfo(state->file).size();
        auto probing = outgoingProbedThumbnail(state->file, kInlinePreviewSide);
        if (const auto probed = co_await std::move(probing)) {
            preview.width = static_cast<std::int32_t>(probed->sourceWidth);
            preview.height = static_cast<std::int32_t>(probed->sourceHeight);
            preview.inlinePreview = inlinePreviewOf(QImage::fromData(probed->png, "PNG"));
        } else {
            auto decoding = vexo::onWorker([path = state->file] {
                QImageReader reader(path);
                if (!openOutgoingReader(reader)) {
                    throw std::runtime_error("not a picture that can be sent as a photo");
                }
                reader.setAutoTransform(true);
                const bool turned =
                    reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
                const QSize stored = reader.size();
                OutgoingDecodedPreview result{turned ? stored.transposed() : stored, {}};
                reader.setScaledSize(
                    fittedSize(stored.width(), stored.height(), kInlinePreviewSide));
                result.small = reader.read();
                if (result.small.isNull()) {
                    throw std::runtime_error(reader.errorString().toStdString());
                }
                return result;
            });
            const auto decoded = co_await std::move(decoding);
            preview.width = decoded.upright.width();
            preview.height = decoded.upright.height();
            preview.inlinePreview = inlinePreviewOf(decoded.small);
        }
        state->preview.complete(preview);
    } catch (...) {
        state->preview.fail(std::current_exception());
    }
}

QCoro::Task<void> resolveImageThumb(std::shared_ptr<ImageState> state) {
    try {
        const OutgoingMediaPreview preview = co_await state->preview.result();
        if (std::max(preview.width, preview.height) <= kThumbnailSide) {
            state->thumb.complete(std::nullopt);
            co_return;
        }
        auto probing = outgoingProbedThumbnail(state->file, kThumbnailSide);
        if (const auto probed = co_await std::move(probing)) {
            state->thumb.complete(probed->png);
            co_return;
        }
        auto rendering = vexo::onWorker([path = state->file] {
            const auto image = decodeUprightFitted(path, kThumbnailSide);
            return image ? outgoingPngOf(*image) : QByteArray();
        });
        const QByteArray png = co_await std::move(rendering);
        state->thumb.complete(png.isEmpty() ? std::nullopt : std::optional(png));
    } catch (...) {
        state->thumb.fail(std::current_exception());
    }
}

// The encode needs nothing the preview finds, so it runs beside it rather than after it; a
// picture whose preview fails is still not sent.
QCoro::Task<QByteArray> encodeImageBesidePreview(std::shared_ptr<ImageState> state) {
    auto encoding = vexo::onWorker([path = state->file] { return encodePhotoFileWebP(path); });
    std::exception_ptr previewFailure;
    try {
        co_await state->preview.result();
    } catch (...) {
        previewFailure = std::current_exception();
    }
    // Awaited in every case: the worker resumes this frame when it is done.
    std::optional<QByteArray> webp;
    try {
        webp = co_await std::move(encoding);
    } catch (...) {
        if (!previewFailure) {
            throw;
        }
    }
    if (previewFailure) {
        std::rethrow_exception(previewFailure);
    }
    co_return *std::move(webp);
}

QCoro::Task<QString> encodeImageSource(std::shared_ptr<ImageState> state, QString directory) {
    if (state->keepsSource) {
        co_await state->preview.result();
        try {
            co_await state->thumb.result();
        } catch (...) {
        }
        co_return state->file;
    }
    auto encoding = encodeImageBesidePreview(state);
    const QByteArray webp = co_await std::move(encoding);
    const QString staged = stageOutgoingBytes(directory, webpNameOf(state->sourceName), webp);
    if (state->sourceIsTemporaryCopy) {
        try {
            co_await state->thumb.result();
        } catch (...) {
        }
        // Only a copy the program made itself is deleted, whatever the flag says.
        if (isProgramTemporaryFile(state->file)) {
            QFile::remove(state->file);
        }
    }
    co_return staged;
}

QCoro::Task<void> runImageEncode(std::shared_ptr<ImageState> state, QString directory,
                                 vexo::Promise<QString> done) {
    try {
        auto encoding = outgoingEncodes().run<QString>(
            [state, directory] { return encodeImageSource(state, directory); });
        done.complete(co_await std::move(encoding));
    } catch (...) {
        state->resolved.reset(); // the next call encodes again
        done.fail(std::current_exception());
    }
}

} // namespace

OutgoingImageFromFile::OutgoingImageFromFile(QString file, QString name, bool sourceIsTemporaryCopy)
    : _state(std::make_shared<State>()) {
    _state->file = std::move(file);
    _state->sourceName = name.isEmpty() ? outgoingLastSegment(_state->file) : std::move(name);
    _state->sourceIsTemporaryCopy = sourceIsTemporaryCopy;
    _state->keepsSource = isAnimationFormat(_state->file);
    vexo::detach(resolveImagePreview(_state));
    vexo::detach(resolveImageThumb(_state));
}

QString OutgoingImageFromFile::fileName() const {
    return _state->keepsSource ? _state->sourceName : webpNameOf(_state->sourceName);
}

QCoro::Task<OutgoingMediaPreview> OutgoingImageFromFile::preview() const {
    return _state->preview.result();
}

QCoro::Task<std::optional<QByteArray>> OutgoingImageFromFile::thumbSource() const {
    return _state->thumb.result();
}

QCoro::Task<QString> OutgoingImageFromFile::resolveFile(QString directory) const {
    if (!_state->resolved) {
        vexo::Promise<QString> done;
        _state->resolved = done;
        vexo::detach(runImageEncode(_state, std::move(directory), done));
    }
    return _state->resolved->result();
}

bool OutgoingImageFromFile::uploadIsTemporaryCopy() const {
    // The staged WebP is ours; an animation is sent from where it lies.
    return _state->keepsSource ? _state->sourceIsTemporaryCopy : true;
}

// ---- a picture rendered by the compose page ----

struct OutgoingImageFromComposite::State {
    QImage image;
    vexo::Promise<OutgoingMediaPreview> preview;
    vexo::Promise<std::optional<QByteArray>> thumb;
    // The staged WebP, made on first use; forgotten when it failed.
    std::optional<vexo::Promise<QString>> resolved;
};

namespace {

using CompositeState = OutgoingImageFromComposite::State;

QCoro::Task<void> resolveCompositeThumb(std::shared_ptr<CompositeState> state) {
    try {
        const QImage& image = state->image;
        if (std::max(image.width(), image.height()) <= kThumbnailSide) {
            state->thumb.complete(std::nullopt);
            co_return;
        }
        auto rendering = outgoingEncodes().run<QByteArray>([image]() -> QCoro::Task<QByteArray> {
            co_return co_await vexo::onWorker([image] {
                const QSize size = fittedSize(image.width(), image.height(), kThumbnailSide);
                return outgoingPngOf(
                    image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            });
        });
        state->thumb.complete(co_await std::move(rendering));
    } catch (...) {
        state->thumb.fail(std::current_exception());
    }
}

QCoro::Task<void> runCompositeEncode(std::shared_ptr<CompositeState> state, QString directory,
                                     vexo::Promise<QString> done, QString name) {
    try {
        // Behind the thumbnail, which was queued first.
        auto encoding =
            outgoingEncodes().run<QByteArray>([image = state->image]() -> QCoro::Task<QByteArray> {
                co_return co_await vexo::onWorker([image] {
                    auto webp = encodePhotoWebP(UprightImage{image, 1});
                    if (!webp) {
                        throw std::runtime_error("WebP encoding failed");
                    }
                    return *std::move(webp);
                });
            });
        const QByteArray webp = co_await std::move(encoding);
        done.complete(stageOutgoingBytes(directory, name, webp));
    } catch (...) {
        state->resolved.reset(); // the next call encodes again
        done.fail(std::current_exception());
    }
}

} // namespace

OutgoingImageFromComposite::OutgoingImageFromComposite(QImage image)
    : _state(std::make_shared<State>()) {
    _state->image = std::move(image);
    if (_state->image.isNull()) {
        _state->preview.fail(
            std::make_exception_ptr(std::runtime_error("no rendered picture to send")));
    } else {
        OutgoingMediaPreview preview;
        preview.width = _state->image.width();
        preview.height = _state->image.height();
        preview.inlinePreview = inlinePreviewOf(_state->image);
        _state->preview.complete(preview);
    }
    vexo::detach(resolveCompositeThumb(_state));
}

QString OutgoingImageFromComposite::fileName() const {
    return QStringLiteral("compose_%1x%2.webp")
        .arg(_state->image.width())
        .arg(_state->image.height());
}

QCoro::Task<OutgoingMediaPreview> OutgoingImageFromComposite::preview() const {
    return _state->preview.result();
}

QCoro::Task<std::optional<QByteArray>> OutgoingImageFromComposite::thumbSource() const {
    return _state->thumb.result();
}

QCoro::Task<QString> OutgoingImageFromComposite::resolveFile(QString directory) const {
    if (!_state->resolved) {
        vexo::Promise<QString> done;
        _state->resolved = done;
        vexo::detach(runCompositeEncode(_state, std::move(directory), done, fileName()));
    }
    return _state->resolved->result();
}

// ---- a video from disk ----

namespace {

constexpr int kVideoPosterWidth = 320;

// The poster of an edited video: its first kept frame, drawn through the crop with the drawing
// over it, as the exporter will draw it.
QCoro::Task<std::optional<QByteArray>> editedVideoPoster(QString file,
                                                         vexo::VideoEditValues edits) {
    const std::int64_t atMs = edits.trimStart ? edits.trimStart->count() : 0;
    try {
        std::optional<vexo::XVideoThumbnail> thumbnail;
        if (!edits.crop && !edits.overlay) {
            thumbnail = co_await vexo::XFiles::videoThumbnail(file, atMs, kVideoPosterWidth);
        } else {
            vexo::XFrameRendering rendering;
            if (edits.crop) {
                rendering.transform = edits.crop->transform;
            }
            rendering.outWidth = edits.crop ? edits.crop->outputWidth : edits.overlay->width;
            rendering.outHeight = edits.crop ? edits.crop->outputHeight : edits.overlay->height;
            rendering.overlayPath =
                edits.overlay ? std::optional(edits.overlay->path) : std::nullopt;
            thumbnail = co_await vexo::XFiles::videoThumbnail(file, atMs, std::nullopt, rendering,
                                                              kVideoPosterWidth);
        }
        if (thumbnail) {
            co_return thumbnail->png;
        }
        outgoingMediaDebug(QStringLiteral("video thumb bake failed: no frame"));
    } catch (const std::exception& error) {
        outgoingMediaDebug(
            QStringLiteral("video thumb bake failed: %1").arg(QString::fromUtf8(error.what())));
    }
    co_return std::nullopt;
}

QCoro::Task<void> resolveVideoPreview(QString file, std::optional<vexo::VideoEditValues> edits,
                                      vexo::Promise<OutgoingMediaPreview> preview,
                                      vexo::Promise<std::optional<QByteArray>> poster) {
    try {
        const std::int64_t size = QFileInfo(file).size();
        auto probing = vexo::XVideoProbe::probe(file);
        const auto probed = co_await std::move(probing);
        if (!probed) {
            throw std::runtime_error("no video stream");
        }
        std::int64_t durationMs = probed->durationMs;
        std::int64_t width = probed->width;
        std::int64_t height = probed->height;
        std::optional<QByteArray> png = probed->png;
        if (exportsVideoEdits(edits)) {
            const std::int64_t start = edits->trimStart ? edits->trimStart->count() : 0;
            const std::int64_t end = edits->trimEnd ? edits->trimEnd->count() : durationMs;
            durationMs = std::clamp<std::int64_t>(end - start, 0, durationMs);
            if (edits->crop) {
                width = edits->crop->outputWidth;
                height = edits->crop->outputHeight;
            }
            if (edits->trimStart || edits->crop || edits->overlay) {
                png = co_await editedVideoPoster(file, *edits);
            }
        } else if (!png) {
            outgoingMediaDebug(QStringLiteral("video thumb bake failed: no frame"));
        }
        poster.complete(png);
        preview.complete(videoPreview(static_cast<std::int32_t>(durationMs), size,
                                      static_cast<std::int32_t>(height), png,
                                      static_cast<std::int32_t>(width)));
    } catch (...) {
        poster.complete(std::nullopt);
        preview.fail(std::current_exception());
    }
}

} // namespace

OutgoingVideoFromFile::OutgoingVideoFromFile(QString file, QString name, bool isTemporaryCopy,
                                             std::optional<QByteArray> bookmark,
                                             std::optional<vexo::VideoEditValues> videoEdit)
    : _file(std::move(file))
    , _name(std::move(name))
    , _isTemporaryCopy(isTemporaryCopy)
    , _bookmark(std::move(bookmark))
    , _videoEdit(std::move(videoEdit)) {
    vexo::detach(resolveVideoPreview(_file, _videoEdit, _preview, _poster));
}

QString OutgoingVideoFromFile::fileName() const {
    return _name.isEmpty() ? outgoingLastSegment(_file) : _name;
}

QCoro::Task<OutgoingMediaPreview> OutgoingVideoFromFile::preview() const {
    return _preview.result();
}

QCoro::Task<std::optional<QByteArray>> OutgoingVideoFromFile::thumbSource() const {
    return _poster.result();
}

QCoro::Task<QString> OutgoingVideoFromFile::resolveFile(QString directory) const {
    if (!exportsVideoEdits(_videoEdit)) {
        co_return QString(_file);
    }
    const QString outPath =
        QDir(directory).filePath(QStringLiteral("trim_%1.mp4").arg(outgoingNowMicros()));
    const auto session =
        vexo::XVideoExporter::instance().start(videoExportRequest(*_videoEdit, _file, outPath));
    _export = session;
    const vexo::XVideoExportResult result = co_await session->result();
    if (_export == session) {
        _export.reset();
    }
    // The export holds all that the recording and the drawing gave: a copy the program made for
    // this send and its drawing are read by nobody now. The poster read them too, so it goes first.
    co_await _poster.result();
    if (_isTemporaryCopy && isProgramTemporaryFile(_file)) {
        QFile::remove(_file);
    }
    if (_videoEdit->overlay && PrivateTempRoot::isCapturePath(_videoEdit->overlay->path)) {
        QFile::remove(_videoEdit->overlay->path);
    }
    co_return result.path;
}

bool OutgoingVideoFromFile::uploadIsTemporaryCopy() const {
    return _isTemporaryCopy || exportsVideoEdits(_videoEdit);
}

void OutgoingVideoFromFile::cancel() const {
    if (const auto running = std::exchange(_export, nullptr)) {
        running->cancel();
    }
}

std::shared_ptr<OutgoingMedia> outgoingFromXMedia(const vexo::XMedia& media,
                                                  std::optional<vexo::VideoEditValues> videoEdit) {
    const QString name = media.name().value_or(QString());
    if (dynamic_cast<const vexo::ImageMedia*>(&media)) {
        return std::make_shared<OutgoingImageFromFile>(media.file(), name, media.isTemporaryCopy());
    }
    if (dynamic_cast<const vexo::VideoMedia*>(&media)) {
        return std::make_shared<OutgoingVideoFromFile>(media.file(), name, media.isTemporaryCopy(),
                                                       media.bookmark(), std::move(videoEdit));
    }
    return nullptr;
}

} // namespace tovik
