#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo_core/camera_effects/camera_effects_service.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <memory>
#include <optional>
#include <string>

namespace orvane {

// What a component that owns camera tracks implements to lend them to the camera effects: the
// same operations as the core's bridge, with its own handle type. Any error attach throws other
// than CameraTrackAttachFailure::unknownTrack counts as a failure to attach.
class CameraEffectsAttachment {
public:
    virtual ~CameraEffectsAttachment() = default;
    virtual std::string trackName() const = 0;
};

class CameraEffectsBridge {
public:
    virtual ~CameraEffectsBridge() = default;
    virtual std::shared_ptr<CameraEffectsAttachment>
    attach(const std::string& trackId, effects::CameraFrameHandler process) = 0;
    virtual effects::CameraTrackDetachOutcome
    detach(const std::shared_ptr<CameraEffectsAttachment>& attachment) = 0;
    virtual void relinquish() = 0;
};

// The bridge as the service uses it: errors of attach become unknownTrack or failed, and a
// handle of another kind is already gone without asking the bridge.
class CameraEffectsBridgeAdapter final : public effects::CameraTrackBridging {
public:
    explicit CameraEffectsBridgeAdapter(std::shared_ptr<CameraEffectsBridge> bridge)
        : _bridge(std::move(bridge)) {}

    std::shared_ptr<effects::CameraTrackAttachment>
    attach(const std::string& trackId, effects::CameraFrameHandler process) override;
    effects::CameraTrackDetachOutcome
    detach(const std::shared_ptr<effects::CameraTrackAttachment>& attachment) override;
    void relinquish() override { _bridge->relinquish(); }

private:
    std::shared_ptr<CameraEffectsBridge> _bridge;
};

// The process's one camera effects service and the entry through which a bridge comes and goes.
// Any thread.
namespace CameraEffects {
std::shared_ptr<effects::CameraEffectsService> service();
void install(std::shared_ptr<CameraEffectsBridge> bridge);
void uninstall();
bool isInstalled();
} // namespace CameraEffects

// "vexo/camera_effects" and "vexo/camera_effects/events": decodes calls, hands requests to the
// service and sends each status it announces; a new listener first gets the current status. The
// plug-in holds no state of the effects; when it goes, it tears the service down.
class CameraEffectsPlugin final : public NativePlugin,
                                  public std::enable_shared_from_this<CameraEffectsPlugin> {
public:
    explicit CameraEffectsPlugin(
        std::shared_ptr<effects::CameraEffectsService> service = CameraEffects::service());
    ~CameraEffectsPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

private:
    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void listened();

    std::shared_ptr<effects::CameraEffectsService> _service;
    std::optional<vexo::EventSink> _eventSink;
};

} // namespace orvane
