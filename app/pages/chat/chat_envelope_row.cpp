/*
 * Shows one envelope message as a painted card in the chat stream and turns pointer, keyboard and
 * screen reader input into opening it, opening its menu or selecting it. `showSection` builds a
 * new bubble and follows the section's state and the envelope's stored record; each record goes
 * through `refresh`, which works out the face for the current time and sets a timer for the next
 * change. The record's subscription is kept apart from the others, so that it can outlive a bubble
 * when the same envelope is shown again. While a selection is on, the whole row becomes a toggle
 * and the envelope's own actions are off.
 */
#include "app/pages/chat/chat_envelope_row.h"

#include "app/core/design/design_colors.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/message_selection.h"
#include "app/models/envelopes/envelope_faces.h"
#include "app/models/message_view/message_stamp_text.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_menu_ring.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/pages/chat/stream_row_keys.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/message_sender_view.h"
#include "app/widgets/stream/stream_view.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <chrono>
#include <cmath>

namespace tovik {
namespace {

// An envelope is one button for a screen reader: its card is painted, not children.
class ChatEnvelopeAccessible final : public KitLeafAccessible {
public:
    explicit ChatEnvelopeAccessible(ChatEnvelopeRow* row)
        : KitLeafAccessible(row, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return row()->readerText();
        }
        if (kind == QAccessible::Description) {
            return row()->readerDetail();
        }
        return KitLeafAccessible::text(kind);
    }

    QStringList actionNames() const override { return {pressAction(), showMenuAction()}; }

    // Both actions go through the row's own entry points, so they obey the same selection and hook
    // checks as the keyboard.
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            row()->open();
        } else if (action == showMenuAction()) {
            row()->openMenu();
        }
    }

private:
    // The cast holds because the factory makes this object only for the row's own meta-object.
    ChatEnvelopeRow* row() const { return static_cast<ChatEnvelopeRow*>(widget()); }
};

} // namespace

// `place` and `hidden` are both given this key, so they must keep using the same function to mean
// the same bubble. A section without a bubble key falls back to its number, for example 42 becomes
// "42".
QString chatEnvelopeBubbleKey(const MessageSection& section) {
    return section.bubbleKey.value_or(QString::number(section.key()));
}

std::optional<QString> quotedEnvelopeTitle(const ChatEnvelopeHooks::Lottery& lottery) {
    // A null record is tested first, since its content cannot be read; `get_if` then gives null
    // for content of another kind, and both cases answer nullopt.
    const auto* packet =
        lottery ? std::get_if<proto::LotteryContentRedPacket>(&lottery->content()) : nullptr;
    if (!packet) {
        return std::nullopt;
    }
    return packet->redPacket.title();
}

ChatEnvelopeRow::ChatEnvelopeRow(const ChatRowSettings& settings, QWidget* parent)
    : QWidget(parent)
    , _settings(settings)
    , _longPress([this] { return cardRect().size(); },
                 [this](QPointF, QPointF global) {
                     // A long press opens the menu; the release that follows opens nothing.
                     _pressed = false;
                     if (_bubble) {
                         _bubble->setPressed(false);
                         update();
                     }
                     if (_section && !selecting() && _settings.menu) {
                         _settings.menu(*_section, global.toPoint());
                     }
                 }) {
    // A function-local static runs its initializer once, so the factory is registered with the
    // first row and not again for later ones.
    static const bool accessibilityInstalled = [] {
        registerAccessible(ChatEnvelopeRow::staticMetaObject, [](QWidget* widget) {
            return new ChatEnvelopeAccessible(static_cast<ChatEnvelopeRow*>(widget));
        });
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    setCursor(Qt::PointingHandCursor);
    // The stream makes one of its rows a tab stop; the arrows go on from there.
    setFocusPolicy(Qt::ClickFocus);
    // The card's words are kept as text; a language switch words them again.
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        if (_bubble) {
                                            _bubble->reword();
                                            update();
                                        }
                                    }),
                    vexo::lifetimeOf(*this));
}

// Subscriptions end here, while the members their callbacks touch still exist; members are
// destroyed before the QObject base gets its turn.
ChatEnvelopeRow::~ChatEnvelopeRow() {
    vexo::lifetimeOf(*this).dispose();
    stopFollowing();
    stopFollowingRecord();
}

// Ends what belongs to the current bubble: subscriptions, the expiry timer and the frame ticks.
// The record's subscription is left alone on purpose. The list is emptied before the calls, so a
// nested call would find nothing to undo twice.
void ChatEnvelopeRow::stopFollowing() {
    for (auto& unsubscribe : std::exchange(_following, {})) {
        unsubscribe();
    }
    _expiry.reset();
    _frames.reset();
}

