#pragma once

#include "native/vexo/camera/camera_instance.h"
#include "native/vexo/camera_effects/camera_track_lender.h"
#include "native/vexo/capture_permissions.h"
#include "native/vexo/native_plugin.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QSet>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace orvane {

// "vexo/camera" and "vexo/camera/events": the machine's cameras, opened under handles 1, 2, ...
// (never reused, not used up by a refused create), with the book of the cameras and the
// microphone in use, so that no two instances hold one device. Every step of an instance runs on
// its session queue; answers and events come on the main thread.
class CameraPlugin final : public NativePlugin, public std::enable_shared_from_this<CameraPlugin> {
public:
    // The instances are lent as camera tracks to `effects`: the process's camera effects unless
    // a test brings a service of its own.
    CameraPlugin(camera::CaptureContext context, std::shared_ptr<CapturePermissions> permissions,
                 std::shared_ptr<effects::CameraEffectsService> effects = CameraEffects::service());
    // Takes its cameras back from the camera effects.
    ~CameraPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

private:
    using Instance = std::shared_ptr<camera::CameraInstance>;
    // A live instance with what the book holds for it on the main thread.
    struct Entry {
        Instance instance;
        // The camera the instance holds, as the last answered open left it.
        QString deviceId;
        bool audio = false;
        // The cameras of switches sent and not answered yet, in the order sent: booked for the
        // instance as well, since any of them may be the one it holds next.
        std::vector<QString> switching;

        bool books(const QString& id) const {
            return id == deviceId || std::ranges::find(switching, id) != switching.end();
        }
    };
    using Step = std::function<void(Instance, std::shared_ptr<vexo::MethodResult>)>;

    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void availableCameras(vexo::MethodResult result);
    void create(const vexo::Value& arguments, vexo::MethodResult result);
    void initialize(Instance instance, std::shared_ptr<vexo::MethodResult> answer);
    void dispose(const Entry& entry, std::shared_ptr<vexo::MethodResult> answer);
    void setDescription(Instance instance, const QString& cameraId,
                        std::shared_ptr<vexo::MethodResult> answer);
    // Settles the book once the switch of `handle` to `cameraId` has answered.
    void switchAnswered(std::int64_t handle, const QString& cameraId, bool opened);
    // Resolves the handle and runs `step`, or answers the handle's error itself.
    void withCamera(const vexo::Value& arguments, vexo::MethodResult result, const Step& step);
    void requestPermission(CaptureFacility facility, vexo::MethodResult result);
    void deliver(vexo::ValueMap event) const;

    camera::CaptureContext _context;
    std::shared_ptr<CapturePermissions> _permissions;
    std::weak_ptr<vexo::TextureRegistry> _textureRegistry;
    std::map<std::int64_t, Entry> _instances;
    std::int64_t _nextHandle = 1;
    QSet<QString> _devicesInUse;
    // A live instance records sound.
    bool _audioInUse = false;
    std::optional<vexo::EventSink> _eventSink;
    // The instances as camera tracks for the effects, from registration on.
    std::shared_ptr<CameraTrackLender> _tracks = std::make_shared<CameraTrackLender>();
    std::shared_ptr<effects::CameraEffectsService> _effects;
};

} // namespace orvane
