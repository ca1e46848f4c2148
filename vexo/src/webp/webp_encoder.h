#pragma once

#include "vexo/src/webp/kestrum_webp.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vexo {

// How the encoder turns or mirrors the pixels before encoding; the position plus one is the EXIF
// orientation the pixels are stored in.
enum class WebPOrientation : std::uint32_t {
    normal,
    flipH,
    rotate180,
    flipV,
    transpose,
    rotate90,
    transverse,
    rotate270,
};

// One encoding, as plain values that can travel to a background worker.
struct WebPEncodeInput {
    QByteArray rgba; // row after row from the top, 4 bytes a pixel (R, G, B, A), no padding
    int width = 0;
    int height = 0;
    double quality = 85; // 0 to 100
    WebPOrientation orientation = WebPOrientation::normal;
};

// The encoder library's three functions. Tests stand in their own.
struct WebPEncoderLibrary {
    KestrumWebPResult (*encodeRgba)(const uint8_t*, uint32_t, uint32_t, uint32_t, float);
    KestrumWebPResult (*encodeRgbaOriented)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint32_t,
                                            float);
    void (*free)(uint8_t*);

    static const WebPEncoderLibrary& system();
};

// RGBA pixels to WebP bytes. Nothing when the library reports a failure, or when the pixels do
// not match the size (the library would read past them). Safe on any thread.
class WebPEncoder {
public:
    explicit WebPEncoder(const WebPEncoderLibrary& library = WebPEncoderLibrary::system())
        : _library(&library) {}

    std::optional<QByteArray> encodeRgba(const QByteArray& rgba, int width, int height,
                                         double quality) const;
    std::optional<QByteArray> encodeRgbaOriented(const QByteArray& rgba, int width, int height,
                                                 WebPOrientation orientation, double quality) const;

private:
    std::optional<QByteArray> take(KestrumWebPResult result) const;

    const WebPEncoderLibrary* _library;
};

// Encodes with the system library: the plain call for `normal`, the oriented one otherwise.
std::optional<QByteArray> encodeWebP(const WebPEncodeInput& input);

// encodeWebP on a background worker; the caller resumes on the main loop.
QCoro::Task<std::optional<QByteArray>> encodeWebPOnWorker(WebPEncodeInput input);

} // namespace vexo
