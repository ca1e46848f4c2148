#pragma once

#include "native/vexo/native_plugin.h"
#include "native/vexo/screen_saver_inhibitor.h"
#include "vexo/src/channels/event_channel.h"
#include "vexo/src/channels/method_channel.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace orvane {

// Whether the application is the active one on the desktop, and when that changes.
class FocusSource {
public:
    virtual ~FocusSource() = default;
    virtual bool isActive() const = 0;
    // `changed` runs on the main thread with the new state; set once.
    virtual void onChange(std::function<void(bool active)> changed) = 0;
};

// The application state of the running QGuiApplication.
std::unique_ptr<FocusSource> makeApplicationFocusSource();

// "vexo/window" and "vexo/window/events": focus events {"type": "focus", "focused": bool} to the
// one listener (the current state at once when it starts listening, then every change; changes
// while nobody listens are dropped), and "keepAwake" {"enabled": bool}, which holds at most one
// screen saver inhibition and lifts it on false, when the application quits and when the
// plug-in goes.
class WindowPlugin final : public NativePlugin, public std::enable_shared_from_this<WindowPlugin> {
public:
    WindowPlugin(std::unique_ptr<FocusSource> focus, std::unique_ptr<ScreenSaverInhibitor> awake);
    ~WindowPlugin() override;

    void registerWith(PluginRegistrar& registrar) override;

    bool isKeepingAwake() const { return _inhibition.has_value(); }

private:
    struct AwakeRequest {
        bool enabled;
        vexo::MethodResult result;
    };

    void handle(const vexo::MethodCall& call, vexo::MethodResult result);
    void sendFocus(bool focused) const;
    void startNextAwakeRequest();
    void releaseAwake();

    std::unique_ptr<FocusSource> _focus;
    std::unique_ptr<ScreenSaverInhibitor> _awake;
    std::optional<vexo::EventSink> _sink;
    std::optional<ScreenSaverInhibitor::Inhibition> _inhibition;
    // keepAwake calls run one at a time, in the order they came.
    std::deque<AwakeRequest> _awakeRequests;
    bool _awakeBusy = false;
    QObject _context;
};

} // namespace orvane
