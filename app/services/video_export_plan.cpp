/*
 * Turns a video's edits into the request for the exporter. Trim and muting are copied over as they
 * are; a crop or a drawing also picks a size class, from which the scale, the even output sides
 * and the bit rate follow. The functions keep no state between calls.
 */
#include "app/services/video_export_plan.h"

#include "vexo/src/core/log.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tovik {
namespace {

// Must stay sorted by long side: bestFor takes the first that fits and falls back to the last. A
// longer side of 848 gets 848, 849 gets 1280, and 4000 gets 1920.
constexpr std::array<VideoExportPreset, 5> kVideoExportPresets = {{
    {480, 400'000},
    {640, 700'000},
    {848, 1'600'000},
    {1280, 3'000'000},
    {1920, 6'600'000},
}};

std::optional<std::int64_t> wholeMs(const std::optional<std::chrono::milliseconds>& value) {
    return value ? std::optional<std::int64_t>(value->count()) : std::nullopt;
}

} // namespace

VideoExportPreset VideoExportPreset::bestFor(int width, int height) {
    const int longer = std::max(width, height);
    for (const VideoExportPreset& preset : kVideoExportPresets) {
        if (preset.longSide >= longer) {
            return preset;
        }
    }
    return kVideoExportPresets.back();
}

// 606.4 gives 606, 606.5 rounds to 607 and becomes 608, and 0.3 rounds to 0 and is lifted to 2.
int evenVideoSide(double value) {
    const auto rounded = static_cast<int>(std::lround(value));
    return std::max(2, rounded % 2 != 0 ? rounded + 1 : rounded);
}

bool exportsVideoEdits(const std::optional<vexo::VideoEditValues>& edits) {
    return edits && !edits->isEmpty();
}

vexo::XVideoExportRequest videoExportRequest(const vexo::VideoEditValues& edits, QString path,
                                             QString outPath) {
    static const auto logger = vexo::Log::tag(QStringLiteral("media"));
    logger.i(QStringLiteral("videoExport"),
             {{QStringLiteral("trimStartMs"), wholeMs(edits.trimStart)},
              {QStringLiteral("trimEndMs"), wholeMs(edits.trimEnd)},
              {QStringLiteral("muted"), edits.muted},
              {QStringLiteral("crop"), edits.crop.has_value()},
              {QStringLiteral("overlay"), edits.overlay.has_value()}});
    vexo::XVideoExportRequest request;
    request.path = std::move(path);
    request.outPath = std::move(outPath);
    request.trimStartMs = wholeMs(edits.trimStart);
    request.trimEndMs = wholeMs(edits.trimEnd);
    request.removeAudio = edits.muted;
    if (!edits.crop && !edits.overlay) {
        return request;
    }
    // The crop's output size wins over the drawing's. The return above guarantees that one of them
    // is there.
    const int baseWidth = edits.crop ? edits.crop->outputWidth : edits.overlay->width;
    const int baseHeight = edits.crop ? edits.crop->outputHeight : edits.overlay->height;
    const VideoExportPreset preset = VideoExportPreset::bestFor(baseWidth, baseHeight);
    const int longer = std::max(baseWidth, baseHeight);
    // Never enlarges: 1000 by 700 falls in class 1280 and keeps scale 1, while 3840 by 2160 gets
    // 0.5 and goes out as 1920 by 1080.
    const double scale = preset.longSide < longer ? double(preset.longSide) / longer : 1.0;
    std::array<double, 9> transform =
        edits.crop ? edits.crop->transform : std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Only the first six entries are scaled. The last three are fixed at 0, 0, 1, as scaling all
    // nine alike would cancel out and leave the picture's size unchanged.
    for (int i = 0; i < 6; ++i) {
        transform[std::size_t(i)] *= scale;
    }
    transform[6] = 0;
    transform[7] = 0;
    transform[8] = 1;
    request.transform = transform;
    request.outWidth = evenVideoSide(baseWidth * scale);
    request.outHeight = evenVideoSide(baseHeight * scale);
    request.videoBitrate = preset.videoBitrate;
    if (edits.overlay) {
        request.overlayPath = edits.overlay->path;
    }
    return request;
}

} // namespace tovik
