#include "vexo/src/image/image_decoder.h"

#include <QBuffer>
#include <QImageReader>

#include <cmath>
#include <cstring>
#include <webp/decode.h>

namespace vexo {
namespace {

constexpr int kBytesPerPixel = 4;
constexpr std::int64_t kMiB = 1024 * 1024;

bool startsWith(const QByteArray& bytes, const char* signature, qsizetype length,
                qsizetype at = 0) {
    return bytes.size() >= at + length &&
           std::memcmp(bytes.constData() + at, signature, static_cast<std::size_t>(length)) == 0;
}

// A JPEG ends with its end-of-image marker (padding zeros aside); a file cut short does not,
// and the decoder would otherwise fill the missing rows with grey and call it a success.
bool jpegIsComplete(const QByteArray& bytes) {
    qsizetype end = bytes.size();
    while (end > 0 && bytes[end - 1] == '\0') {
        --end;
    }
    return end >= 4 && static_cast<unsigned char>(bytes[end - 2]) == 0xFF &&
           static_cast<unsigned char>(bytes[end - 1]) == 0xD9;
}

void checkDeclaredSize(QSize size, const ImageDecodeLimits& limits) {
    if (size.width() <= 0 || size.height() <= 0) {
        throw ImageDecodeError("image size unreadable");
    }
    if (size.width() > limits.maxSide || size.height() > limits.maxSide) {
        throw ImageDecodeError("image side beyond the limit");
    }
    const std::int64_t bytes =
        std::int64_t{size.width()} * std::int64_t{size.height()} * kBytesPerPixel;
    if (bytes > limits.maxDecodedBytes) {
        throw ImageDecodeError("decoded image beyond the limit");
    }
}

// A GIF's logical screen, from its header. Qt's reader reports the size of the first frame but
// paints that frame into a picture of the screen's size: a one-pixel frame on a screen of
// 1 x 60000 would pass the size checks and be decoded at full size, whatever box was asked for.
QSize gifScreenSize(const QByteArray& bytes) {
    if (bytes.size() < 10) {
        return {};
    }
    const auto u16At = [&](qsizetype at) {
        const auto low = static_cast<unsigned char>(bytes[at]);
        const auto high = static_cast<unsigned char>(bytes[at + 1]);
        return low | high << 8;
    };
    return {u16At(6), u16At(8)};
}

QSize targetSize(QSize intrinsic, const ImageDecodeRequest& request) {
    return request.coverBox ? coverSize(intrinsic, *request.coverBox) : intrinsic;
}

// The painter draws only 32-bit pixels directly; a picture in any other format (a JPEG's
// 24-bit rows, a grey or indexed PNG) would be converted again at every paint, on the UI thread.
QImage paintableFormat(QImage image) {
    if (image.format() == QImage::Format_RGB32 ||
        image.format() == QImage::Format_ARGB32_Premultiplied) {
        return image;
    }
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                         : QImage::Format_RGB32);
}

QImage decodeWebp(const QByteArray& bytes, const ImageDecodeRequest& request) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const auto size = static_cast<std::size_t>(bytes.size());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config) ||
        WebPGetFeatures(data, size, &config.input) != VP8_STATUS_OK) {
        throw ImageDecodeError("webp header unreadable");
    }
    const QSize intrinsic(config.input.width, config.input.height);
    checkDeclaredSize(intrinsic, request.limits);
    const QSize target = targetSize(intrinsic, request);
    if (target != intrinsic) {
        config.options.use_scaling = 1;
        config.options.scaled_width = target.width();
        config.options.scaled_height = target.height();
    }
    QImage image(target, QImage::Format_RGBA8888);
    if (image.isNull()) {
        throw ImageDecodeError("image allocation failed");
    }
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = static_cast<int>(image.bytesPerLine());
    config.output.u.RGBA.size = static_cast<std::size_t>(image.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK) {
        throw ImageDecodeError("webp data rejected");
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decodeWithReader(const QByteArray& bytes, const char* format,
                        const ImageDecodeRequest& request) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(static_cast<int>((request.limits.maxDecodedBytes + kMiB - 1) / kMiB));
    QSize stored = reader.size();
    if (std::strcmp(format, "gif") == 0) {
        stored = stored.expandedTo(gifScreenSize(bytes));
    }
    checkDeclaredSize(stored, request.limits);
    // The reader scales the stored picture and turns it upright afterwards.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    const QSize target = targetSize(upright, request);
    if (target != upright) {
        reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        throw ImageDecodeError("image data rejected: " + reader.errorString().toStdString());
    }
    // A reader that decoded something other than what the header declared: the result is held
    // to the same limits, and shown at the size that was asked for.
    if (image.size() != target) {
        checkDeclaredSize(image.size(), request.limits);
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return paintableFormat(std::move(image));
}

} // namespace

std::optional<ImageFormat> sniffImageFormat(const QByteArray& bytes) {
    if (startsWith(bytes, "\xFF\xD8\xFF", 3)) {
        return ImageFormat::jpeg;
    }
    if (startsWith(bytes, "\x89PNG\r\n\x1A\n", 8)) {
        return ImageFormat::png;
    }
    if (startsWith(bytes, "GIF87a", 6) || startsWith(bytes, "GIF89a", 6)) {
        return ImageFormat::gif;
    }
    if (startsWith(bytes, "RIFF", 4) && startsWith(bytes, "WEBP", 4, 8)) {
        return ImageFormat::webp;
    }
    return std::nullopt;
}

QSize coverSize(QSize intrinsic, QSize box) {
    if (intrinsic.isEmpty() || box.isEmpty()) {
        return intrinsic;
    }
    const double scale =
        std::min(1.0, std::max(static_cast<double>(box.width()) / intrinsic.width(),
                               static_cast<double>(box.height()) / intrinsic.height()));
    return {std::max(1, static_cast<int>(std::lround(intrinsic.width() * scale))),
            std::max(1, static_cast<int>(std::lround(intrinsic.height() * scale)))};
}

QImage decodeImage(const QByteArray& bytes, const ImageDecodeRequest& request) {
    const auto format = sniffImageFormat(bytes);
    if (!format) {
        throw ImageDecodeError("not a picture format that is read");
    }
    switch (*format) {
    case ImageFormat::jpeg:
        if (!jpegIsComplete(bytes)) {
            throw ImageDecodeError("jpeg truncated");
        }
        return decodeWithReader(bytes, "jpeg", request);
    case ImageFormat::png:
        return decodeWithReader(bytes, "png", request);
    case ImageFormat::gif:
        return decodeWithReader(bytes, "gif", request);
    case ImageFormat::webp:
        return decodeWebp(bytes, request);
    }
    throw ImageDecodeError("not a picture format that is read");
}

} // namespace vexo
