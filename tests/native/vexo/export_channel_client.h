#pragma once

#include "native/vexo/video_export/video_exporter_plugin.h"
#include "tests/native/vexo/audio/audio_channel_client.h"

#include <memory>
#include <optional>
#include <vector>

namespace orvane::test {

// The two sides the exporter's client and plug-in talk over, made before either.
struct ExportMessengers {
    vexo::MessengerPair messengers;
};

// App's end of "vexo/video/export" against a plug-in served in the same process: the answer of
// each call and every event of the shared stream, in arrival order.
class ExportChannelClient : public ExportMessengers, public AudioChannelClient {
public:
    explicit ExportChannelClient(VideoExportEngineFactory engines)
        : AudioChannelClient(messengers.app(), QStringLiteral("vexo/video/export"))
        , plugin(std::make_shared<VexoVideoExporterPlugin>(std::move(engines))) {
        PluginRegistrar registrar(messengers.host());
        plugin->registerWith(registrar);
    }

    std::vector<vexo::ValueMap> eventsOf(std::int64_t sessionId) const {
        std::vector<vexo::ValueMap> found;
        for (const auto& event : received) {
            if (vexo::intArg(event.map, QStringLiteral("sessionId")) == sessionId) {
                found.push_back(event.map);
            }
        }
        return found;
    }

    // The "done" or "error" event of a session, once it has come.
    std::optional<vexo::ValueMap> terminalOf(std::int64_t sessionId) const {
        for (const auto& event : eventsOf(sessionId)) {
            if (vexo::stringArg(event, QStringLiteral("type")) != QLatin1String("progress")) {
                return event;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<VexoVideoExporterPlugin> plugin;
};

} // namespace orvane::test
