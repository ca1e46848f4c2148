/*
 * Reports application focus as events and keeps the screen awake on request. Focus changes go
 * straight to the current sink, if there is one. Keep-awake requests go through a queue, because
 * an inhibition is granted through a callback: one inhibit call is pending at a time, and later
 * requests wait for it so that they take effect in the order they came. The inhibition held is
 * released on request, when the application quits or when the plugin is destroyed.
 */
#include "native/vexo/window_plugin.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace orvane {
namespace {

const QString kWindowChannel = QStringLiteral("vexo/window");
const QString kEventChannel = QStringLiteral("vexo/window/events");

// Follows the state of the application as a whole, not of one window.
class ApplicationFocusSource final : public FocusSource {
public:
    bool isActive() const override {
        return QGuiApplication::applicationState() == Qt::ApplicationActive;
    }

    void onChange(std::function<void(bool active)> changed) override {
        // Without an application object there is no signal to connect to, so the callback is
        // dropped and no changes are reported.
        if (!qGuiApp) {
            return;
        }
        // Using _context as the receiver ends the connection when this source is destroyed.
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &_context,
                         [changed = std::move(changed)](Qt::ApplicationState state) {
                             changed(state == Qt::ApplicationActive);
                         });
    }

private:
    QObject _context;
};

vexo::Value focusEvent(bool focused) {
    return vexo::ValueMap{{QStringLiteral("type"), vexo::Value("focus")},
                          {QStringLiteral("focused"), vexo::Value(focused)}};
}

} // namespace

std::unique_ptr<FocusSource> makeApplicationFocusSource() {
    return std::make_unique<ApplicationFocusSource>();
}

// Takes ownership of both helpers. They are used later without a null check, so neither may be
// null.
WindowPlugin::WindowPlugin(std::unique_ptr<FocusSource> focus,
                           std::unique_ptr<ScreenSaverInhibitor> awake)
    : _focus(std::move(focus)), _awake(std::move(awake)) {}

WindowPlugin::~WindowPlugin() {
    releaseAwake();
}

void WindowPlugin::registerWith(PluginRegistrar& registrar) {
    const std::weak_ptr<WindowPlugin> weak = weak_from_this();
    vexo::MethodChannel(registrar.messenger(), kWindowChannel)
        .setMethodCallHandler([weak](const vexo::MethodCall& call, vexo::MethodResult result) {
            if (auto self = weak.lock()) {
                self->handle(call, std::move(result));
            }
        });
    vexo::EventChannel(registrar.messenger(), kEventChannel)
        .setStreamHandler({[weak](const vexo::Value&,
                                  vexo::EventSink sink) -> std::optional<vexo::PlatformError> {
                               if (auto self = weak.lock()) {
                                   // The sink is stored first because sendFocus reads it. Sending
                                   // the current state at once means that a new listener does not
                                   // have to wait for the next change.
                                   self->_sink = sink;
                                   self->sendFocus(self->_focus->isActive());
                               }
                               return std::nullopt;
                           },
                           [weak](const vexo::Value&) -> std::optional<vexo::PlatformError> {
                               if (auto self = weak.lock()) {
                                   self->_sink.reset();
                               }
                               return std::nullopt;
                           }});
    _focus->onChange([weak](bool active) {
        if (auto self = weak.lock()) {
            self->sendFocus(active);
        }
    });
    // Releases the inhibition while the application is still shutting down, without relying on
    // when the plugin is destroyed.
    if (auto* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, &_context, [weak] {
            if (auto self = weak.lock()) {
                self->releaseAwake();
            }
        });
    }
}

void WindowPlugin::handle(const vexo::MethodCall& call, vexo::MethodResult result) {
    if (call.method != QLatin1String("keepAwake")) {
        result.notImplemented();
        return;
    }
    const auto enabled = vexo::boolArg(call.arguments, QStringLiteral("enabled"));
    if (!enabled) {
        result.error(QStringLiteral("bad_args"), QStringLiteral("enabled required"));
        return;
    }
    // Queued even when idle, so that there is a single path for requests. While an inhibit call is
    // pending the request only waits; the callback picks it up.
    _awakeRequests.push_back({*enabled, std::move(result)});
    if (!_awakeBusy) {
        startNextAwakeRequest();
    }
}

void WindowPlugin::sendFocus(bool focused) const {
    if (_sink && _sink->isActive()) {
        _sink->success(focusEvent(focused));
    }
}

// Handles requests until one has to wait for the inhibitor. For on, off, on sent in a row, the
// first calls inhibit and the others wait; once it is granted, the off releases it and the last on
// asks again.
void WindowPlugin::startNextAwakeRequest() {
    while (!_awakeRequests.empty()) {
        AwakeRequest request = std::move(_awakeRequests.front());
        _awakeRequests.pop_front();
        if (!request.enabled) {
            releaseAwake();
            request.result.success();
            continue;
        }
        // Already awake: a second inhibition would overwrite the first, which could then no longer
        // be released.
        if (_inhibition) {
            request.result.success();
            continue;
        }
        // Set before the call, since a callback that ran inside inhibit would clear the flag, and
        // setting it afterwards would block the queue for good.
        _awakeBusy = true;
        auto result = std::make_shared<vexo::MethodResult>(std::move(request.result));
        _awake->inhibit([weak = weak_from_this(),
                         result](std::optional<ScreenSaverInhibitor::Inhibition> inhibition,
                                 const QString& failure) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            self->_awakeBusy = false;
            if (inhibition) {
                // Must be stored before the next request starts, because that one may be an off
                // that has to release it.
                self->_inhibition = std::move(inhibition);
                result->success();
            } else {
                result->error(QStringLiteral("keep_awake_failed"),
                              QStringLiteral("idle inhibit failed: %1").arg(failure));
            }
            // Continues after a failure as well, so one refused inhibition does not hold up the
            // requests behind it.
            self->startNextAwakeRequest();
        });
        // Leaves the loop with requests possibly still queued; the callback resumes it.
        return;
    }
}

// Does nothing when no inhibition is held, so its callers need not check. The reset keeps a quit
// followed by destruction from releasing the same one twice.
void WindowPlugin::releaseAwake() {
    if (_inhibition) {
        _awake->release(*_inhibition);
        _inhibition.reset();
    }
}

} // namespace orvane
