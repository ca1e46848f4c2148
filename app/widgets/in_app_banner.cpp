/*
 * Moves and paints a notification card whose position is the sum of its resting placement, the
 * drag offset and the entry animation. Pointer moves and the settle animation both write the drag
 * offset, and follow() turns the sum into widget geometry. The card does not delete itself: it
 * asks the controller to dismiss or remove its slot, and the controller's listeners act on that.
 * Content is copied at construction, so painting does not depend on the slot staying alive, while
 * the dismissed state is read from the controller each time. place() must run before the first
 * show, because the placement starts as zeros.
 */
#include "app/widgets/in_app_banner.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/widgets/avatar.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

constexpr double kBannerMinHeight = 64;
constexpr double kBannerAvatarLeft = 12;
constexpr double kBannerTextLeft = 62;
constexpr double kBannerTextRightPlain = 10;
constexpr double kBannerTextRightWithThumb = 60;
constexpr double kBannerThumbSide = 40;
constexpr double kBannerThumbRight = 12;
constexpr double kBannerSenderAvatarSide = 16;
constexpr double kBannerSenderAvatarGap = 4;
constexpr double kBannerBorderWidth = 0.8;
const QString kBannerNameSeparator = QStringLiteral(" · ");

const vexo::CubicCurve bannerEaseInOut(0.42, 0.0, 0.58, 1.0);
const vexo::CubicCurve bannerEaseIn(0.42, 0.0, 1.0, 1.0);

// Reduced motion only shortens the animations to zero; leaving and flying out still reach removal
// through the same completion callbacks.
std::chrono::milliseconds bannerDuration(std::chrono::milliseconds normal) {
    return motion().reducedMotion() ? std::chrono::milliseconds(0) : normal;
}

// Pan samples and the velocity query at release both take their time from here, so they share one
// clock that wall-clock changes do not move.
std::chrono::microseconds bannerNow() {
    return vexo::clock().monotonic();
}

} // namespace

double inAppBannerHeight(double textScale) {
    const DesignText& text = designText();
    return std::max(kBannerMinHeight, text.notificationTitle.lineHeight(textScale) + 1 +
                                          2 * text.notificationBody.lineHeight(textScale) + 8);
}

// A 400 pixel window gives width 384 and left 8; a 1000 pixel one is capped at 440, so width 424
// and left 288. The gap below the padding is 8 pixels, or 6 once the padding reaches 39: 20 gives
// top 28, 47 gives top 53.
InAppBannerPlacement InAppBannerPlacement::inWindow(double windowWidth, double topPadding) {
    const double span = std::min(windowWidth, 440.0);
    const double width = span - 16;
    return {std::floor((windowWidth - width) / 2), width,
            topPadding >= 39 ? topPadding + 6 : topPadding + 8};
}

