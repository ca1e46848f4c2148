#include "vexo/src/webp/jpeg_webp.h"

#include "vexo/src/webp/jpeg_samples.h"
#include "vexo/src/webp/webp_tuning.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sys/mman.h>

namespace vexo {
namespace {

// Fresh memory for the planes, aligned to and asked to be backed by 2 MiB pages: a 12-megapixel
// picture's planes are 18 MB, and the read writes all of it for the first time. In 4 KiB pages
// that is some 4,400 page faults per photo, which cost about 60 ms on a virtual machine.
class HugePageBlock {
public:
    explicit HugePageBlock(std::size_t size) {
        constexpr std::size_t kHugePage = std::size_t{2} << 20;
        _size = (size + kHugePage - 1) / kHugePage * kHugePage + kHugePage;
        void* mapped =
            mmap(nullptr, _size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            _size = 0;
            return;
        }
        _mapped = static_cast<std::uint8_t*>(mapped);
        const auto address = reinterpret_cast<std::uintptr_t>(_mapped);
        _data = _mapped + ((kHugePage - address % kHugePage) % kHugePage);
        // Only a hint: where the kernel has no huge page to give, 4 KiB pages serve.
        madvise(_data, _size - kHugePage, MADV_HUGEPAGE);
    }
    ~HugePageBlock() {
        if (_mapped) {
            munmap(_mapped, _size);
        }
    }
    HugePageBlock(const HugePageBlock&) = delete;
    HugePageBlock& operator=(const HugePageBlock&) = delete;

    std::uint8_t* data() const { return _data; }

private:
    std::uint8_t* _mapped = nullptr;
    std::uint8_t* _data = nullptr;
    std::size_t _size = 0;
};

// The picture the samples are read into, its planes in memory of its own.
struct JpegWebPPicture {
    WebPPicture picture{};
    std::unique_ptr<HugePageBlock> planes;

    ~JpegWebPPicture() {
        // Frees what the encoder may have attached to the picture; the planes go with `planes`.
        WebPPictureFree(&picture);
    }

    std::optional<VideoRangePlanes> allocate(int width, int height) {
        if (width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION ||
            !WebPPictureInit(&picture)) {
            return std::nullopt;
        }
        picture.use_argb = 0;
        picture.colorspace = WEBP_YUV420;
        picture.width = width;
        picture.height = height;
        const int uvWidth = (width + 1) / 2;
        const int uvHeight = (height + 1) / 2;
        const std::size_t lumaSize = std::size_t(width) * height;
        const std::size_t chromaSize = std::size_t(uvWidth) * uvHeight;
        planes = std::make_unique<HugePageBlock>(lumaSize + 2 * chromaSize);
        if (!planes->data()) {
            return std::nullopt;
        }
        picture.y = planes->data();
        picture.u = picture.y + lumaSize;
        picture.v = picture.u + chromaSize;
        picture.y_stride = width;
        picture.uv_stride = uvWidth;
        return VideoRangePlanes{picture.y, picture.y_stride, picture.u, picture.v,
                                picture.uv_stride};
    }
};

// Half a byte a pixel holds a photo at the qualities used here; a larger file still grows.
constexpr std::uint64_t kMostReservedBytes = std::uint64_t{64} << 20;

int appendWebPBytes(const std::uint8_t* data, std::size_t size, const WebPPicture* picture) {
    static_cast<QByteArray*>(picture->custom_ptr)
        ->append(reinterpret_cast<const char*>(data), qsizetype(size));
    return 1;
}

std::optional<QByteArray> encodeJpegWebPPicture(WebPPicture& picture, double quality) {
    WebPConfig config;
    if (!WebPConfigPreset(&config, WEBP_PRESET_PHOTO, float(std::clamp(quality, 0.0, 100.0)))) {
        return std::nullopt;
    }
    tuneWebPForPicture(config, std::uint64_t(picture.width) * std::uint64_t(picture.height));
    // Written straight into the result, reserved once: growing a buffer by doubling and copying
    // it out at the end touches about three times the file's size in fresh memory.
    QByteArray encoded;
    encoded.reserve(qsizetype(std::min<std::uint64_t>(
        std::uint64_t(picture.width) * std::uint64_t(picture.height) / 2, kMostReservedBytes)));
    picture.writer = appendWebPBytes;
    picture.custom_ptr = &encoded;
    if (!WebPEncode(&config, &picture) || encoded.isEmpty()) {
        return std::nullopt;
    }
    return encoded;
}

} // namespace

JpegWebP encodeJpegWebP(const QByteArray& jpeg, WebPOrientation orientation, double quality,
                        std::int64_t maxPixels) {
    JpegWebPPicture upright;
    const bool read = readJpegUpright(
        jpeg, std::uint32_t(orientation), maxPixels,
        [&upright](int width, int height) { return upright.allocate(width, height); });
    if (!read) {
        return {};
    }
    return {true, encodeJpegWebPPicture(upright.picture, quality)};
}

} // namespace vexo
