#pragma once

#include "native/vexo/video_export/video_export_engine.h"

#include <memory>

namespace orvane {

// Exports on FFmpeg's libraries, one worker thread per export. The source opens like every file
// from others (SafeDemuxer). The kept range is copied packet for packet from the key frame at or
// before its start, the MP4 edit list hiding the frames before it and the display matrix kept; or,
// with a transform and an output size, every upright frame is drawn through the transform with
// the drawing over it and encoded as H.264 High (libx264) with AAC 44.1 kHz stereo sound. The file
// is written under a temporary name beside the output path and takes that name when it is done.
std::unique_ptr<VideoExportEngine> makeFfmpegVideoExportEngine();

} // namespace orvane
