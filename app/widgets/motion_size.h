#pragma once

#include "vexo/src/anim/animation_controller.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

namespace tovik {

class MotionToken;

// The duration a size change of `MotionSize` takes: the token's, but never zero, so that
// under reduced motion the new size still arrives through one frame.
std::chrono::microseconds motionSizeDuration(const MotionToken& token);

// Animates size changes of its child with a motion token: when the child's preferred size
// changes, this widget's preferred size moves to it along the token's curve while the child,
// already at its new size, is placed by the alignment and clipped.
class MotionSize final : public QWidget {
    Q_OBJECT

public:
    MotionSize(const MotionToken& token, Qt::Alignment alignment, QWidget* child,
               QWidget* parent = nullptr);

    QWidget* child() const { return _child; }
    // The size shown now.
    QSizeF currentSize() const;
    bool isAnimating() const { return _progress.isAnimating(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void childChanged();
    void place();

    const MotionToken& _token;
    Qt::Alignment _alignment;
    QPointer<QWidget> _child;
    vexo::AnimationController _progress;
    QSizeF _from;
    QSizeF _to;
};

} // namespace tovik