InAppBanner::InAppBanner(InAppBannerController& controller, int slotId, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _slotId(slotId)
    , _content(controller.slot(slotId) ? controller.slot(slotId)->content : InAppBannerContent{})
    , _entry(bannerDuration(kEntry))
    , _settle(kSnapBack)
    , _settleCurve(vexo::Curves::linear)
    , _thumbnail([this] { update(); })
    , _title(_content.title, designText().notificationTitle)
    , _chatName(_content.chatName, designText().notificationTitle)
    , _senderName(_content.senderName.value_or(QString()), designText().notificationTitle)
    , _body(_content.body, designText().notificationBody) {
    setObjectName(QStringLiteral("InAppBanner"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
    for (TextBlock* line : {&_title, &_chatName, &_senderName}) {
        line->setMaxLines(1);
    }
    _body.setMaxLines(2);
    _avatar = new TovikAvatar({.side = kAvatarSide,
                               .name = _content.chatName,
                               .uid = _content.avatarUid,
                               .brandMark = _content.isBot,
                               .image = _content.avatar},
                              this);
    if (_content.senderName && !_content.senderName->isEmpty()) {
        _senderAvatar = new TovikAvatar({.side = kBannerSenderAvatarSide,
                                         .name = *_content.senderName,
                                         .uid = _content.senderUid,
                                         .brandMark = _content.senderIsBot,
                                         .image = _content.senderAvatar},
                                        this);
    }
    if (_content.thumbnail) {
        _thumbnail.setProvider(_content.thumbnail);
    }
    _bag.addDispose(vexo::subscribe(_entry, [this] { follow(); }));
    // _settle itself runs linearly from 0 to 1 and the easing is applied here. Going from (40, 0)
    // to (0, 0), an eased value of 0.5 puts the drag at (20, 0).
    _bag.addDispose(vexo::subscribe(_settle, [this] {
        const double t = _settleCurve(_settle.value());
        _drag = _settleFrom + (_settleTo - _settleFrom) * t;
        follow();
    }));
    if (dismissed()) {
        // Replaced before it was ever shown: it never appears.
        _leaving = true;
        // With _leaving set, the leave() call the host makes for a dismissed slot returns at once.
        // The removal waits for a frame because the host is still busy creating this widget.
        hide();
        removeAfterFrame();
        return;
    }
    _entry.forward();
}

InAppBanner::~InAppBanner() {
    // Both subscriptions capture this, so they end before the members they use are destroyed.
    _bag.dispose();
}

const InAppBannerController::Slot* InAppBanner::slot() const {
    return _controller.slot(_slotId);
}

// A missing slot counts as dismissed, so a banner that outlives its slot takes no press or tap.
bool InAppBanner::dismissed() const {
    const auto* current = slot();
    return !current || current->dismissed;
}

void InAppBanner::place(const InAppBannerPlacement& placement) {
    _placement = placement;
    // This pass works with the current size; follow() lays the contents out again if the new
    // placement changes it.
    layoutContents();
    follow();
}

QRectF InAppBanner::restingRect() const {
    return {_placement.left, _placement.top, _placement.width, inAppBannerHeight()};
}

// At entry 0 the card sits exactly its own height above the parent's top edge, and it slides down
// as the eased entry nears 1. With top 8, height 64 and no drag, y is -64 at 0, -28 at an eased
// 0.5 and 8 at 1.
void InAppBanner::follow() {
    const double height = inAppBannerHeight();
    const double e = bannerEaseInOut(_entry.value());
    const double x = _placement.left + _drag.x();
    const double y = _placement.top + _drag.y() - (_placement.top + height) * (1 - e);
    const QRect target(static_cast<int>(std::round(x)), static_cast<int>(std::round(y)),
                       static_cast<int>(std::round(_placement.width)),
                       static_cast<int>(std::round(height)));
    if (geometry() != target) {
        // The contents depend on the size alone, so plain movement skips the layout.
        const bool resized = size() != target.size();
        setGeometry(target);
        if (resized) {
            layoutContents();
        }
    }
}

// The host calls this on each sync while the slot is dismissed, so repeated calls must not restart
// the exit. A card that is flying out is left alone, since flyOut() removes the slot itself.
void InAppBanner::leave() {
    if (_flyingOut || _leaving) {
        return;
    }
    _leaving = true;
    // Ends a pan in progress, so later move and release events cannot pull on a card that is
    // sliding away.
    _panStart.reset();
    // Read again here because the reduced motion setting may have changed since the card was
    // built.
    _entry.setDuration(bannerDuration(kEntry));
    // The guarded pointer covers a widget deleted before the animation ends, and an interrupted
    // animation leaves the slot in place.
    _entry.reverse([self = QPointer<InAppBanner>(this)](vexo::AnimationEnd end) {
        if (self && end == vexo::AnimationEnd::completed) {
            self->_controller.remove(self->_slotId);
        }
    });
}

void InAppBanner::removeAfterFrame() {
    vexo::frameTicker().afterNextFrame([self = QPointer<InAppBanner>(this)] {
        if (self) {
            self->_controller.remove(self->_slotId);
        }
    });
}

// ---- dragging

void InAppBanner::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || dismissed()) {
        event->ignore();
        return;
    }
    // A snap-back still running would keep overwriting _drag while the pointer moves the card.
    _settle.stop();
    // Parent coordinates are used throughout the pan: the widget moves with the pointer, so its
    // own coordinates would shift under the measurement.
    const QPointF at = mapToParent(event->position());
    _panStart = at;
    _raw = {};
    _locked = Axis::none;
    _drag = {};
    _moved = false;
    _velocity.reset();
    _velocity.add(bannerNow(), at);
    event->accept();
}

void InAppBanner::mouseMoveEvent(QMouseEvent* event) {
    if (!_panStart) {
        return;
    }
    const QPointF at = mapToParent(event->position());
    _velocity.add(bannerNow(), at);
    panUpdate(at);
}

void InAppBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (!_panStart || event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF at = mapToParent(event->position());
    _velocity.add(bannerNow(), at);
    const QPointF velocity = _velocity.velocity(bannerNow());
    _panStart.reset();
    // The pointer stayed within kHoldAfter of the press on both axes, so this is a tap. Once that
    // distance is passed _moved stays true, and returning to the starting point does not make it a
    // tap again.
    if (!_moved) {
        if (!dismissed()) {
            _controller.tap(_slotId);
        }
        return;
    }
    panEnd(velocity);
}

void InAppBanner::panUpdate(QPointF at) {
    if (dismissed() && !_flyingOut) {
        return;
    }
    // Measured from the press rather than added up per event, so rounding of the widget's position
    // does not build up.
    _raw = at - *_panStart;
    const double x = _raw.x();
    const double y = _raw.y();
    const double reach = std::max(std::abs(x), std::abs(y));
    if (reach > kHoldAfter && !_holding) {
        _moved = true;
        _holding = true;
        // The controller has one timer, which belongs to the live banner; an older card must not
        // stop it.
        if (const auto* live = _controller.live(); live && live->id == _slotId) {
            _controller.holdTimeout();
        }
    }
    // Until the reach passes 8 pixels the card follows whichever axis is larger at the moment,
    // with ties going vertical. A move to (5, 3) shifts it sideways by 5; going on to (6, 9) locks
    // it to vertical for the rest of the pan.
    const Axis candidate = std::abs(x) > std::abs(y) ? Axis::horizontal : Axis::vertical;
    if (reach > kLockAfter && _locked == Axis::none) {
        _locked = candidate;
    }
    const Axis axis = _locked != Axis::none ? _locked : candidate;
    if (axis == Axis::horizontal) {
        _drag = {x, 0};
    } else {
        // Downward pulls are damped and approach kPullLimit without reaching it: 50 pixels move
        // the card about 17.7, 100 about 26.2. Upward movement follows the pointer one to one.
        const double dy = y >= 0 ? kPullLimit * (1 - 1 / (0.55 * y / kPullLimit + 1)) : y;
        _drag = {0, dy};
    }
    // Compared with the damped offset, so the mark of 24 takes a pull of about 84 pixels.
    _willExpand = _drag.y() > kExpandMark;
    follow();
}

void InAppBanner::panEnd(QPointF velocity) {
    if (dismissed() && !_flyingOut) {
        return;
    }
    Axis axis = _locked;
    // No axis was locked because the reach stayed within 8 pixels. The last movement decides, then
    // the speed if the pointer came back to its start; equal speeds leave no axis and the card
    // snaps back.
    if (axis == Axis::none) {
        if (!_raw.isNull()) {
            axis = std::abs(_raw.x()) > std::abs(_raw.y()) ? Axis::horizontal : Axis::vertical;
        } else if (std::abs(velocity.x()) != std::abs(velocity.y())) {
            axis =
                std::abs(velocity.x()) > std::abs(velocity.y()) ? Axis::horizontal : Axis::vertical;
        }
    }
    if (axis == Axis::horizontal &&
        (std::abs(_raw.x()) > kFlingDistance || std::abs(velocity.x()) > kFlingSpeed)) {
        // Distance outranks speed for the direction: 80 pixels right with a leftward flick still
        // flies right, while 30 pixels right with a fast leftward flick flies left.
        const double sign = std::abs(_raw.x()) > kFlingDistance ? _raw.x() : velocity.x();
        flyOut(sign < 0 ? -1 : 1);
        return;
    }
    // The distance is the damped one, so 20 means a pull of about 61 pixels. This test comes
    // before the push-up test, so a card pulled that far expands even if the pointer was moving up
    // at release.
    if (axis == Axis::vertical && (_drag.y() > kExpandDistance || velocity.y() > kExpandSpeed)) {
        // The card's rectangle where it was let go, drag included, in the parent's coordinates.
        const QRectF rect(_placement.left + _drag.x(), _placement.top + _drag.y(), _placement.width,
                          inAppBannerHeight());
        _controller.expand(_slotId, rect);
        return;
    }
    if (axis == Axis::vertical && (_drag.y() < -kPushUpDistance || velocity.y() < -kPushUpSpeed)) {
        _controller.dismiss(_slotId);
        return;
    }
    _willExpand = false;
    snapBack(true);
}

void InAppBanner::snapBack(bool withRelease) {
    // The pan stopped the timer, so letting go gives the live banner a full new period. A card
    // that was replaced meanwhile must not restart the timer of its successor.
    if (withRelease && _holding) {
        if (const auto* live = _controller.live(); live && live->id == _slotId) {
            _controller.restartTimeout();
        }
    }
    _holding = false;
    settleTo({0, 0}, bannerDuration(kSnapBack), bannerEaseInOut);
}

void InAppBanner::flyOut(int direction) {
    // Set before dismiss(), whose notification can reach leave() through the host; without the
    // flag the card would slide up instead of flying sideways.
    _flyingOut = true;
    _controller.dismiss(_slotId);
    // Enough to clear either edge of the window: with left 8 and width 384 in a 400 pixel window
    // the offset is 392, which ends at x = -384 or x = 400.
    const double away = direction * (_placement.left + _placement.width);
    settleTo({away, 0}, bannerDuration(kFlyOut), bannerEaseIn,
             [self = QPointer<InAppBanner>(this)] {
                 if (self) {
                     self->_controller.remove(self->_slotId);
                 }
             });
}

void InAppBanner::settleTo(QPointF target, std::chrono::milliseconds duration, vexo::Curve curve,
                           std::function<void()> done) {
    // The start, target and curve are replaced only after the old run has stopped, and before the
    // value is set, because the _settle listener reads all three. Starting from the current _drag
    // avoids a jump.
    _settle.stop();
    _settleFrom = _drag;
    _settleTo = target;
    _settleCurve = std::move(curve);
    _settle.setValue(0);
    _settle.animateTo(1, duration, vexo::Curves::linear,
                      [done = std::move(done)](vexo::AnimationEnd end) {
                          if (end == vexo::AnimationEnd::completed && done) {
                              done();
                          }
                      });
}

// ---- the card

QRectF InAppBanner::textColumn() const {
    // Depends on the provider, not on the loaded image, so the text does not shift when the
    // thumbnail arrives. A card 384 wide leaves 312 pixels of text, or 262 with a thumbnail.
    const double right = _content.thumbnail ? kBannerTextRightWithThumb : kBannerTextRightPlain;
    const double width = std::max(0.0, this->width() - kBannerTextLeft - right);
    // An empty body still counts as one line, and the block as a whole is centred in the card.
    const double height =
        _title.lineHeight() + 1 + _body.lineHeight() * std::max(1, _body.lineCountFor(width));
    return {kBannerTextLeft, (this->height() - height) / 2, width, height};
}

void InAppBanner::layoutContents() {
    _avatar->move(static_cast<int>(kBannerAvatarLeft),
                  static_cast<int>(std::round((height() - kAvatarSide) / 2)));
    if (!_senderAvatar) {
        return;
    }
    // The chat's name, the separator, the sender's avatar and name share the title line.
    const QRectF column = textColumn();
    const double separator =
        TextBlock(kBannerNameSeparator, designText().notificationTitle).maxIntrinsicWidth();
    const double names = std::max(0.0, column.width() - separator - kBannerSenderAvatarSide -
                                           kBannerSenderAvatarGap);
    // The chat name may use what the sender's name leaves free, and at least half. With 200 pixels
    // for both, names of 180 and 60 get 140 and 60, while 180 and 150 get 100 each. paintTitle()
    // repeats this sum and must match it, or the avatar covers the text.
    const double chatWidth = std::min(_chatName.maxIntrinsicWidth(),
                                      std::max(names / 2, names - _senderName.maxIntrinsicWidth()));
    const double avatarLeft = column.left() + chatWidth + separator;
    _senderAvatar->move(static_cast<int>(std::round(avatarLeft)),
                        static_cast<int>(std::round(
                            column.top() + (_title.lineHeight() - kBannerSenderAvatarSide) / 2)));
}

void InAppBanner::paintTitle(QPainter& painter, const QRectF& line) {
    const QColor color = designColors().palette().textPrimary;
    if (!_senderAvatar) {
        _title.paint(painter, line, color);
        return;
    }
    const TextBlock separator(kBannerNameSeparator, designText().notificationTitle);
    const double separatorWidth = separator.maxIntrinsicWidth();
    const double names = std::max(0.0, line.width() - separatorWidth - kBannerSenderAvatarSide -
                                           kBannerSenderAvatarGap);
    const double chatWidth = std::min(_chatName.maxIntrinsicWidth(),
                                      std::max(names / 2, names - _senderName.maxIntrinsicWidth()));
    _chatName.paint(painter, QRectF(line.left(), line.top(), chatWidth, line.height()), color);
    separator.paint(
        painter, QRectF(line.left() + chatWidth, line.top(), separatorWidth, line.height()), color);
    const double senderLeft =
        line.left() + chatWidth + separatorWidth + kBannerSenderAvatarSide + kBannerSenderAvatarGap;
    _senderName.paint(
        painter,
        QRectF(senderLeft, line.top(), std::max(0.0, line.right() - senderLeft), line.height()),
        color);
}

void InAppBanner::paintEvent(QPaintEvent*) {
    const Palette& palette = designColors().palette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen width, so the whole border stroke falls inside the widget.
    const QRectF card = QRectF(rect()).adjusted(kBannerBorderWidth / 2, kBannerBorderWidth / 2,
                                                -kBannerBorderWidth / 2, -kBannerBorderWidth / 2);
    QPainterPath outline;
    outline.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter.fillPath(outline, palette.surface);
    painter.setPen(QPen(palette.border, kBannerBorderWidth));
    painter.drawPath(outline);
    painter.setClipPath(outline);

    const QRectF column = textColumn();
    paintTitle(painter, QRectF(column.left(), column.top(), column.width(), _title.lineHeight()));
    const double bodyTop = column.top() + _title.lineHeight() + 1;
    _body.paint(painter, QRectF(column.left(), bodyTop, column.width(), column.bottom() - bodyTop),
                palette.textPrimary);

    if (_content.thumbnail) {
        const QRectF box(width() - kBannerThumbRight - kBannerThumbSide,
                         (height() - kBannerThumbSide) / 2, kBannerThumbSide, kBannerThumbSide);
        QPainterPath round;
        round.addRoundedRect(box, kBannerThumbSide / 2, kBannerThumbSide / 2);
        // Intersecting keeps the card's rounded clip in force; the radius of half the side makes
        // the thumbnail a circle.
        painter.setClipPath(round, Qt::IntersectClip);
        if (!_thumbnail.image().isNull()) {
            paintCovering(painter, _thumbnail.image(), box);
        }
    }
}

} // namespace tovik
