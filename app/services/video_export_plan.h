#pragma once

// How an edited video is exported before it is sent: the size class that caps its longer side
// and gives its bit rate, and the request the exporter gets.

#include "vexo/src/media/video_edit_values.h"
#include "vexo/src/media/x_video_exporter.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace tovik {

struct VideoExportPreset {
    int longSide = 0;
    std::int64_t videoBitrate = 0;

    // The smallest class whose long side holds max(width, height); the largest when none does.
    static VideoExportPreset bestFor(int width, int height);

    friend bool operator==(const VideoExportPreset&, const VideoExportPreset&) = default;
};

// A side the H.264 encoder takes: rounded half away from zero, one more when odd, at least 2.
int evenVideoSide(double value);

// Whether the values ask for an export at all (a trim, muting, a crop or a drawing).
bool exportsVideoEdits(const std::optional<vexo::VideoEditValues>& edits);

// The exporter's request for `edits` of the video at `path`. Without crop and drawing only the
// trim and the sound are asked for, and the exporter copies the kept range as stored; otherwise
// the picture is scaled down to its size class, through the crop's transform, at the class's bit
// rate, with the drawing.
vexo::XVideoExportRequest videoExportRequest(const vexo::VideoEditValues& edits, QString path,
                                             QString outPath);

} // namespace tovik
