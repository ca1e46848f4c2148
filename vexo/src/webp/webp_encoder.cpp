#include "vexo/src/webp/webp_encoder.h"

#include "vexo/src/crypto/worker.h"

#include <limits>
#include <memory>

namespace vexo {
namespace {

// Whether `rgba` holds exactly width × height pixels whose row length fits the library's
// 32-bit stride.
bool webPInputMatches(const QByteArray& rgba, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const auto stride = std::uint64_t(width) * 4;
    return stride <= std::numeric_limits<std::uint32_t>::max() &&
           std::uint64_t(rgba.size()) == stride * std::uint64_t(height);
}

// The library runs in this process and only reads the pixels, so it reads them where they are:
// a photo's pixels are tens of megabytes, and a copy of them costs a fresh allocation's page
// faults as well as the copy.
const std::uint8_t* webPInputBytes(const QByteArray& rgba) {
    return reinterpret_cast<const std::uint8_t*>(rgba.constData());
}

} // namespace

const WebPEncoderLibrary& WebPEncoderLibrary::system() {
    static const WebPEncoderLibrary library{&kestrum_webp_encode_rgba,
                                            &kestrum_webp_encode_rgba_oriented, &kestrum_webp_free};
    return library;
}

std::optional<QByteArray> WebPEncoder::take(KestrumWebPResult result) const {
    if (result.status != KESTRUM_WEBP_OK || !result.data) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes;
    if (result.size >= 0 && result.size <= std::numeric_limits<qsizetype>::max()) {
        bytes.emplace(reinterpret_cast<const char*>(result.data), qsizetype(result.size));
    }
    _library->free(result.data);
    return bytes;
}

std::optional<QByteArray> WebPEncoder::encodeRgba(const QByteArray& rgba, int width, int height,
                                                  double quality) const {
    if (!webPInputMatches(rgba, width, height)) {
        return std::nullopt;
    }
    return take(_library->encodeRgba(webPInputBytes(rgba), std::uint32_t(width),
                                     std::uint32_t(height), std::uint32_t(width) * 4,
                                     float(quality)));
}

std::optional<QByteArray> WebPEncoder::encodeRgbaOriented(const QByteArray& rgba, int width,
                                                          int height, WebPOrientation orientation,
                                                          double quality) const {
    if (!webPInputMatches(rgba, width, height)) {
        return std::nullopt;
    }
    return take(_library->encodeRgbaOriented(webPInputBytes(rgba), std::uint32_t(width),
                                             std::uint32_t(height), std::uint32_t(width) * 4,
                                             std::uint32_t(orientation), float(quality)));
}

std::optional<QByteArray> encodeWebP(const WebPEncodeInput& input) {
    const WebPEncoder encoder;
    if (input.orientation == WebPOrientation::normal) {
        return encoder.encodeRgba(input.rgba, input.width, input.height, input.quality);
    }
    return encoder.encodeRgbaOriented(input.rgba, input.width, input.height, input.orientation,
                                      input.quality);
}

// Not a coroutine itself: the input moves straight into the worker's job.
QCoro::Task<std::optional<QByteArray>> encodeWebPOnWorker(WebPEncodeInput input) {
    return onWorker([input = std::move(input)] { return encodeWebP(input); });
}

} // namespace vexo
