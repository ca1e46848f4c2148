#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/camera/x_camera_effects.h"

#include <optional>
#include <vector>

namespace vexo::test {

// The host's camera effects as a script on the app's side: it logs each call as text, answers
// `available` with its flag, refuses a setEffect with a given failure or holds it until the test
// lets it go, and sends the statuses the test announces to the one listener.
class ScriptedEffects final : public XCameraEffects {
public:
    QCoro::Task<bool> available() override {
        calls.push_back(QStringLiteral("available"));
        if (availableFailure) {
            throw *availableFailure;
        }
        co_return isAvailable;
    }
    QCoro::Task<void> setEffect(QString trackId, XCameraEffect effect,
                                std::int64_t generation) override {
        calls.push_back(QStringLiteral("set %1 %2 %3")
                            .arg(trackId, effect == XCameraEffect::dim ? "dim" : "blur")
                            .arg(generation));
        if (hold) {
            const Promise<void> held = *hold;
            co_await held.result();
        }
        if (refusal) {
            throw *refusal;
        }
    }
    QCoro::Task<void> clear(std::int64_t generation) override {
        calls.push_back(QStringLiteral("clear %1").arg(generation));
        co_return;
    }
    EventSubscription statuses(StatusHandler onStatus) override {
        listener = std::move(onStatus);
        listener(current);
        return EventSubscription([this] { listener = nullptr; });
    }

    void announce(XCameraEffectStatus status) {
        current = std::move(status);
        if (listener) {
            listener(current);
        }
    }

    bool isAvailable = true;
    std::optional<XCameraException> availableFailure;
    std::vector<QString> calls;
    std::optional<XCameraException> refusal;
    std::optional<Promise<void>> hold;
    XCameraEffectStatus current;
    StatusHandler listener;
};

} // namespace vexo::test
