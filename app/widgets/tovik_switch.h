#pragma once

#include "app/widgets/fade_animation.h"
#include "app/widgets/pressable.h"
#include "vexo/src/core/timers.h"

#include <QColor>

#include <chrono>
#include <functional>
#include <optional>

namespace tovik {

// The kit's switch: a 51 x 31 stadium track with a 27 thumb that slides over the `state` token.
// While busy for 300 ms a small spinner shows in the free part of the track. Without a change
// callback it only displays; with one, a tap asks for the negated value, and taps are refused
// while busy.
class TovikSwitch final : public Pressable {
    Q_OBJECT

public:
    explicit TovikSwitch(bool value = false, QWidget* parent = nullptr);
    ~TovikSwitch() override;

    static constexpr double kTrackWidth = 51;
    static constexpr double kTrackHeight = 31;
    static constexpr double kThumb = 27;
    static constexpr std::chrono::milliseconds kSpinnerDelay{300};

    void setValue(bool value);
    bool value() const { return _value; }
    void setBusy(bool busy);
    bool isBusy() const { return _busy; }
    bool isSpinnerShown() const { return _spinnerShown; }
    void setActiveColor(std::optional<QColor> color);
    void setOnChanged(std::function<void(bool)> onChanged);
    // The thumb's position now: 0 off, 1 on, between while it slides.
    double position() const;
    PressableSemantics semantics() const override;

protected:
    QSizeF visualSizeHint() const override { return {kTrackWidth, kTrackHeight}; }
    void paintContent(QPainter& painter, const QRectF& visual) override;

private:
    void applyTap();
    QColor activeColor() const;

    bool _value;
    bool _busy = false;
    bool _spinnerShown = false;
    double _from = 0;
    std::optional<QColor> _activeColor;
    std::function<void(bool)> _onChanged;
    FadeAnimation _slide;
    vexo::TimerPtr _spinnerTimer;
    vexo::TimerPtr _spinnerFrames;
};

} // namespace tovik
