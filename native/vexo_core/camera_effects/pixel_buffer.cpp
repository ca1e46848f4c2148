#include "native/vexo_core/camera_effects/pixel_buffer.h"

#include <opencv2/imgproc.hpp>

namespace orvane::effects {
namespace {

constexpr int kLargestPixelBufferSide = 16384;

int pixelFormatBytes(PixelFormat format) {
    return format == PixelFormat::bgra ? 4 : 1;
}

bool isNv12Format(PixelFormat format) {
    return format == PixelFormat::nv12VideoRange || format == PixelFormat::nv12FullRange;
}

// Full-range NV12 to BGRA: BT.601 without the luma and chroma headroom of video range.
cv::Mat fullRangeNv12ToBgra(const cv::Mat& luma, const cv::Mat& chroma) {
    cv::Mat bgra(luma.rows, luma.cols, CV_8UC4);
    for (int y = 0; y < luma.rows; ++y) {
        const auto* yRow = luma.ptr<std::uint8_t>(y);
        const auto* cRow = chroma.ptr<cv::Vec2b>(y / 2);
        auto* out = bgra.ptr<cv::Vec4b>(y);
        for (int x = 0; x < luma.cols; ++x) {
            const float l = yRow[x];
            const float cb = float(cRow[x / 2][0]) - 128.f;
            const float cr = float(cRow[x / 2][1]) - 128.f;
            out[x] = cv::Vec4b(cv::saturate_cast<std::uint8_t>(l + 1.772f * cb),
                               cv::saturate_cast<std::uint8_t>(l - 0.344136f * cb - 0.714136f * cr),
                               cv::saturate_cast<std::uint8_t>(l + 1.402f * cr), 255);
        }
    }
    return bgra;
}

} // namespace

PixelBuffer::PixelBuffer(PixelFormat format, int width, int height, std::vector<Plane> planes,
                         std::shared_ptr<const void> owner)
    : _format(format)
    , _width(width)
    , _height(height)
    , _planes(std::move(planes))
    , _owner(std::move(owner)) {}

std::shared_ptr<PixelBuffer> PixelBuffer::make(PixelFormat format, int width, int height) {
    if (width < 1 || height < 1 || width > kLargestPixelBufferSide ||
        height > kLargestPixelBufferSide) {
        return nullptr;
    }
    const std::size_t stride = std::size_t(width) * pixelFormatBytes(format);
    const std::size_t chromaRows = isNv12Format(format) ? std::size_t(height + 1) / 2 : 0;
    const std::size_t chromaStride = isNv12Format(format) ? std::size_t(width + 1) / 2 * 2 : 0;
    auto memory =
        std::make_shared<std::vector<std::uint8_t>>(stride * height + chromaStride * chromaRows);
    std::vector<Plane> planes{{memory->data(), stride}};
    if (isNv12Format(format)) {
        planes.push_back({memory->data() + stride * height, chromaStride});
    }
    return std::shared_ptr<PixelBuffer>(
        new PixelBuffer(format, width, height, std::move(planes), std::move(memory)));
}

std::shared_ptr<PixelBuffer> PixelBuffer::wrap(PixelFormat format, int width, int height,
                                               std::vector<Plane> planes,
                                               std::shared_ptr<const void> owner) {
    const std::size_t expected = isNv12Format(format) ? 2 : 1;
    if (width < 1 || height < 1 || planes.size() != expected) {
        return nullptr;
    }
    return std::shared_ptr<PixelBuffer>(
        new PixelBuffer(format, width, height, std::move(planes), std::move(owner)));
}

cv::Mat PixelBuffer::planeMat(std::size_t index) const {
    const Plane& p = plane(index);
    if (index == 1) {
        return cv::Mat((_height + 1) / 2, (_width + 1) / 2, CV_8UC2, p.data, p.stride);
    }
    const int type = _format == PixelFormat::bgra ? CV_8UC4 : CV_8UC1;
    return cv::Mat(_height, _width, type, p.data, p.stride);
}

cv::Mat PixelBuffer::toBgra() const {
    switch (_format) {
    case PixelFormat::bgra:
        return planeMat(0);
    case PixelFormat::gray8: {
        cv::Mat bgra;
        cv::cvtColor(planeMat(0), bgra, cv::COLOR_GRAY2BGRA);
        return bgra;
    }
    case PixelFormat::nv12VideoRange: {
        cv::Mat bgra;
        cv::cvtColorTwoPlane(planeMat(0), planeMat(1), bgra, cv::COLOR_YUV2BGRA_NV12);
        return bgra;
    }
    case PixelFormat::nv12FullRange:
        return fullRangeNv12ToBgra(planeMat(0), planeMat(1));
    }
    return {};
}

struct PixelBufferPool::Shelf {
    int width;
    int height;
    int threshold;
    std::mutex lock;
    int outstanding = 0;
    std::vector<std::shared_ptr<PixelBuffer>> free;
};

PixelBufferPool::PixelBufferPool(int width, int height, int allocationThreshold)
    : _shelf(std::make_shared<Shelf>()) {
    _shelf->width = width;
    _shelf->height = height;
    _shelf->threshold = allocationThreshold;
}

PixelBufferRef PixelBufferPool::takeBuffer() {
    std::shared_ptr<PixelBuffer> buffer;
    {
        std::lock_guard guard(_shelf->lock);
        if (_shelf->outstanding >= _shelf->threshold) {
            return nullptr;
        }
        if (!_shelf->free.empty()) {
            buffer = std::move(_shelf->free.back());
            _shelf->free.pop_back();
        }
        ++_shelf->outstanding;
    }
    if (!buffer) {
        buffer = PixelBuffer::make(PixelFormat::bgra, _shelf->width, _shelf->height);
        if (!buffer) {
            std::lock_guard guard(_shelf->lock);
            --_shelf->outstanding;
            return nullptr;
        }
    }
    // The caller's reference gives the buffer back to the shelf when its last copy goes.
    std::weak_ptr<Shelf> shelf = _shelf;
    PixelBuffer* raw = buffer.get();
    return PixelBufferRef(raw, [shelf, buffer = std::move(buffer)](PixelBuffer*) mutable {
        if (const auto alive = shelf.lock()) {
            std::lock_guard guard(alive->lock);
            --alive->outstanding;
            alive->free.push_back(std::move(buffer));
        }
    });
}

int PixelBufferPool::outstanding() const {
    std::lock_guard guard(_shelf->lock);
    return _shelf->outstanding;
}

std::shared_ptr<CameraEffectBufferPool> PixelBufferPools::makePool(int width, int height) {
    if (width < 1 || height < 1) {
        return nullptr;
    }
    return std::make_shared<PixelBufferPool>(width, height, _threshold);
}

} // namespace orvane::effects