void ChatEnvelopeRow::stopFollowingRecord() {
    if (_record) {
        std::exchange(_record, nullptr)();
    }
}

// Takes a non-null section and may be called repeatedly on one row. The old subscriptions must end
// before the bubble is replaced, and the new ones are made only after the new bubble exists.
void ChatEnvelopeRow::showSection(std::shared_ptr<MessageSection> section) {
    const auto idOf = [](const MessageSection& shown) {
        const auto& envelope = shown.message().content.envelope;
        return envelope ? std::optional(std::pair(envelope->dialogId, envelope->messageId))
                        : std::nullopt;
    };
    // Compared before `_section` is overwritten. The dialog id and message id must both match: (d,
    // 7) shown after (d, 7) keeps the record, (d, 8) drops it.
    const bool sameEnvelope = _section && _bubble && idOf(*_section) == idOf(*section);
    stopFollowing();
    if (!sameEnvelope) {
        stopFollowingRecord();
        // Without this the new bubble would start with the previous envelope's face, as `refresh`
        // below reads whatever record is held.
        _lottery = nullptr;
    }
    _section = std::move(section);
    const Message& message = _section->message();
    const bool own = message.sender && message.sender->uid == _settings.ownUid;
    // Text size 16 gives scale 1.0, and 20 gives 1.25.
    _bubble = std::make_unique<EnvelopeBubble>(own, message.stamp, _section->status.value(),
                                               _settings.textSize / 16.0);
    // The callbacks hold a plain pointer and compare it with the current section before reading
    // through it, so a late notification for a replaced section is ignored.
    MessageSection* shown = _section.get();
    _following.push_back(vexo::subscribe(shown->status, [this, shown] {
        if (_bubble && _section.get() == shown) {
            _bubble->setStatus(shown->status.value());
            update();
        }
    }));
    // Jumped to (a reply's quote, a search hit, a pin): the card rings as a bubble does.
    _bubble->setHighlight(shown->highlight.value());
    _following.push_back(vexo::subscribe(shown->highlight, [this, shown] {
        if (_bubble && _section.get() == shown) {
            _bubble->setHighlight(shown->highlight.value());
            update();
        }
    }));
    // Its menu open: the card rings until the menu closes.
    if (MessageMenuTarget* target = _settings.menuTarget) {
        _following.push_back(followMenuRing(*target, message, [this, shown](bool menuOpen) {
            if (_bubble && _section.get() == shown) {
                _bubble->setMenuShown(menuOpen);
                update();
            }
        }));
    }
    if (_settings.envelopes.hiding) {
        _following.push_back(
            vexo::subscribe(*_settings.envelopes.hiding, [this] { refreshHidden(); }));
    }
    if (_settings.envelopes.place) {
        // The rectangle is handed over as a callback, so it is measured when asked for and follows
        // scrolling and resizing.
        _following.push_back(_settings.envelopes.place(chatEnvelopeBubbleKey(*_section),
                                                       [this] { return globalCardRect(); }));
    }
    if (_settings.selection) {
        // Selecting moves the bubble aside for the check circle.
        _following.push_back(vexo::subscribe(*_settings.selection, [this] { update(); }));
    }
    // The bubble is new, so the hidden state is applied now and not left to the next change.
    refreshHidden();
    // While this is set, `refresh` tells the bubble not to animate. It has to cover both the
    // synchronous first answer from `follow` and the explicit call below.
    _building = true;
    const auto& envelope = message.content.envelope;
    if (envelope && _settings.envelopes.follow && !_record) {
        // The first answer comes at once: the bubble starts on the stored record without a
        // face change. The row shown again for the same envelope (the stream lays it out at
        // another width) keeps following it and asks for no fresh record.
        _record = _settings.envelopes.follow(envelope->dialogId, envelope->messageId,
                                             [this](ChatEnvelopeHooks::Lottery lottery) {
                                                 _lottery = std::move(lottery);
                                                 refresh();
                                             });
    }
    // Needed even after `follow`: a kept record brings no new answer here, yet the new bubble
    // still has to be given its face.
    refresh();
    _building = false;
    updateGeometry();
    update();
}

