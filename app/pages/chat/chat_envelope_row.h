#pragma once

#include "app/models/envelope.h"
#include "app/widgets/envelope/envelope_bubble.h"
#include "app/widgets/message/message_gestures.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

class MessageSection;
struct ChatRowSettings;

// What envelope bubbles reach. Every member may be empty: bubbles then show the not-loaded face
// and taps do nothing.
struct ChatEnvelopeHooks {
    using Lottery = std::shared_ptr<const proto::Lottery>;
    // Follows an envelope's record: calls `changed` with what is known now and after each new
    // record, and asks the service for a fresh one. The result stops following.
    std::function<vexo::Unsubscribe(const QString& dialogId, std::int64_t messageId,
                                    std::function<void(Lottery)> changed)>
        follow;
    // Whether the chat of the bubbles still shows; what a tap opens after a wait (the record
    // still on its way) opens nothing once it does not. Absent: always.
    using StillShown = std::function<bool()>;
    StillShown stillShown;
    // A tap on the bubble: the envelope as the bubble shows it (none while not loaded), and
    // whether its chat still shows.
    std::function<void(MessageSection& section, std::optional<Envelope> envelope,
                       StillShown stillShown)>
        open;
    // Whether a flight stands in for the bubble with this key now, and what notifies when that
    // may have changed.
    std::function<bool(const QString& bubbleKey)> hidden;
    vexo::Emitter* hiding = nullptr;
    // Tells flights where the bubble with this key shows (global coordinates, none while it
    // does not); the result stops telling.
    std::function<vexo::Unsubscribe(const QString& bubbleKey,
                                    std::function<std::optional<QRectF>()> where)>
        place;
};

// The slot key of an envelope message's bubble, through which flights find it.
QString chatEnvelopeBubbleKey(const MessageSection& section);

// What a one-line quote of an envelope shows once `lottery` is its record: the red packet's
// title; nothing while no record is known or the record holds no red packet.
std::optional<QString> quotedEnvelopeTitle(const ChatEnvelopeHooks::Lottery& lottery);

// The row of an envelope message: the envelope bubble at the message's side, following the
// envelope's record and turning expired when its time runs out (one timer while it can expire).
// Like a message row it takes the keyboard focus as the stream is stepped through: Enter or
// Space opens the envelope, the menu key or Shift+F10 opens the message menu. A screen reader
// reads it as a button named by the card's title and what the envelope means for the user, with
// the sender and the time as its description, and offers the menu as an action.
class ChatEnvelopeRow final : public QWidget {
    Q_OBJECT

public:
    static constexpr double kRowMargin = 16;

    ChatEnvelopeRow(const ChatRowSettings& settings, QWidget* parent = nullptr);
    ~ChatEnvelopeRow() override;

    void showSection(std::shared_ptr<MessageSection> section);
    MessageSection* section() const { return _section.get(); }
    EnvelopeBubble* bubble() const { return _bubble.get(); }
    // The card's rectangle in the row.
    QRectF cardRect() const;
    // The card's rectangle on the screen while the row shows.
    std::optional<QRectF> globalCardRect() const;
    bool expiryArmed() const { return _expiry != nullptr; }
    // While messages are selected: the check circle at the row's start; none otherwise.
    std::optional<QRectF> checkRect() const;
    // What a screen reader reads: the card's title and outcome line, then who sent it when.
    QString readerText() const;
    QString readerDetail() const;
    // Opens the envelope as a tap on the card does; nothing while selecting.
    void open();
    // Opens the message menu at the card, as the menu key does.
    void openMenu();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void stopFollowing();
    void stopFollowingRecord();
    void refresh();
    void arm();
    void refreshHidden();
    double bubbleLeft() const;
    bool selecting() const;

    const ChatRowSettings& _settings;
    std::shared_ptr<MessageSection> _section;
    std::unique_ptr<EnvelopeBubble> _bubble;
    ChatEnvelopeHooks::Lottery _lottery;
    std::vector<vexo::Unsubscribe> _following;
    // Follows the shown envelope's record, for as long as the row shows that envelope.
    vexo::Unsubscribe _record;
    vexo::TimerPtr _expiry;
    vexo::TimerPtr _frames;
    BoundedLongPress _longPress;
    bool _pressed = false;
    // Showing a section: its first record is the bubble's start, not a change of face.
    bool _building = false;
};

} // namespace tovik
