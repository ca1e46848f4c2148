#pragma once

#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace vexo {

// Crop, turn and flip of a video as the exporter applies them: a 3×3 matrix in row-major order
// (a, b, tx, d, e, ty, 0, 0, 1) mapping a pixel (x, y) of the upright poster to the output
// (x' = a·x + b·y + tx, y' = d·x + e·y + ty), and the output size in pixels.
struct VideoCropGeometry {
    std::array<double, 9> transform{1, 0, 0, 0, 1, 0, 0, 0, 1};
    int outputWidth = 0;
    int outputHeight = 0;

    // The same transform as a 4×4 matrix in column-major order.
    std::array<double, 16> transformColumnMajor4x4() const;

    friend bool operator==(const VideoCropGeometry&, const VideoCropGeometry&) = default;
};

// The drawing and text laid over every frame: a PNG at the poster's pixel size.
struct VideoDrawOverlay {
    QString path;
    int width = 0;
    int height = 0;

    friend bool operator==(const VideoDrawOverlay&, const VideoDrawOverlay&) = default;
};

// The edits of a video collected while it is composed; a video is exported with them only when
// it is sent. Empty fields mean "as the source is".
struct VideoEditValues {
    using Millis = std::chrono::milliseconds;

    std::optional<Millis> trimStart;
    std::optional<Millis> trimEnd;
    bool muted = false;
    std::optional<VideoCropGeometry> crop;
    std::optional<VideoDrawOverlay> overlay;

    // What `copyWith` changes: a given value replaces the field, a set clear flag empties it
    // whatever value is also given, anything else stays.
    struct Changes {
        std::optional<Millis> trimStart;
        std::optional<Millis> trimEnd;
        std::optional<bool> muted;
        std::optional<VideoCropGeometry> crop;
        std::optional<VideoDrawOverlay> overlay;
        bool clearTrimStart = false;
        bool clearTrimEnd = false;
        bool clearCrop = false;
        bool clearOverlay = false;
    };
    VideoEditValues copyWith(const Changes& changes) const;

    // No trim, sound kept, no crop, no drawing: the video goes as it is.
    bool isEmpty() const { return *this == VideoEditValues(); }

    friend bool operator==(const VideoEditValues&, const VideoEditValues&) = default;
};

} // namespace vexo
