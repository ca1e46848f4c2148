#pragma once

#include "vexo/src/anim/x_insets.h"
#include "vexo/src/core/emitter.h"

#include <QSizeF>

#include <chrono>
#include <functional>
#include <memory>

class QWindow;

namespace vexo {
class AppLifecycle;
class Store;
} // namespace vexo

namespace tovik {

// Layout helpers scale widths and radii on phones; this desktop build leaves them unchanged.
inline constexpr bool kMobile = false;

enum class AppLifecycleState { resumed, inactive };

// The metrics of the main view for layout code: logical size, pixel ratio, keyboard inset,
// view padding, refresh rate, text scale, and the application's lifecycle as emitters.
class Device : public vexo::Emitter {
public:
    using ViewProvider = std::function<QWindow*()>;

    static constexpr QSizeF kDefaultSize{393, 852};

    explicit Device(ViewProvider view, vexo::XInsets& insets, vexo::AppLifecycle& lifecycle);
    ~Device() override;

    QWindow* view() const;
    double dpr() const;
    QSizeF size() const;
    // The keyboard's height in logical pixels.
    double imeInset() const;
    double refreshRate() const;
    std::chrono::microseconds frameDuration() const;
    double radius(double value) const { return value * 1.0; }
    double textScale() const { return _textScale; }

    vexo::ValueEmitter<AppLifecycleState>& state() { return _state; }
    // Physical pixels; the bottom is the keyboard.
    vexo::ValueEmitter<vexo::EdgeInsets>& viewInsets() { return _viewInsets; }
    // Logical pixels, as the insets tracker publishes them.
    vexo::ValueEmitter<vexo::EdgeInsets>& viewPadding() { return _viewPadding; }
    vexo::LazyEmitter<double>& top() { return *_top; }
    vexo::LazyEmitter<vexo::EdgeInsets>& safeArea() { return *_safeArea; }

    // Window events: the view's metrics or text scale changed.
    void updateMetrics();
    void updateTextScaler();

private:
    ViewProvider _view;
    vexo::XInsets& _insets;
    vexo::AppLifecycle& _lifecycle;
    vexo::ValueEmitter<AppLifecycleState> _state{AppLifecycleState::resumed};
    vexo::ValueEmitter<vexo::EdgeInsets> _viewInsets;
    vexo::ValueEmitter<vexo::EdgeInsets> _viewPadding;
    std::unique_ptr<vexo::LazyEmitter<double>> _top;
    std::unique_ptr<vexo::LazyEmitter<vexo::EdgeInsets>> _safeArea;
    double _textScale = 1.0;
};

// Layout widths and corner radii routed through the device metrics.
inline double w(int value) {
    return static_cast<double>(value);
}
double r(double value, const vexo::Store& store);

} // namespace tovik
