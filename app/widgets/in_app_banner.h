#pragma once

#include "app/widgets/image_providers.h"
#include "app/widgets/image_slot.h"
#include "app/widgets/in_app_banner_controller.h"
#include "app/widgets/text_block.h"
#include "vexo/src/anim/animation_controller.h"
#include "vexo/src/anim/velocity_tracker.h"
#include "vexo/src/core/dispose.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class TovikAvatar;

// The banner's height under `textScale`: the title line, 1 pixel, two body lines and 8 pixels,
// never less than 64.
double inAppBannerHeight(double textScale = 1.0);

// Where banners sit in a window: centred, 16 pixels narrower than the window up to 440 pixels
// of it (so never wider than 424), just below the top padding.
struct InAppBannerPlacement {
    double left = 0;
    double width = 0;
    double top = 0;

    static InAppBannerPlacement inWindow(double windowWidth, double topPadding = 0);
};

// One banner over the window: it drops in, follows the pointer sideways or down, flies out
// when flicked sideways, leaves when pushed up and expands when pulled down.
class InAppBanner final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kEntry{400};
    static constexpr std::chrono::milliseconds kSnapBack{300};
    static constexpr std::chrono::milliseconds kFlyOut{350};
    static constexpr double kHoldAfter = 4;
    static constexpr double kLockAfter = 8;
    static constexpr double kFlingDistance = 72;
    static constexpr double kFlingSpeed = 400;
    static constexpr double kPullLimit = 50;
    static constexpr double kExpandMark = 24;
    static constexpr double kExpandDistance = 20;
    static constexpr double kExpandSpeed = 300;
    static constexpr double kPushUpDistance = 5;
    static constexpr double kPushUpSpeed = 200;
    static constexpr double kCornerRadius = 24;
    static constexpr double kAvatarSide = 40;

    InAppBanner(InAppBannerController& controller, int slotId, QWidget* parent);
    ~InAppBanner() override;

    int slotId() const { return _slotId; }
    void place(const InAppBannerPlacement& placement);
    // The slot was dismissed: slide back up and go.
    void leave();

    // Where the card rests (without the drag and the entry), in the parent's coordinates.
    QRectF restingRect() const;
    QPointF dragOffset() const { return _drag; }
    double entry() const { return _entry.value(); }
    bool willExpand() const { return _willExpand; }
    const InAppBannerContent& content() const { return _content; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Axis { none, horizontal, vertical };

    const InAppBannerController::Slot* slot() const;
    bool dismissed() const;
    void follow();
    void panUpdate(QPointF at);
    void panEnd(QPointF velocity);
    void snapBack(bool withRelease);
    void flyOut(int direction);
    void settleTo(QPointF target, std::chrono::milliseconds duration, vexo::Curve curve,
                  std::function<void()> done = {});
    void removeAfterFrame();
    void layoutContents();
    // The middle column's box: the title line, 1 pixel, the preview.
    QRectF textColumn() const;
    void paintTitle(QPainter& painter, const QRectF& line);

    InAppBannerController& _controller;
    const int _slotId;
    const InAppBannerContent _content;
    InAppBannerPlacement _placement;
    vexo::AnimationController _entry;
    vexo::AnimationController _settle;
    QPointF _settleFrom;
    QPointF _settleTo;
    vexo::Curve _settleCurve;
    QPointF _drag;
    // The pan: where it started, its movement, and the axis it locked to.
    std::optional<QPointF> _panStart;
    QPointF _raw;
    Axis _locked = Axis::none;
    bool _moved = false;
    bool _holding = false;
    bool _flyingOut = false;
    bool _willExpand = false;
    bool _leaving = false;
    vexo::VelocityTracker _velocity;
    TovikAvatar* _avatar = nullptr;
    TovikAvatar* _senderAvatar = nullptr;
    ImageSlot _thumbnail;
    TextBlock _title;
    TextBlock _chatName;
    TextBlock _senderName;
    TextBlock _body;
    vexo::Dispose _bag;
};

} // namespace tovik
