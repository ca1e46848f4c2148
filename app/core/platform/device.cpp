/*
 * Turns the state of one window, the insets tracker and the application lifecycle into values and
 * emitters for layout code. A change in the tracker goes into _viewPadding and from there to the
 * top and safe-area emitters derived from it. Size, pixel ratio and refresh rate are not stored:
 * each call asks the view provider for the window and uses a fixed fallback when there is none.
 */
#include "app/core/platform/device.h"

#include "vexo/src/async/store.h"
#include "vexo/src/core/app_lifecycle.h"

#include <QScreen>
#include <QWindow>

namespace tovik {

Device::Device(ViewProvider view, vexo::XInsets& insets, vexo::AppLifecycle& lifecycle)
    : _view(std::move(view))
    , _insets(insets)
    , _lifecycle(lifecycle)
    , _viewPadding(insets.insets()) {
    _top = std::make_unique<vexo::LazyEmitter<double>>([this] { return _viewPadding.value().top; });
    _safeArea = std::make_unique<vexo::LazyEmitter<vexo::EdgeInsets>>(
        [this] { return _viewPadding.value(); });
    // Both derived emitters read _viewPadding through a callback, so a change of the padding has
    // to be passed on to their listeners here.
    addDispose(vexo::subscribe(_viewPadding, [this] { _top->notifyListeners(); }));
    addDispose(vexo::subscribe(_viewPadding, [this] { _safeArea->notifyListeners(); }));
    updateMetrics();
    updateTextScaler();
    addDispose(vexo::subscribe(_insets, [this] { _viewPadding.setValue(_insets.insets()); }));
    const auto lifecycleChanged = [this] {
        _state.setValue(_lifecycle.isResumed() ? AppLifecycleState::resumed
                                               : AppLifecycleState::inactive);
    };
    // Run once by hand so that _state is right before the first lifecycle change arrives.
    lifecycleChanged();
    addDispose(vexo::subscribe(_lifecycle, lifecycleChanged));
}

Device::~Device() {
    dispose();
}

QWindow* Device::view() const {
    return _view ? _view() : nullptr;
}

double Device::dpr() const {
    const QWindow* window = view();
    return window ? window->devicePixelRatio() : 1.0;
}

QSizeF Device::size() const {
    const QWindow* window = view();
    // Qt already measures windows in logical pixels (physical size over the pixel ratio).
    return window ? QSizeF(window->size()) : kDefaultSize;
}

// The inset is kept in physical pixels: a bottom of 600 at a ratio of 2 gives 300 logical pixels.
double Device::imeInset() const {
    return _viewInsets.value().bottom / dpr();
}

double Device::refreshRate() const {
    const QWindow* window = view();
    return window && window->screen() ? window->screen()->refreshRate() : 60.0;
}

// The cast drops the fraction: 60 Hz gives 16666 microseconds, not 16667.
std::chrono::microseconds Device::frameDuration() const {
    return std::chrono::microseconds(static_cast<std::int64_t>(1'000'000 / refreshRate()));
}

void Device::updateMetrics() {
    // Desktop windows have no on-screen keyboard or system bars over them.
    _viewInsets.setValue(vexo::EdgeInsets{});
}

void Device::updateTextScaler() {
    // The desktop has no system-wide text scale apart from the fonts' point sizes.
    _textScale = 1.0;
}

double r(double value, const vexo::Store& store) {
    return store.get<Device>().radius(value);
}

} // namespace tovik
