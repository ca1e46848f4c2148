#pragma once

#include "app/widgets/pressable.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/core/emitter.h"

#include <QPointer>
#include <QWidget>

namespace tovik {

class UnreadBadge;

// What the scroll-to-bottom button follows: whether the list is anchored at its newest end, and
// how to bring it back there.
class ScrollToMaxTarget {
public:
    virtual ~ScrollToMaxTarget() = default;
    virtual bool anchoredAtMax() const = 0;
    // Notifies when the anchor may have changed.
    virtual vexo::Emitter& anchorChanges() = 0;
    virtual void scrollToMax() = 0;
};

// The round button itself: a 36 circle on the surface colour with a floating shadow and a
// downward arrow; the unread count sits over the circle's top edge while it is not 0. The widget
// leaves room above the circle for that badge.
class ScrollToMaxFab final : public QWidget {
public:
    explicit ScrollToMaxFab(QWidget* parent = nullptr);

    static constexpr double kDiameter = 36;
    static constexpr double kBadgeRaise = 6;

    void setUnread(int count);
    int unread() const { return _unread; }
    void setOnTap(std::function<void()> onTap);
    Pressable& button() const { return *_button; }
    const UnreadBadge& badge() const { return *_badge; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int _unread = 0;
    Pressable* _button;
    UnreadBadge* _badge;
};

// The scroll-to-bottom button over a chat's messages: shown while the list is away from its
// newest end (it appears at once) and fading out when it gets back there; a tap brings it back.
class ScrollToMax final : public QWidget {
public:
    ScrollToMax(ScrollToMaxTarget& target, vexo::ValueEmitter<int>& unread,
                QWidget* parent = nullptr);
    ~ScrollToMax() override;

    ScrollToMaxFab& fab() const { return *_fab; }
    double opacity() const { return _opacity.value(); }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void anchorChanged();
    void applyOpacity();

    ScrollToMaxTarget& _target;
    vexo::ValueEmitter<int>& _unread;
    ScrollToMaxFab* _fab;
    vexo::AnimationController _opacity;
};

} // namespace tovik