// Recomputes the face from the held record and the clock, so it serves both a new record and the
// mere passing of time. Without a record the bubble is given no envelope.
void ChatEnvelopeRow::refresh() {
    if (!_bubble) {
        return;
    }
    const QDateTime now = vexo::clock().now();
    std::optional<Envelope> envelope =
        _lottery ? Envelope::of(*_lottery, now, _settings.ownUid) : std::nullopt;
    _bubble->setEnvelope(std::move(envelope), !_building);
    // Set again on every pass, because a new record can move or remove the deadline.
    arm();
    // The spoken name includes the outcome, which may have just changed.
    if (QAccessible::isActive()) {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
    // One ticker is enough: a refresh in the middle of a settle reuses the running one.
    if (_bubble->settling() && !_frames) {
        _frames = vexo::frameTicker().everyFrame([this](std::chrono::microseconds) {
            update();
            // Checked after the repaint is requested, so the settled state is also drawn before
            // the ticks stop.
            if (!_bubble || !_bubble->settling()) {
                _frames.reset();
            }
        });
    }
    update();
}

// Replaces any earlier timer, so at most one is pending. No record, or no delay from
// `envelopeExpiryDelay`, leaves none.
void ChatEnvelopeRow::arm() {
    _expiry.reset();
    if (!_lottery) {
        return;
    }
    const auto delay = envelopeExpiryDelay(*_lottery, vexo::clock().now(), _settings.ownUid);
    if (!delay) {
        return;
    }
    _expiry = vexo::timers().oneShot(std::chrono::milliseconds(*delay), [this] {
        // Looked at again once the time has run out: the face turns expired (or sent).
        _expiry.reset();
        // This arms the timer again, so a record with a further deadline is followed on to that
        // one.
        refresh();
    });
}

void ChatEnvelopeRow::refreshHidden() {
    if (!_bubble || !_section) {
        return;
    }
    // Without the `hidden` hook the bubble counts as shown.
    const bool hidden =
        _settings.envelopes.hidden && _settings.envelopes.hidden(chatEnvelopeBubbleKey(*_section));
    if (hidden != _bubble->hidden()) {
        _bubble->setHidden(hidden);
        update();
    }
}

bool ChatEnvelopeRow::selecting() const {
    return _settings.selection && !_settings.selection->isEmpty();
}

// Left edge of the space given to the bubble. Others' bubbles leave room for the sender column and
// move further while selecting; one's own keeps the plain margin in both cases.
double ChatEnvelopeRow::bubbleLeft() const {
    if (_bubble && _bubble->own()) {
        return kRowMargin;
    }
    return kRowMargin + MessageSenderView::column() + (selecting() ? kChatRowSelectingShift : 0);
}

std::optional<QRectF> ChatEnvelopeRow::checkRect() const {
    if (!selecting() || !_bubble) {
        return std::nullopt;
    }
    // Centred on the card, not on the row, whose height may differ.
    const double middle = cardRect().center().y();
    return QRectF(kRowMargin, middle - kChatRowCheckSide / 2, kChatRowCheckSide, kChatRowCheckSide);
}

std::optional<QRectF> ChatEnvelopeRow::globalCardRect() const {
    if (!_bubble || !isVisible()) {
        return std::nullopt;
    }
    return cardRect().translated(QPointF(mapToGlobal(QPoint(0, 0))));
}

// Works from the same left edge and width as `paintEvent`, so that hit tests match what is drawn;
// change the two together. Empty without a bubble, so no press can land on it.
QRectF ChatEnvelopeRow::cardRect() const {
    if (!_bubble) {
        return {};
    }
    const double left = bubbleLeft();
    return _bubble->cardRect(QPointF(left, 0), width() - left - kRowMargin);
}

// The bubble's size decides the height, whatever width is asked for. Rounding up keeps the last
// partial pixel: 120.2 becomes 121.
int ChatEnvelopeRow::heightForWidth(int) const {
    return _bubble ? static_cast<int>(std::ceil(_bubble->size().height())) : 0;
}

QSize ChatEnvelopeRow::sizeHint() const {
    // Before the first layout the width is 0, and 360 stands in for it.
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

void ChatEnvelopeRow::paintEvent(QPaintEvent*) {
    if (!_bubble) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double removal = _section ? _section->removalProgress.value() : 0;
    if (removal > 0) {
        // The fade takes the first 0.375 of the removal: at 0.15 the opacity is 1 - 0.4 = 0.6, and
        // from 0.375 on the card is fully transparent.
        painter.setOpacity(1 - std::clamp(removal / 0.375, 0.0, 1.0));
    }
    const double left = bubbleLeft();
    _bubble->paint(painter, QRectF(left, 0, width() - left - kRowMargin, height()));
    if (hasFocus()) {
        // The keyboard's place in the stream.
        QPainterPath ring;
        ring.addRoundedRect(cardRect().adjusted(-3, -3, 3, 3), 12, 12);
        painter.strokePath(ring, QPen(designColors().palette().brand, 2));
    }
    if (const auto check = checkRect()) {
        // Undoes the removal fade, so that the check circle is drawn at full strength.
        painter.setOpacity(1);
        // `selection` needs no null test here, since `checkRect` gives a rectangle only while
        // selecting.
        paintChatRowCheck(painter, *check,
                          _section && _settings.selection->contains(_section->message()));
    }
}

void ChatEnvelopeRow::mousePressEvent(QMouseEvent* event) {
    if (selecting()) {
        // While selecting, the row is one target: nothing of the envelope reacts.
        _pressed = rect().contains(event->position().toPoint());
        event->accept();
        return;
    }
    // Any button counts as a press, since the right one opens the menu on release, but only the
    // left one shows the pressed look.
    _pressed = cardRect().contains(event->position());
    if (_pressed && event->button() == Qt::LeftButton && _bubble) {
        _bubble->setPressed(true);
        update();
    }
    if (_pressed) {
        // Positions are relative to the card's corner, matching the card size the long press was
        // given; `mouseMoveEvent` must use the same origin.
        _longPress.press(event->button(), event->position() - cardRect().topLeft(),
                         event->globalPosition());
    }
    // Accepted even off the card, so the press does not pass on to the parent.
    event->accept();
}

void ChatEnvelopeRow::mouseMoveEvent(QMouseEvent* event) {
    _longPress.move(event->position() - cardRect().topLeft());
}

void ChatEnvelopeRow::mouseReleaseEvent(QMouseEvent* event) {
    if (selecting()) {
        // A tap anywhere on the row toggles its message; menus and opening are off.
        const bool onRow = _pressed && rect().contains(event->position().toPoint());
        _pressed = false;
        if (_bubble) {
            _bubble->setPressed(false);
        }
        if (onRow && _section && event->button() == Qt::LeftButton) {
            _settings.selection->toggle(_section->message());
        }
        return;
    }
    // A press held into the menu is not also a tap on the card.
    const bool heldIntoMenu = _longPress.deadlinePassed();
    // Comes after the deadline has been read, because it ends the press being asked about.
    _longPress.release();
    // The press and the release must both be on the card; sliding off before letting go cancels
    // the tap.
    const bool onCard = _pressed && !heldIntoMenu && cardRect().contains(event->position());
    _pressed = false;
    if (_bubble) {
        _bubble->setPressed(false);
        update();
    }
    if (!onCard || !_section) {
        return;
    }
    // The menu opens where the button was let go, and a right click does not reach `open`.
    if (event->button() == Qt::RightButton) {
        if (_settings.menu) {
            _settings.menu(*_section, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        open();
    }
}

QString ChatEnvelopeRow::readerText() const {
    if (!_bubble) {
        return {};
    }
    const EnvelopeCaptionText& caption = _bubble->caption();
    // A title "Lunch" with outcome "Expired" reads "Lunch, Expired"; without an outcome the title
    // stands alone.
    return caption.outcome ? caption.title + QStringLiteral(", ") + *caption.outcome
                           : caption.title;
}

QString ChatEnvelopeRow::readerDetail() const {
    if (!_section) {
        return {};
    }
    const Message& message = _section->message();
    const QString sender = message.sender ? message.sender->name : QString();
    // Both values go into one `arg` call, so a "%2" inside a sender's name is not taken for a
    // placeholder.
    return QStringLiteral("%1, %2").arg(
        sender, MessageStampText::timestampText(message.stamp, currentLanguage().texts()));
}

// Taps, keys and the screen reader all end here, so the selection check holds for each of them,
// not just for the mouse.
void ChatEnvelopeRow::open() {
    if (_section && _bubble && !selecting() && _settings.envelopes.open) {
        _settings.envelopes.open(*_section, _bubble->envelope(), _settings.envelopes.stillShown);
    }
}

void ChatEnvelopeRow::openMenu() {
    if (_section && !selecting() && _settings.menu) {
        // There is no pointer position to use, so the menu is anchored at the middle of the card.
        _settings.menu(*_section, mapToGlobal(cardRect().center()).toPoint());
    }
}

void ChatEnvelopeRow::keyPressEvent(QKeyEvent* event) {
    // The keys shared by stream rows go first; one handled there must not also open the envelope.
    if (answerStreamRowKey(*this, *event, [this] { openMenu(); })) {
        return;
    }
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
        event->modifiers() == Qt::NoModifier) {
        open();
        return;
    }
    // The base class ignores keys it does not use, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

void ChatEnvelopeRow::focusInEvent(QFocusEvent* event) {
    // Tells the stream which row now has the focus; a row outside a stream finds none and skips
    // this.
    if (StreamView* stream = StreamView::around(*this)) {
        stream->focusTaken(*this);
    }
    update();
    QWidget::focusInEvent(event);
}

void ChatEnvelopeRow::focusOutEvent(QFocusEvent* event) {
    // Repaints without the focus ring.
    update();
    QWidget::focusOutEvent(event);
}

} // namespace tovik
