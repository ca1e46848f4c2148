/*
 * Connects the camera effects service to the app's method and event channels and to the bridge
 * that lends camera tracks. Calls are decoded into requests, passed to the service and answered
 * through its reply callback, while status changes go out through the event sink. Towards the
 * tracks, an adapter wraps the bridge's attachments in handles the service understands and unwraps
 * them again on detach. One service is shared through the CameraEffects functions.
 */
#include "native/vexo/camera_effects/camera_effects_plugin.h"

#include "native/vexo/camera_effects/camera_effect_host.h"
#include "native/vexo/camera_effects/main_queue_effects.h"
#include "native/vexo/plugin_channels.h"
#include "native/vexo_core/camera_effects/camera_effects_wire.h"

namespace orvane {
namespace {

const QString kEffectsChannel = QStringLiteral("vexo/camera_effects");
const QString kEffectsEventChannel = QStringLiteral("vexo/camera_effects/events");

// The service's handle over the lending component's own.
class AdaptedAttachment final : public effects::CameraTrackAttachment {
public:
    explicit AdaptedAttachment(std::shared_ptr<CameraEffectsAttachment> attachment)
        : attachment(std::move(attachment)) {}
    std::string trackName() const override { return attachment->trackName(); }

    // Kept reachable so that detach can hand the bridge the very attachment it lent.
    const std::shared_ptr<CameraEffectsAttachment> attachment;
};

// An absent message stays absent instead of becoming an empty string.
std::optional<QString> optionalText(const std::optional<std::string>& text) {
    return text ? std::optional(QString::fromStdString(*text)) : std::nullopt;
}

// A flag is sent as the value and a failure as an error with its code; any other reply is a
// success without a value.
void answerEffectsCall(vexo::MethodResult& result, const effects::CameraEffectsReply& reply) {
    if (const bool* flag = std::get_if<bool>(&reply)) {
        result.success(*flag);
    } else if (const auto* failure = std::get_if<effects::CameraEffectsFailure>(&reply)) {
        result.error(QString::fromStdString(failure->code), optionalText(failure->message));
    } else {
        result.success();
    }
}

} // namespace

std::shared_ptr<effects::CameraTrackAttachment>
CameraEffectsBridgeAdapter::attach(const std::string& trackId,
                                   effects::CameraFrameHandler process) {
    try {
        return std::make_shared<AdaptedAttachment>(_bridge->attach(trackId, std::move(process)));
    } catch (const effects::CameraTrackAttachFailure& failure) {
        // Only unknownTrack keeps its meaning; every other failure value reaches the service as
        // failed.
        throw failure == effects::CameraTrackAttachFailure::unknownTrack
            ? effects::CameraTrackAttachFailure::unknownTrack
            : effects::CameraTrackAttachFailure::failed;
    } catch (...) {
        // The bridge's own error does not travel on.
        throw effects::CameraTrackAttachFailure::failed;
    }
}

effects::CameraTrackDetachOutcome CameraEffectsBridgeAdapter::detach(
    const std::shared_ptr<effects::CameraTrackAttachment>& attachment) {
    // The cast gives null both for a null handle and for one this adapter did not make, so either
    // is answered as already gone without asking the bridge.
    const auto* adapted = dynamic_cast<const AdaptedAttachment*>(attachment.get());
    if (!adapted) {
        return effects::CameraTrackDetachOutcome::alreadyGone;
    }
    return _bridge->detach(adapted->attachment);
}

namespace CameraEffects {

std::shared_ptr<effects::CameraEffectsService> service() {
    // Made on first use and kept until the process ends. The processor factory passed in is null
    // when the face data is not found.
    static const std::shared_ptr<effects::CameraEffectsService> shared =
        effects::CameraEffectsService::make(
            effects::CameraEffectHost::processors(), std::make_shared<MainQueueScheduler>(),
            std::make_shared<MainQueueDelivery>(), effects::CameraEffectHost::composites());
    return shared;
}

void install(std::shared_ptr<CameraEffectsBridge> bridge) {
    // Each install wraps the bridge in a new adapter, which the service then holds in place of the
    // bridge itself.
    service()->install(std::make_shared<CameraEffectsBridgeAdapter>(std::move(bridge)));
}

void uninstall() {
    service()->uninstall();
}

bool isInstalled() {
    return service()->isBridgeInstalled();
}

} // namespace CameraEffects

CameraEffectsPlugin::CameraEffectsPlugin(std::shared_ptr<effects::CameraEffectsService> service)
    : _service(std::move(service)) {}

// The plugin's end also tears down the service it was given, not just its own channels.
CameraEffectsPlugin::~CameraEffectsPlugin() {
    _service->teardown();
}

void CameraEffectsPlugin::registerWith(PluginRegistrar& registrar) {
    // Registration uses a weak reference to this object, so the plugin must already be owned by a
    // shared_ptr here.
    registerMethodsAndEvents(registrar, kEffectsChannel, kEffectsEventChannel, weak_from_this(),
                             &CameraEffectsPlugin::handle, &CameraEffectsPlugin::_eventSink,
                             &CameraEffectsPlugin::listened);
}

// A new listener starts with the current status, then gets every announced one; a listener that
// goes leaves the sink empty, and announcements meet no one.
void CameraEffectsPlugin::listened() {
    // Sent before the observer is set, so the listener's first event is the current status and not
    // a later change.
    _eventSink->success(effects::CameraEffectsWire::encode(_service->currentStatus()));
    _service->setStatusObserver(
        [weak = weak_from_this()](const effects::CameraEffectStatus& status) {
            // The service holds the observer, so a strong reference would keep the plugin alive
            // through it. The sink is tested too, because it is empty once the listener has gone.
            const auto self = weak.lock();
            if (self && self->_eventSink) {
                self->_eventSink->success(effects::CameraEffectsWire::encode(status));
            }
        });
}

void CameraEffectsPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    const auto decoded =
        effects::CameraEffectsWire::decode(call.method, textKeyedMap(call.arguments));
    // The two outcomes that never reach the service are dealt with first, which leaves a request
    // as the only alternative for the std::get below.
    if (std::holds_alternative<effects::UnknownMethod>(decoded)) {
        result.notImplemented();
        return;
    }
    if (const auto* invalid = std::get_if<effects::CameraEffectsFailure>(&decoded)) {
        answerEffectsCall(result, *invalid);
        return;
    }
    // Moved into shared storage so that the callback can be copied and can still answer after this
    // method has returned.
    auto answerLater = std::make_shared<vexo::MethodResult>(std::move(result));
    _service->reply(std::get<effects::CameraEffectsRequest>(decoded),
                    [answerLater](const effects::CameraEffectsReply& reply) {
                        answerEffectsCall(*answerLater, reply);
                    });
}

} // namespace orvane
