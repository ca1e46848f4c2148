#pragma once

#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/timers.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace vexo {
class ScrollDrag;
class ScrollView;
} // namespace vexo

namespace tovik {

// The thin overlay scrollbar of every scrollable: a thumb in the palette's border colour along
// the right edge, 3 thick and 8 while pressed, shown while the content scrolls and fading out
// 1200 ms after it stopped. Dragging the thumb drags the content.
class DesktopScrollbar final : public QWidget {
public:
    explicit DesktopScrollbar(vexo::ScrollView& view);
    ~DesktopScrollbar() override;

    static constexpr double kThickness = 3;
    static constexpr double kPressedThickness = 8;
    static constexpr double kRadius = 1.5;
    static constexpr double kPressedRadius = 4;
    static constexpr double kMargin = 3;
    static constexpr double kMinThumbLength = 36;
    static constexpr std::chrono::milliseconds kFadeDelay{1200};
    static constexpr std::chrono::milliseconds kFadeDuration{250};

    double thickness() const;
    double opacity() const { return _fade.value(); }
    bool thumbShown() const { return _fade.value() > 0; }
    // The thumb's rectangle in the view's coordinates; empty when nothing scrolls.
    QRectF thumbRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    void scrolled();
    void scheduleFade();

    QPointer<vexo::ScrollView> _view;
    vexo::AnimationController _press;
    vexo::AnimationController _fade;
    vexo::TimerPtr _fadeTimer;
    std::unique_ptr<vexo::ScrollDrag> _drag;
    double _lastY = 0;
};

} // namespace tovik
