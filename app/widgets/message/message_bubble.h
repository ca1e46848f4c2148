#pragma once

#include "app/models/message.h"
#include "app/models/message_view/bubble_foreground.h"
#include "app/models/message_view/bubble_layout.h"
#include "app/widgets/message/bubble_media.h"
#include "app/widgets/message/message_gestures.h"
#include "app/widgets/message/message_reply_pill.h"
#include "app/widgets/message/message_stamp_painter.h"
#include "app/widgets/message/message_text_layout.h"

#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class QPainter;

namespace tovik {

// The bubble of an ordinary message as a painted element: another component (the chat stream,
// the appearance preview) measures it for a width, paints it into a rectangle and hit-tests
// points in it. Its text is laid out once per content change and once per width and painted
// from that layout; its media come from a `BubbleMedia` slot.
class MessageBubble {
public:
    static constexpr double kUnbounded = std::numeric_limits<double>::infinity();
    // How far the highlight ring reaches outside the bubble.
    static constexpr double kRingReach = 5;

    struct Options {
        std::int64_t ownUid = 0;
        MessageStatus status = MessageStatus::sent;
        double textMaxWidth = kUnbounded;
        double mediaMaxWidth = kUnbounded;
        // Used in place of the slot's width (the flying copy of a sent message).
        std::optional<double> fixedWidth;
        bool runContinues = false;
        double textSize = 16;
        std::optional<QString> highlightQuery;
    };
    struct Actions {
        // A link of the text was tapped: its text in the message and its address.
        std::function<void(const QString& visibleText, const QString& url)> openLink;
        // A link's menu, at a global position.
        std::function<void(const QString& url, QPoint globalPosition)> linkMenu;
        // The reply pill was tapped: the quoted message's id.
        std::function<void(std::int64_t messageId)> replyTap;
    };

    MessageBubble(Message message, Options options, Actions actions = {},
                  std::unique_ptr<BubbleMedia> media = {});
    ~MessageBubble();
    MessageBubble(const MessageBubble&) = delete;
    MessageBubble& operator=(const MessageBubble&) = delete;

    static BubbleCorners cornersOf(bool runContinues, bool own) {
        return MessageBubbleLayout::cornersOf(runContinues, own);
    }

    const Message& message() const { return _message; }
    bool own() const { return _own; }

    // The bubble's size in a slot `width` wide (the fixed width, when set, stands in for it).
    QSizeF measure(double width);
    // The geometry of the last measure.
    const BubbleLayout& layout() const { return _layout; }
    // Paints the bubble (and its highlight ring around it) with its top-left corner at the
    // rectangle's; lays out for the rectangle's width when it was never measured.
    void paint(QPainter& painter, const QRectF& rect);

    struct Hit {
        enum class Part { none, body, reply, media, link };
        Part part = Part::none;
        LinkTapRecognizer* link = nullptr;
    };
    // What lies under `point`, relative to the bubble's top-left corner.
    Hit hitTest(QPointF point) const;
    // Taps on the reply pill scroll to the quoted message when both the action and its id exist.
    bool replyTappable() const;
    void tapReply() const;

    // The bubble's outline around `rect`, grown by `grow` (the menu's lifted outline).
    QPainterPath outline(const QRectF& rect, double grow = 0) const;

    void setStatus(MessageStatus status);
    void setRunContinues(bool runContinues);
    void setMenuShown(bool shown) { _menuShown = shown; }
    bool menuShown() const { return _menuShown; }
    // The located message's ring and search fills, 0..1.
    void setHighlight(double value) { _highlight = value; }
    void setHighlightQuery(std::optional<QString> query);
    // Progress of a flying copy, 0..1 (1 when none flies).
    void setFlyProgress(double t) { _flyProgress = t; }
    // The section's fly-in value: the bubble hides while its flying copy is on the way.
    void setFlyIn(std::optional<double> value) { _flyIn = value; }

    // The colours for the current fly progress.
    BubbleForeground foreground() const;
    QColor fillColor() const;
    double stampOpacity() const;
    double opacity() const;

    MessageTextLayout* text() const { return _text.get(); }
    const MessageReplyPill* replyPill() const { return _reply.get(); }
    // The title of the red envelope the reply quotes, once its record is known.
    void setReplyEnvelopeTitle(std::optional<QString> title);
    const MessageStampPainter& stamp() const { return _stamp; }
    // The slot of the message's asset; null without one.
    BubbleMedia* media() const { return _media.get(); }
    // A tap at `point` (relative to the bubble) handed to the media when it lies on them;
    // whether it did.
    bool tapMedia(QPointF point);
    bool mediaClickableAt(QPointF point) const;

private:
    BubbleLayoutInput layoutInput(double available);
    void paintRing(QPainter& painter, const QRectF& bubble) const;

    Message _message;
    Options _options;
    Actions _actions;
    bool _own;
    std::unique_ptr<BubbleMedia> _media;
    std::unique_ptr<MessageTextLayout> _text;
    std::unique_ptr<MessageReplyPill> _reply;
    MessageStampPainter _stamp;
    BubbleLayout _layout;
    QPainterPath _outlinePath;
    QPainterPath _contentPath;
    double _laidOutFor = -1;
    bool _menuShown = false;
    double _highlight = 0;
    double _flyProgress = 1;
    std::optional<double> _flyIn;
};

// One bubble as a widget, for places that show a single message (the appearance preview, the
// pictures of the kit gallery, tests): it paints the bubble at its side of the row and turns
// mouse input into the bubble's gestures.
class MessageBubbleView final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMargin = MessageBubble::kRingReach + 1;

    explicit MessageBubbleView(std::unique_ptr<MessageBubble> bubble, QWidget* parent = nullptr);
    ~MessageBubbleView() override;

    MessageBubble& bubble() { return *_bubble; }
    // A new delivery status; repaints frame by frame while the glyphs cross-fade.
    void setStatus(MessageStatus status);
    // The bubble's rectangle in the widget.
    QRectF bubbleRect() const;

    // The message's long press (500 ms) and secondary click, at global positions.
    std::function<void(QPoint)> onLongPress;
    std::function<void(QPoint)> onSecondaryClick;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MessageBubble::Hit hitAt(QPointF position) const;

    std::unique_ptr<MessageBubble> _bubble;
    LinkTapGesture _linkGesture;
    BoundedLongPress _longPress;
    bool _replyPressed = false;
    vexo::TimerPtr _fadeFrames;
};

} // namespace tovik
