#pragma once

#include <QByteArray>
#include <QImage>

#include <webp/decode.h>

#include <cstddef>
#include <cstdint>

namespace tovik::test {

// A WebP file's pixels as libwebp decodes them (RGBA, straight alpha); null for bytes that are
// no WebP.
inline QImage decodedWebP(const QByteArray& webp) {
    int width = 0;
    int height = 0;
    std::uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const std::uint8_t*>(webp.constData()),
                                        std::size_t(webp.size()), &width, &height);
    if (!rgba) {
        return {};
    }
    QImage image = QImage(rgba, width, height, width * 4, QImage::Format_RGBA8888).copy();
    WebPFree(rgba);
    return image;
}

} // namespace tovik::test
