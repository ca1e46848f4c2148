#pragma once

#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/method_channel.h"

#include <memory>

namespace orvane {

// "vexo/video_probe": "probe" {"path", "atMs"?, "maxWidth"?} describes a local video in one call:
// {"width", "height"} as shown (turned by the display matrix), "durationMs" and, when a frame
// within half a second of "atMs" decodes, "png" (upright, at most "maxWidth" wide). Null when the
// file has no video stream. The work runs on the process's thread pool; the method name is
// checked before the arguments.
class VideoProbePlugin final : public NativePlugin,
                               public std::enable_shared_from_this<VideoProbePlugin> {
public:
    void registerWith(PluginRegistrar& registrar) override;

    // The probe answer for `path`, computed on the calling thread.
    static vexo::Value probe(const QString& path, std::int64_t atMs, int maxWidth);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
};

} // namespace orvane
