/*
 * Draws one camera frame with its background dimmed or blurred and the person kept sharp.
 * composite checks the frame, renews the size-bound buffers when the output size changes, takes a
 * pool buffer, checks and aligns the mask, then renders and remembers the result. Where a step
 * reports failure, substitute supplies the last good picture or black, so the bare camera picture
 * is the last resort. The pool, last picture and black picture are shared state, used under _lock.
 */
#include "native/vexo_core/camera_effects/effect_compositor.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace orvane::effects {
namespace {

// The blur runs on the crop shrunk by this much, with its radius shrunk alike: the same picture
// at a sixteenth of the work.
constexpr int kCompositorBlurShrink = 4;

bool isFrameFormat(PixelFormat format) {
    return format == PixelFormat::bgra || format == PixelFormat::nv12VideoRange ||
           format == PixelFormat::nv12FullRange;
}

bool compositorAccepts(const CameraFrame& frame) {
    const PixelBuffer* buffer = frame.pixelBuffer.get();
    const FrameRect& crop = frame.crop;
    // The later steps rely on this: a buffer exists and the crop lies within it. The far edges may
    // touch, so a crop from 0 with width 1280 fits a 1280 wide image; a NaN fails its comparison
    // and is refused.
    return buffer && isFrameFormat(buffer->format()) && frame.adaptedWidth > 0 &&
           frame.adaptedHeight > 0 && crop.width > 0 && crop.height > 0 && crop.x >= 0 &&
           crop.y >= 0 && crop.x + crop.width <= buffer->width() &&
           crop.y + crop.height <= buffer->height();
}

// The crop in whole pixels, at least one, inside the image.
cv::Rect pixelRect(const FrameRect& crop, cv::Size image) {
    // The position is settled first, so at least one pixel is left for the size. In a 640 wide
    // image, x 639.6 with width 0.4 rounds to 640 and 0, and is clamped to 639 and 1.
    const int x = std::clamp(int(std::lround(crop.x)), 0, image.width - 1);
    const int y = std::clamp(int(std::lround(crop.y)), 0, image.height - 1);
    const int width = std::clamp(int(std::lround(crop.width)), 1, image.width - x);
    const int height = std::clamp(int(std::lround(crop.height)), 1, image.height - y);
    return {x, y, width, height};
}

cv::Mat resizedTo(const cv::Mat& image, cv::Size size) {
    if (image.size() == size) {
        // The result shares pixels with `image` here, so callers must not draw on it.
        return image;
    }
    cv::Mat out;
    const bool shrinking = size.width <= image.cols && size.height <= image.rows;
    // Area averaging avoids flicker and jagged edges when shrinking; if either side grows, linear
    // interpolation is used.
    cv::resize(image, out, size, 0, 0, shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

FrameRect wholeOf(const PixelBuffer& buffer) {
    return {0, 0, double(buffer.width()), double(buffer.height())};
}

CameraFrame outputFrame(const CameraFrame& input, PixelBufferRef buffer) {
    CameraFrame out = input;
    // The copied crop and size describe the input's pixels and would be wrong for the new buffer.
    // The rest of the frame, such as its timestamp, carries over. The buffer is moved last because
    // these lines still read it.
    out.crop = wholeOf(*buffer);
    out.adaptedWidth = buffer->width();
    out.adaptedHeight = buffer->height();
    out.pixelBuffer = std::move(buffer);
    return out;
}

PixelBufferRef opaqueBlack(int width, int height) {
    PixelBufferRef black = PixelBuffer::make(PixelFormat::bgra, width, height);
    if (black) {
        // The fourth value is alpha; left at zero, the picture would be transparent.
        black->planeMat(0).setTo(cv::Scalar(0, 0, 0, 255));
    }
    return black;
}

bool maskAllZero(const CameraMask& mask) {
    const PixelBuffer* buffer = mask.pixelBuffer.get();
    if (!buffer || buffer->format() != PixelFormat::gray8) {
        // An absent buffer or another format counts as empty. maskRejection thus turns it away,
        // and alignMask can use the buffer without a check of its own.
        return true;
    }
    const cv::Mat bytes = buffer->planeMat(0);
    // Only the mask's stated area is counted, since the buffer may be larger and its spare bytes
    // say nothing about a person.
    const cv::Mat scanned =
        bytes(cv::Rect(0, 0, std::min(mask.width, bytes.cols), std::min(mask.height, bytes.rows)));
    return cv::countNonZero(scanned) == 0;
}

// The mask turned back from upright into the orientation of the frame it was made from and
// stretched over `size`, one byte per pixel.
cv::Mat alignMask(const CameraMask& mask, cv::Size size) {
    const cv::Mat upright = mask.pixelBuffer->planeMat(0)(
        cv::Rect(0, 0, std::min(mask.width, mask.pixelBuffer->width()),
                 std::min(mask.height, mask.pixelBuffer->height())));
    // The upright mask turned back the way the frame's image lies: a frame shown turned by 90
    // degrees clockwise holds its picture a quarter turn anticlockwise.
    cv::Mat turned;
    switch (mask.rotation) {
    case CameraFrameRotation::degrees0:
        turned = upright;
        break;
    case CameraFrameRotation::degrees90:
        cv::rotate(upright, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    case CameraFrameRotation::degrees180:
        cv::rotate(upright, turned, cv::ROTATE_180);
        break;
    case CameraFrameRotation::degrees270:
        cv::rotate(upright, turned, cv::ROTATE_90_CLOCKWISE);
        break;
    }
    cv::Mat aligned;
    // The mask covers exactly the frame's crop, as maskRejection requires, so the whole mask maps
    // onto the whole output. An upright 144 x 256 mask made at 90 degrees is turned to 256 x 144
    // and then stretched to, say, 1280 x 720.
    cv::resize(turned, aligned, size, 0, 0, cv::INTER_LINEAR);
    return aligned;
}

} // namespace

std::optional<CameraMaskRejection> maskRejection(const CameraMask& mask, const FrameRect& crop) {
    // Comes first because maskAllZero cuts a region of this size, and a negative side would make
    // that region invalid.
    if (mask.width < 1 || mask.height < 1) {
        return CameraMaskRejection::zeroDimensioned;
    }
    // Exact equality is required: a mask made for another crop would place the person in the wrong
    // spot.
    if (!(mask.sourceRect == crop)) {
        return CameraMaskRejection::sourceRectMismatch;
    }
    if (maskAllZero(mask)) {
        return CameraMaskRejection::empty;
    }
    return std::nullopt;
}

CameraEffectCompositor::CameraEffectCompositor(CameraEffect effect,
                                               std::shared_ptr<CameraEffectBufferPools> pools,
                                               bool measures)
    : _effect(effect), _pools(std::move(pools)), _measures(measures) {}

CompositeOutcome CameraEffectCompositor::composite(const CameraFrame& frame,
                                                   const std::optional<CameraMask>& mask) {
    std::lock_guard guard(_lock);
    // Precedes the geometry step, so a malformed frame cannot discard the buffers of the current
    // size.
    if (!compositorAccepts(frame)) {
        return substitute(frame, CameraCompositeSubstitution::malformedFrame);
    }
    const Geometry geometry{int(frame.adaptedWidth), int(frame.adaptedHeight)};
    if (_geometry != geometry) {
        adoptGeometry(geometry);
    }
    PixelBufferRef output = _pool ? _pool->takeBuffer() : nullptr;
    if (!output) {
        return substitute(frame, CameraCompositeSubstitution::poolUnavailable);
    }
    std::optional<CameraMaskRejection> rejection;
    cv::Mat aligned;
    if (mask) {
        // A rejected mask does not fail the frame. `aligned` stays empty, the effect covers the
        // whole picture, person included, and the reason travels with the composited result.
        rejection = maskRejection(*mask, frame.crop);
        if (!rejection) {
            aligned = alignMask(*mask, cv::Size(geometry.width, geometry.height));
        }
    }
    try {
        // The header shares the pool buffer's pixels, so drawing into `target` fills `output`.
        cv::Mat target = output->planeMat(0);
        render(frame, aligned, target);
    } catch (const cv::Exception&) {
        return substitute(frame, CameraCompositeSubstitution::renderFailed);
    }
    // Stored only after rendering succeeded, so a half-drawn buffer is not offered as a
    // substitute. The pointer is copied before the next statement moves `output` away.
    _lastGood = output;
    return CompositedFrame{outputFrame(frame, std::move(output)), measureBackground(aligned),
                           rejection};
}

void CameraEffectCompositor::adoptGeometry(Geometry geometry) {
    _geometry = geometry;
    _pool = _pools ? _pools->makePool(geometry.width, geometry.height) : nullptr;
    // The old picture has the old size, so until a frame of the new size succeeds, substitutes are
    // black.
    _lastGood = nullptr;
    _black = opaqueBlack(geometry.width, geometry.height);
}

void CameraEffectCompositor::render(const CameraFrame& frame, const cv::Mat& aligned,
                                    cv::Mat& output) const {
    const cv::Mat image = frame.pixelBuffer->toBgra();
    const cv::Mat crop = image(pixelRect(frame.crop, image.size()));
    const cv::Size size = output.size();
    // Must match the output's size and BGRA type: the copy and the blend below then write into the
    // pool's memory instead of allocating an image that would be lost.
    const cv::Mat sharp = resizedTo(crop, size);
    const cv::Mat back = effectImage(crop, size, sharp);
    if (aligned.empty()) {
        back.copyTo(output);
        return;
    }
    // Where the mask is white the sharp person shows, elsewhere the background.
    cv::Mat personWeight;
    aligned.convertTo(personWeight, CV_32F, 1.0 / 255.0);
    // The two weights add up to one. With a mask byte of 51 the person weighs 0.2, so a sharp
    // value of 200 over a background of 100 gives 120.
    const cv::Mat backWeight = 1.0 - personWeight;
    cv::blendLinear(sharp, back, personWeight, backWeight, output);
}

cv::Mat CameraEffectCompositor::effectImage(const cv::Mat& crop, cv::Size size,
                                            const cv::Mat& sharp) const {
    switch (_effect) {
    case CameraEffect::none:
        return sharp;
    case CameraEffect::dim: {
        cv::Mat dimmed;
        // The factor 1.0 on the fourth channel leaves alpha as it was.
        cv::multiply(sharp, cv::Scalar(dimFactor, dimFactor, dimFactor, 1.0), dimmed);
        return dimmed;
    }
    case CameraEffect::blur: {
        // Limited by the crop's sides, so no side shrinks to nothing: a 2 x 100 crop is shrunk by
        // 2, to 1 x 50. A 1280 x 720 crop is shrunk by 4, to 320 x 180.
        const int shrink = std::min({kCompositorBlurShrink, crop.cols, crop.rows});
        const cv::Mat small = resizedTo(
            crop, cv::Size(std::max(1, crop.cols / shrink), std::max(1, crop.rows / shrink)));
        cv::Mat blurred;
        // The radius is counted in pixels of the crop, not of the output, so a crop scaled down to
        // half size shows half the radius in the output.
        const double sigma = blurRadius / shrink;
        cv::GaussianBlur(small, blurred, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
        cv::Mat out;
        cv::resize(blurred, out, size, 0, 0, cv::INTER_LINEAR);
        return out;
    }
    }
    return sharp;
}

std::optional<CameraBackgroundGrid>
CameraEffectCompositor::measureBackground(const cv::Mat& aligned) const {
    if (!_measures) {
        return std::nullopt;
    }
    if (aligned.empty()) {
        // Without a usable mask the effect covered everything, so each cell is wholly background.
        return CameraBackgroundGrid::repeating(1.0f);
    }
    std::vector<float> fractions(CameraBackgroundGrid::cells, 0.0f);
    for (int row = 0; row < CameraBackgroundGrid::size; ++row) {
        const int top = CameraBackgroundGrid::edge(row, aligned.rows);
        const int bottom = CameraBackgroundGrid::edge(row + 1, aligned.rows);
        for (int column = 0; column < CameraBackgroundGrid::size; ++column) {
            const int left = CameraBackgroundGrid::edge(column, aligned.cols);
            const int right = CameraBackgroundGrid::edge(column + 1, aligned.cols);
            const double n = double(bottom - top) * double(right - left);
            // A picture with fewer pixels than the grid has steps leaves some cells without area;
            // they keep 0 and the division by zero is avoided.
            if (n <= 0) {
                continue;
            }
            const double person =
                cv::sum(aligned(cv::Rect(left, top, right - left, bottom - top)))[0];
            // Gives 1 for pure background and 0 for pure person. A 10 x 10 cell can sum to 25500;
            // with a mask sum of 6375 the result is 0.75.
            fractions[std::size_t(column + row * CameraBackgroundGrid::size)] =
                float((n * 255 - person) / (n * 255));
        }
    }
    return CameraBackgroundGrid::from(fractions);
}

// Call with _lock held, since it reads _lastGood and may fill _black. The frame returned takes the
// substitute buffer's size, which can differ from the size a malformed frame asked for.
CompositeOutcome CameraEffectCompositor::substitute(const CameraFrame& frame,
                                                    CameraCompositeSubstitution reason) {
    PixelBufferRef buffer = _lastGood;
    if (!buffer) {
        if (!_black) {
            // Reached when no size has been adopted yet or black could not be allocated earlier. A
            // malformed frame may ask for zero or negative sides, which are raised to 1.
            _black = opaqueBlack(int(std::max<std::int64_t>(1, frame.adaptedWidth)),
                                 int(std::max<std::int64_t>(1, frame.adaptedHeight)));
        }
        buffer = _black;
    }
    if (!buffer) {
        // Not even black could be made: the input goes on as it came.
        return SubstitutedFrame{frame, reason};
    }
    return SubstitutedFrame{outputFrame(frame, std::move(buffer)), reason};
}

} // namespace orvane::effects
