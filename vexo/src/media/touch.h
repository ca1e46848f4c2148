#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/gestures/gesture_area.h"
#include "vexo/src/gestures/recognizers.h"

#include <QMargins>
#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;

namespace vexo {

// The press feedback of the media library's buttons, chips, swatches and tiles: while a tap or
// a long press is down on it the child dims to `pressedOpacity` (190 ms, linear). Without
// `onTap` no tap is recognised and a tap shows nothing; without `onLongPress` no long press.
// It lets pointers on to what lies behind it (a page's dismiss drag still sees them).
class Touch final : public QWidget {
public:
    static constexpr std::chrono::milliseconds kFade{190};

    explicit Touch(QWidget* child, QWidget* parent = nullptr);
    ~Touch() override;

    void setOnTap(std::function<void()> onTap);
    void setOnLongPress(std::function<void()> onLongPress);
    // Space around the child inside the touch target.
    void setPadding(QMargins padding);
    void setPressedOpacity(double opacity) { _pressedOpacity = opacity; }
    // Growth in pixels while pressed; every user passes 0, so the child never scales.
    void setPressedDelta(double delta) { _pressedDelta = delta; }

    bool isPressed() const { return _tapDown || _longPressDown; }
    // The child's opacity now.
    double childOpacity() const { return _opacity.value(); }
    // The scale change of the current press: the smaller of delta / width and delta / height.
    double scaleDelta() const { return _scaleDelta; }
    QWidget* child() const { return _child; }

private:
    void setPressed(bool tap, bool longPress);
    void refreshRecognizers();

    QWidget* _child;
    QGraphicsOpacityEffect* _effect;
    GestureArea _area;
    TapRecognizer _tap;
    LongPressRecognizer _longPress;
    std::function<void()> _onTap;
    std::function<void()> _onLongPress;
    double _pressedOpacity = 0.8;
    double _pressedDelta = 0;
    double _scaleDelta = 0;
    bool _tapDown = false;
    bool _longPressDown = false;
    AnimationController _opacity;
};

// A light haptic impact; a desktop has none.
inline void lightImpact() {}

} // namespace vexo
