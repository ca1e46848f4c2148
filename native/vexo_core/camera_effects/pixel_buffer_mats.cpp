/*
 * Gives OpenCV views of a buffer's planes and builds BGRA images from them. The views borrow the
 * buffer's memory without keeping it alive, so the buffer must outlive them, as it must outlive
 * what toBgra returns for a BGRA buffer.
 */
#include "native/vexo_core/camera_effects/pixel_buffer.h"

#include <opencv2/imgproc.hpp>

namespace orvane::effects {
namespace {

// Full-range NV12 to BGRA: BT.601 without the luma and chroma headroom of video range.
cv::Mat fullRangeNv12ToBgra(const cv::Mat& luma, const cv::Mat& chroma) {
    cv::Mat bgra(luma.rows, luma.cols, CV_8UC4);
    for (int y = 0; y < luma.rows; ++y) {
        const auto* yRow = luma.ptr<std::uint8_t>(y);
        // Each chroma pair serves a block of 2 x 2 pixels, hence the halved row and column.
        const auto* cRow = chroma.ptr<cv::Vec2b>(y / 2);
        auto* out = bgra.ptr<cv::Vec4b>(y);
        for (int x = 0; x < luma.cols; ++x) {
            const float l = yRow[x];
            const float cb = float(cRow[x / 2][0]) - 128.f;
            const float cr = float(cRow[x / 2][1]) - 128.f;
            // The cast rounds and clamps to 0 to 255: luma 100 with cb 10 and cr 0 gives blue 118,
            // green 97, red 100, while luma 250 would give blue 267.72 and stays at 255.
            out[x] = cv::Vec4b(cv::saturate_cast<std::uint8_t>(l + 1.772f * cb),
                               cv::saturate_cast<std::uint8_t>(l - 0.344136f * cb - 0.714136f * cr),
                               cv::saturate_cast<std::uint8_t>(l + 1.402f * cr), 255);
        }
    }
    return bgra;
}

} // namespace

cv::Mat PixelBuffer::planeMat(std::size_t index) const {
    const Plane& p = plane(index);
    // Only NV12 has a plane 1; for the other formats plane() has already thrown.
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

} // namespace orvane::effects
