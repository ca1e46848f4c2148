#pragma once

// The application's end of the host's camera background effects ("vexo/camera_effects" and
// "vexo/camera_effects/events"): whether effects can be used, blurring or dimming what lies
// behind the person in one open camera's picture, removing it again, and the effect's status.

#include "vexo/src/camera/x_camera.h"
#include "vexo/src/channels/event_channel.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace vexo {

class BinaryMessenger;

enum class XCameraEffect { none, blur, dim };
enum class XCameraEffectPhase { idle, applying, active, failed };

// Where the host's effect stands. `generation` is the one given with the command the status
// belongs to; `code` comes only with `failed`.
struct XCameraEffectStatus {
    XCameraEffectPhase phase = XCameraEffectPhase::idle;
    XCameraEffect effect = XCameraEffect::none;
    std::int64_t generation = 0;
    std::optional<QString> code;
    friend bool operator==(const XCameraEffectStatus&, const XCameraEffectStatus&) = default;
};

// The host's effects as the camera screen sees them. Calls fail with XCameraException carrying
// the host's code and message; other failures pass unchanged.
class XCameraEffects {
public:
    using StatusHandler = std::function<void(const XCameraEffectStatus&)>;

    virtual ~XCameraEffects() = default;

    virtual QCoro::Task<bool> available() = 0;
    // Answers once the first frame of the track reached the effect (at once when the track
    // already carries one). `effect` is blur or dim.
    virtual QCoro::Task<void> setEffect(QString trackId, XCameraEffect effect,
                                        std::int64_t generation) = 0;
    virtual QCoro::Task<void> clear(std::int64_t generation) = 0;
    // The current status at once, then each status the host announces, until the subscription
    // goes.
    [[nodiscard]] virtual EventSubscription statuses(StatusHandler onStatus) = 0;

    // The name under which the host lends the open camera of `handle`.
    static QString trackName(std::int64_t handle);
    // The channel client on the default messenger.
    static XCameraEffects& instance();
};

class MethodChannelXCameraEffects final : public XCameraEffects {
public:
    // Without a messenger: the default one at each call.
    explicit MethodChannelXCameraEffects(BinaryMessenger* messenger = nullptr);

    QCoro::Task<bool> available() override;
    QCoro::Task<void> setEffect(QString trackId, XCameraEffect effect,
                                std::int64_t generation) override;
    QCoro::Task<void> clear(std::int64_t generation) override;
    EventSubscription statuses(StatusHandler onStatus) override;

    // One event map as a status; none for a map that is not one.
    static std::optional<XCameraEffectStatus> decodeStatus(const Value& event);

private:
    QCoro::Task<Value> invoke(QString method, Value arguments) const;
    BinaryMessenger* messenger() const;

    BinaryMessenger* _messenger;
};

} // namespace vexo
