/*
 * Allocates pixel buffers, wraps memory owned elsewhere, and recycles BGRA buffers through a
 * bounded pool. A pool keeps its lock, count and spare buffers in a shared Shelf; takeBuffer
 * counts a buffer out and returns a second reference whose deleter counts it back in. That deleter
 * holds the Shelf only weakly, so a buffer dropped after its pool is gone is freed instead of
 * shelved.
 */
#include "native/vexo_core/camera_effects/pixel_buffer.h"

namespace orvane::effects {
namespace {

constexpr int kLargestPixelBufferSide = 16384;

int pixelFormatBytes(PixelFormat format) {
    return format == PixelFormat::bgra ? 4 : 1;
}

bool isNv12Format(PixelFormat format) {
    return format == PixelFormat::nv12VideoRange || format == PixelFormat::nv12FullRange;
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
    // Bounding both sides before any arithmetic keeps the byte counts small: the largest BGRA
    // image takes 16384 x 16384 x 4 bytes, 1 GiB.
    if (width < 1 || height < 1 || width > kLargestPixelBufferSide ||
        height > kLargestPixelBufferSide) {
        return nullptr;
    }
    const std::size_t stride = std::size_t(width) * pixelFormatBytes(format);
    // Odd sizes round up so that the last column and row still get a Cb Cr pair. A 5 x 3 image has
    // a luma stride of 5 and 2 chroma rows with a stride of 6, so 15 + 12 = 27 bytes.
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
    // Only the size and the plane count are checked; the pointers and strides must already cover
    // the picture.
    const std::size_t expected = isNv12Format(format) ? 2 : 1;
    if (width < 1 || height < 1 || planes.size() != expected) {
        return nullptr;
    }
    return std::shared_ptr<PixelBuffer>(
        new PixelBuffer(format, width, height, std::move(planes), std::move(owner)));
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
        // A threshold of 0 or less hands out nothing.
        if (_shelf->outstanding >= _shelf->threshold) {
            return nullptr;
        }
        if (!_shelf->free.empty()) {
            // A reused buffer still holds its old pixels; only a newly made one is zero-filled.
            buffer = std::move(_shelf->free.back());
            _shelf->free.pop_back();
        }
        // Counted before the allocation below, which runs without the lock, so that concurrent
        // callers cannot pass the threshold together; a failed allocation takes the count back.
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
    // Read before the capture below moves `buffer` away, since the two arguments may be evaluated
    // in either order.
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
