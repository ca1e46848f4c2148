#pragma once

#include "app/models/message.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/widgets/message/bubble_media.h"
#include "app/widgets/message/message_gestures.h"
#include "app/widgets/tags.h"
#include "app/widgets/text_block.h"
#include "vexo/src/core/emitter.h"

#include <QPoint>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace tovik {

class MessageBubble;
class MessageMenuTarget;
class MessageSection;
class MessageSelection;

// What the rows of one chat share: who the user is, whether names show above runs, the message
// text size, and what taps on a row do. The actions that are absent are not offered (a menu is
// offered only with `menu`).
struct ChatRowSettings {
    std::int64_t ownUid = 0;
    bool group = false;
    int textSize = 16;
    bool wide = false;
    MessageSelection* selection = nullptr;
    // A failed own message was tapped.
    std::function<void(MessageSection& section)> retry;
    // A link of a message's text was tapped (its text in the message and its address), or its
    // menu asked for at a global position.
    std::function<void(const QString& visibleText, const QString& url)> openLink;
    std::function<void(const QString& url, QPoint globalPosition)> linkMenu;
    // The message menu at a global position (secondary click or long press).
    std::function<void(MessageSection& section, QPoint globalPosition)> menu;
    // The message whose menu is open: its bubble rings while the menu shows.
    MessageMenuTarget* menuTarget = nullptr;
    // The quoted message of a reply was tapped.
    std::function<void(std::int64_t messageId)> locate;
    // A system line naming a pinned message was tapped: the pin is found and centred, or the
    // chat says it is not there.
    std::function<void(std::int64_t messageId)> locatePin;
    // A run avatar was tapped.
    std::function<void(const Member& member)> avatarTap;
    // The media part of a message with an asset (photos, videos, file cards); a placeholder
    // stands in without it.
    std::function<std::unique_ptr<BubbleMedia>(const Message& message)> media;
    // Envelope bubbles: their records, taps and flights.
    ChatEnvelopeHooks envelopes;
};

// While messages are selected every row moves aside for a check circle at its start.
inline constexpr double kChatRowCheckSide = 24;
inline constexpr double kChatRowSelectingShift = 32;
// The check circle in `box`: filled with a tick when checked, an outline otherwise.
void paintChatRowCheck(QPainter& painter, const QRectF& box, bool checked);

// The row of one message in the chat stream: the bubble at its side (own messages right, the
// others left beside the run avatar's column), the sender's name above the first message of a
// run in a group, and the gestures on the bubble. It follows the section's status and
// highlight without being rebuilt. It takes the keyboard focus: the arrows move to the
// neighbouring messages, the menu key or Shift+F10 opens the message menu, and Enter sends a
// failed message again. A screen reader reads it as one text: sender, time and words, with the
// delivery of one's own message as its state.
class ChatMessageRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kRowMargin = 16;
    static constexpr double kNameGap = 4;

    ChatMessageRow(const ChatRowSettings& settings, QWidget* parent = nullptr);
    ~ChatMessageRow() override;

    // Shows `section` (kept alive by the row while it shows it).
    void showSection(std::shared_ptr<MessageSection> section, bool startsRun, bool continuesRun);
    MessageSection* section() const { return _section.get(); }
    MessageBubble* bubble() const { return _bubble.get(); }
    // The bubble's rectangle in the row at the current width.
    QRectF bubbleRect() const;
    // Where the bubble's media lie in the row at the current width; none without media.
    std::optional<QRectF> mediaRect() const;
    bool showsName() const { return _showsName; }
    // The "Official" tag after the name of an official sender; null or hidden otherwise.
    OfficialTag* officialTag() const { return _officialTag; }
    // What a screen reader says of the message ("Bob, 09:19: Should I …"), and of the delivery of
    // one's own ("seen"; empty for the others' and while it is being made).
    QString readerText() const;
    QString readerState() const;
    // Opens the message menu at the bubble's centre, as the keyboard asks for it.
    void openMenu();

    // The row width, the bubble's share of it and the avatar column: the limits of a bubble.
    static double rowWidth(double paneWidth, bool selecting);
    static double bubbleShare(bool wide, int textSize);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void layOutFor(double width) const;
    bool selecting() const;
    // The check circle beside a message while messages are selected.
    QRectF checkRect() const;
    void paintCheck(QPainter& painter) const;
    void stopFollowing();
    double nameHeight() const;
    // The name's width as painted (the tag, when shown, takes its room after it).
    double nameWidth() const;
    void placeOfficialTag();

    const ChatRowSettings& _settings;
    std::shared_ptr<MessageSection> _section;
    std::unique_ptr<MessageBubble> _bubble;
    TextBlock _name;
    QPointer<OfficialTag> _officialTag;
    bool _showsName = false;
    bool _own = false;
    std::vector<vexo::Unsubscribe> _following;
    mutable double _laidOutWidth = -1;
    mutable QSizeF _bubbleSize;
    bool _pressedOnBubble = false;
    bool _pressedOnRow = false;
    BoundedLongPress _longPress;
    LinkTapGesture _linkGesture;
};

} // namespace tovik
