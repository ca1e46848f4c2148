/*
 * Builds the 4×4 form of a crop matrix and edited copies of a video's edits.
 */
#include "vexo/src/media/video_edit_values.h"

namespace vexo {
namespace {

template <typename T>
std::optional<T> changed(const std::optional<T>& old, const std::optional<T>& given, bool clear) {
    if (clear) {
        return std::nullopt;
    }
    return given ? given : old;
}

} // namespace

std::array<double, 16> VideoCropGeometry::transformColumnMajor4x4() const {
    const auto& m = transform;
    // Each group of four is a column, so the shift m[2], m[5] lands at indexes 12 and 13; z passes
    // through unchanged.
    return {m[0], m[3], 0, 0, m[1], m[4], 0, 0, 0, 0, 1, 0, m[2], m[5], 0, 1};
}

VideoEditValues VideoEditValues::copyWith(const Changes& changes) const {
    // Starts from defaults, so a field not assigned below would be lost in the copy.
    VideoEditValues copy;
    copy.trimStart = changed(trimStart, changes.trimStart, changes.clearTrimStart);
    copy.trimEnd = changed(trimEnd, changes.trimEnd, changes.clearTrimEnd);
    copy.muted = changes.muted.value_or(muted);
    copy.crop = changed(crop, changes.crop, changes.clearCrop);
    copy.overlay = changed(overlay, changes.overlay, changes.clearOverlay);
    return copy;
}

} // namespace vexo
