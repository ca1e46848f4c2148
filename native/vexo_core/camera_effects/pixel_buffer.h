#pragma once

// Images of the camera effect path: reference-counted pixel buffers (BGRA, NV12 of either range,
// or one 8-bit component) and pools that hand out a bounded number of them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <opencv2/core/mat.hpp>
#include <vector>

namespace orvane::effects {

enum class PixelFormat {
    // B, G, R, A bytes: what a QImage of Format_RGB32 holds on a little-endian machine.
    bgra,
    // Luma, then interleaved Cb Cr at half size; luma 16 to 235.
    nv12VideoRange,
    // The same with luma 0 to 255.
    nv12FullRange,
    // One 8-bit component: person masks.
    gray8,
};

// One image. Its memory is its own or borrowed from an owner it keeps alive; either way it is
// shared by reference, never copied to pass a frame on.
class PixelBuffer {
public:
    struct Plane {
        std::uint8_t* data = nullptr;
        std::size_t stride = 0;
    };

    // A buffer of its own, zero-filled; none for a size below 1 x 1 or over 16384 on a side.
    static std::shared_ptr<PixelBuffer> make(PixelFormat format, int width, int height);
    // A buffer over memory that `owner` keeps alive. NV12 needs two planes, the others one.
    static std::shared_ptr<PixelBuffer> wrap(PixelFormat format, int width, int height,
                                             std::vector<Plane> planes,
                                             std::shared_ptr<const void> owner);

    PixelFormat format() const { return _format; }
    int width() const { return _width; }
    int height() const { return _height; }
    const Plane& plane(std::size_t index) const { return _planes.at(index); }

    // The two views below live with the effects' image code (pixel_buffer_mats.cpp), which the
    // program loads only once an effect runs: the rest of the program never calls them.

    // The plane as a matrix over the same memory (CV_8UC4, CV_8UC1, or the NV12 luma and
    // chroma planes as CV_8UC1 and CV_8UC2).
    cv::Mat planeMat(std::size_t index) const;
    // The whole image as BGRA: the memory itself for BGRA, a converted copy otherwise.
    cv::Mat toBgra() const;

private:
    PixelBuffer(PixelFormat format, int width, int height, std::vector<Plane> planes,
                std::shared_ptr<const void> owner);

    PixelFormat _format;
    int _width;
    int _height;
    std::vector<Plane> _planes;
    std::shared_ptr<const void> _owner;
};

using PixelBufferRef = std::shared_ptr<PixelBuffer>;

// Where a pipeline stage takes its buffers from.
class CameraEffectBufferPool {
public:
    virtual ~CameraEffectBufferPool() = default;
    // None when the pool cannot give one now.
    virtual PixelBufferRef takeBuffer() = 0;
};

class CameraEffectBufferPools {
public:
    virtual ~CameraEffectBufferPools() = default;
    virtual std::shared_ptr<CameraEffectBufferPool> makePool(int width, int height) = 0;
};

// BGRA buffers of one size. At most `allocationThreshold` are out at a time: a consumer that
// keeps buffers too long gets none rather than growing memory without bound. A buffer given back
// (its last reference dropped) is reused; buffers may outlive the pool.
class PixelBufferPool final : public CameraEffectBufferPool {
public:
    static constexpr int defaultAllocationThreshold = 8;

    PixelBufferPool(int width, int height, int allocationThreshold);

    PixelBufferRef takeBuffer() override;
    int outstanding() const;

private:
    struct Shelf;
    std::shared_ptr<Shelf> _shelf;
};

class PixelBufferPools final : public CameraEffectBufferPools {
public:
    explicit PixelBufferPools(int threshold) : _threshold(threshold) {}
    // None for a size below 1 x 1.
    std::shared_ptr<CameraEffectBufferPool> makePool(int width, int height) override;

private:
    int _threshold;
};

} // namespace orvane::effects
