#pragma once

#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/navi/screen.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace vexo {

// The device's physical orientation, polled every 100 ms while somebody listens. Without the
// host's `vexo_device_orientation` (a desktop host) it is always portrait upright and never
// changes.
class OrientationNotifier : public Emitter {
public:
    using Reader = std::function<DeviceOrientation()>;

    explicit OrientationNotifier(Reader read);
    ~OrientationNotifier() override;

    DeviceOrientation value() const { return _value; }
    // The first listener starts the polling, the removal of the last one stops it.
    [[nodiscard]] Unsubscribe listen(Listener listener);
    bool polling() const { return static_cast<bool>(_timer); }

    static constexpr std::chrono::milliseconds kPollInterval{100};

private:
    void tick();

    Reader _read;
    DeviceOrientation _value;
    int _listeners = 0;
    TimerPtr _timer;
};

namespace XSensor {
// The orientation the code reads as: 0 portrait up, 1 landscape left, 2 portrait down,
// 3 landscape right; anything else portrait up.
DeviceOrientation orientationFromCode(std::int32_t code);
// Asks the host now.
DeviceOrientation orientation();
// Shared by every listener; created on first use.
OrientationNotifier& orientationListenable();
} // namespace XSensor

} // namespace vexo
