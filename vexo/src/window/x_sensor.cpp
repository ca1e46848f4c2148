/*
 * Polls the host for the device orientation on a shared timer and tells listeners only when it
 * changes. Listening starts the timer, each tick compares a fresh reading with the stored value,
 * and the last removal drops the timer.
 */
#include "vexo/src/window/x_sensor.h"

#include "vexo/src/core/native_symbols.h"
#include "vexo/src/core/time_context.h"

#include <memory>

namespace vexo {

// The initial value is read through the member, which is declared first and so already holds the
// moved reader.
OrientationNotifier::OrientationNotifier(Reader read) : _read(std::move(read)), _value(_read()) {}

OrientationNotifier::~OrientationNotifier() {
    _timer.reset();
    dispose();
}

Unsubscribe OrientationNotifier::listen(Listener listener) {
    const ListenerId id = addListener(std::move(listener));
    if (++_listeners == 1 && !_timer) {
        _timer = timers().periodic(kPollInterval, [this] { tick(); });
    }
    // Copies of the returned callback share this flag, so a repeated call cannot lower the count
    // twice: with two listeners, 2 would fall to 0 and stop polling for the other.
    auto done = std::make_shared<bool>(false);
    return [this, id, done] {
        if (std::exchange(*done, true)) {
            return;
        }
        removeListener(id);
        if (--_listeners == 0) {
            _timer.reset();
        }
    };
}

void OrientationNotifier::tick() {
    const DeviceOrientation now = _read();
    if (now != _value) {
        // Stored before notifying, so a listener that calls value() sees the new orientation.
        _value = now;
        notifyListeners();
    }
}

DeviceOrientation XSensor::orientationFromCode(std::int32_t code) {
    switch (code) {
    case 1:
        return DeviceOrientation::landscapeLeft;
    case 2:
        return DeviceOrientation::portraitDown;
    case 3:
        return DeviceOrientation::landscapeRight;
    default:
        return DeviceOrientation::portraitUp;
    }
}

DeviceOrientation XSensor::orientation() {
    const NativeInt32Fn read = vexoLookupInt32("vexo_device_orientation");
    return orientationFromCode(read ? read() : 0);
}

OrientationNotifier& XSensor::orientationListenable() {
    static OrientationNotifier* const notifier = new OrientationNotifier(&XSensor::orientation);
    return *notifier;
}

} // namespace vexo
