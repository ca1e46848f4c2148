// Arbitrary bytes through the decoder of pictures from other users, at their own size and at the
// size of a box: the only failure allowed is ImageDecodeError, and a picture that decodes is
// within the limits, in a format the painter draws directly, and at the size it was asked for.

#include "vexo/src/image/image_decoder.h"

#include <QImage>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkDecoded(const QImage& image, const vexo::ImageDecodeLimits& limits) {
    require(!image.isNull());
    require(image.width() <= limits.maxSide && image.height() <= limits.maxSide);
    require(image.sizeInBytes() <= limits.maxDecodedBytes);
    require(image.format() == QImage::Format_RGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The readers warn about every broken picture; at thousands a second that is most of the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Smaller limits than the application's keep each run quick; the checks are the same code.
    const vexo::ImageDecodeLimits limits{.maxSide = 4096, .maxDecodedBytes = 16 * 1024 * 1024};
    QSize intrinsic;
    try {
        const QImage image = vexo::decodeImage(bytes, {.limits = limits});
        checkDecoded(image, limits);
        intrinsic = image.size();
    } catch (const vexo::ImageDecodeError&) {
    }
    // A box that the length picks, so that every input is also decoded scaled down.
    const QSize box(1 + int(size % 61), 1 + int(size % 47));
    try {
        const QImage image = vexo::decodeImage(bytes, {.coverBox = box, .limits = limits});
        checkDecoded(image, limits);
        if (intrinsic.isValid()) {
            require(image.size() == vexo::coverSize(intrinsic, box));
        }
    } catch (const vexo::ImageDecodeError&) {
    }
    return 0;
}
