#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo/video_export/video_export_engine.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace orvane {

// "vexo/video/export" and "vexo/video/export/events": turns a local video into a new file,
// trimmed, without sound, or re-encoded through a transform with a drawing over it. "start"
// answers null at once; the export then reports under the caller's session id: progress, then one
// "done" or "error". "cancel" stops a running export by id.
class VexoVideoExporterPlugin final : public NativePlugin,
                                      public std::enable_shared_from_this<VexoVideoExporterPlugin> {
public:
    // `engines` gives the engine when the first export starts; null when none can be had.
    explicit VexoVideoExporterPlugin(VideoExportEngineFactory engines);

    void registerWith(PluginRegistrar& registrar) override;

    // The request a "start" argument map gives; nothing when "sessionId", "path" or "outPath" is
    // missing or of another kind. Optional keys of another kind count as absent.
    static std::optional<VideoExportRequest> decodeRequest(const vexo::Value& arguments);

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void start(const vexo::Value& arguments, vexo::MethodResult result);
    void cancel(const vexo::Value& arguments, vexo::MethodResult result);
    VideoExportListener listenerFor(const VideoExportRequest& request, std::uint64_t run);
    // Main thread. Drops what comes from a run that has ended or been replaced.
    void deliver(std::int64_t sessionId, std::uint64_t run, vexo::ValueMap event, bool terminal);

    VideoExportEngineFactory _engines;
    struct Session {
        // Tells the exports of one session id apart when the caller reuses the id.
        std::uint64_t run = 0;
        std::shared_ptr<VideoExportJob> job;
    };
    // The running exports by session id; a later start under the same id takes the place.
    std::map<std::int64_t, Session> _sessions;
    std::uint64_t _nextRun = 1;
    std::optional<vexo::EventSink> _eventSink;
};

} // namespace orvane
