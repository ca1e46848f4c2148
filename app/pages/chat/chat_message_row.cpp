/*
 * Draws one message of the chat stream and turns mouse, keyboard and screen reader input into the
 * callbacks of its settings. `showSection` binds the row to a section: it drops the previous
 * subscriptions, builds a new bubble and subscribes to the section's values, and each change then
 * updates the bubble and repaints. Geometry is computed on demand: `layOutFor` measures the bubble
 * for a width and caches the size, and painting, hit testing and tag placement all go through
 * `bubbleRect`. Whatever else changes the available room must reset `_laidOutWidth` first. A
 * non-empty shared selection switches the row to selection mode, where a tap toggles the message
 * instead of acting on the bubble.
 */
#include "app/pages/chat/chat_message_row.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/message_selection.h"
#include "app/models/message_view/message_stamp_text.h"
#include "app/models/message_view/quoted_content.h"
#include "app/models/stream/section_kinds.h"
#include "app/pages/chat/chat_menu_ring.h"
#include "app/pages/chat/stream_row_keys.h"
#include "app/widgets/kit_accessibility.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/message_sender_view.h"
#include "app/widgets/stream/stream_view.h"
#include "app/widgets/tags.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tovik {
namespace {

// Used both where the name's room is computed and where the tag is placed, so the two stay in
// step.
constexpr double kRowOfficialTagGap = 8;

// What of the row's bubble lies under a point of the row.
MessageBubble::Hit chatRowHitAt(const ChatMessageRow& row, QPointF position) {
    // Without a bubble the default hit is returned, so callers can read its part and link without
    // a check of their own.
    if (!row.bubble()) {
        return {};
    }
    // The bubble tests points from its own top left corner, so a row point (50, 30) with the
    // bubble at (40, 20) is tested as (10, 10).
    return row.bubble()->hitTest(position - row.bubbleRect().topLeft());
}

// A message is one text for a screen reader; its bubble's parts are painted, not children.
class ChatMessageAccessible final : public KitLeafAccessible {
public:
    explicit ChatMessageAccessible(ChatMessageRow* row)
        : KitLeafAccessible(row, QAccessible::StaticText) {}

    // The name carries the message and the description its delivery state, so a status change
    // needs only a description event; other kinds go to the base class.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            return row()->readerText();
        }
        if (kind == QAccessible::Description) {
            return row()->readerState();
        }
        return KitLeafAccessible::text(kind);
    }

    QStringList actionNames() const override { return {showMenuAction()}; }

    // Takes the same path as the keyboard, so the section, selection and hook checks in `openMenu`
    // apply here too.
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            row()->openMenu();
        }
    }

private:
    // The cast holds because the constructor accepts nothing but a ChatMessageRow.
    ChatMessageRow* row() const { return static_cast<ChatMessageRow*>(widget()); }
};

} // namespace

// The long press gets the bubble's size through a callback, because the size changes with width,
// selection and section. Positions handed to it are therefore relative to the bubble, not to the
// row.
ChatMessageRow::ChatMessageRow(const ChatRowSettings& settings, QWidget* parent)
    : QWidget(parent)
    , _settings(settings)
    , _longPress([this] { return bubbleRect().size(); },
                 [this](QPointF, QPointF global) {
                     // A long press opens the menu; the release that follows taps nothing.
                     _pressedOnBubble = false;
                     // Cleared as well so that, if selection mode is on by the time the button is
                     // released, that release does not toggle this row.
                     _pressedOnRow = false;
                     if (_section && !selecting() && _settings.menu) {
                         _settings.menu(*_section, global.toPoint());
                     }
                 }) {
    // A function-local static runs its initialiser once, so the factory is registered with the
    // first row and not again for later ones.
    static const bool accessibilityInstalled = [] {
        registerAccessible(ChatMessageRow::staticMetaObject, [](QWidget* widget) {
            return new ChatMessageAccessible(static_cast<ChatMessageRow*>(widget));
        });
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    _name.setStyle(designText().sectionHeader);
    _name.setMaxLines(1);
    setMouseTracking(true);
    // The stream makes one message a tab stop; the arrows go on from there.
    setFocusPolicy(Qt::ClickFocus);
}

// Line breaks become spaces so the message reads as one sentence, for example "Ann, 10:42: see you
// there". The three values go into a single `arg` call, which replaces them in one pass, so a "%2"
// typed in a message is left as it is. Without a sender the text starts with an empty name.
QString ChatMessageRow::readerText() const {
    if (!_section) {
        return {};
    }
    const Message& message = _section->message();
    const AppLocalizations& texts = l10n();
    QString words = QuotedContent::textOf(message.content, texts);
    words.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString sender = message.sender ? message.sender->name : QString();
    return QStringLiteral("%1, %2: %3")
        .arg(sender, MessageStampText::timestampText(message.stamp, texts), words);
}

// Only the user's own messages have a state to read; others, and an own message that is merely
// made, give an empty string.
QString ChatMessageRow::readerState() const {
    if (!_section || !_own) {
        return {};
    }
    const AppLocalizations& texts = l10n();
    switch (_section->status.value()) {
    case MessageStatus::made:
        return {};
    case MessageStatus::sent:
        return texts.messageSentState();
    case MessageStatus::delivered:
        return texts.messageDeliveredState();
    case MessageStatus::seen:
        return texts.messageSeenState();
    case MessageStatus::failed:
        return texts.messageFailedState();
    }
    return {};
}

// With no pointer position to go by, the menu opens at the centre of the bubble. It does nothing
// while selecting.
void ChatMessageRow::openMenu() {
    if (_section && !selecting() && _settings.menu) {
        _settings.menu(*_section, mapToGlobal(bubbleRect().center()).toPoint());
    }
}

// The shared stream keys come first; Enter is left for retrying a failed message, and whatever
// remains goes to QWidget.
void ChatMessageRow::keyPressEvent(QKeyEvent* event) {
    if (answerStreamRowKey(*this, *event, [this] { openMenu(); })) {
        return;
    }
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && _section &&
        _section->status.value() == MessageStatus::failed && _settings.retry) {
        _settings.retry(*_section);
        return;
    }
    QWidget::keyPressEvent(event);
}

// The stream is told which row took the focus; the repaint draws the focus ring.
void ChatMessageRow::focusInEvent(QFocusEvent* event) {
    if (StreamView* stream = StreamView::around(*this)) {
        stream->focusTaken(*this);
    }
    update();
    QWidget::focusInEvent(event);
}

void ChatMessageRow::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

// The subscriptions capture `this`, so they must end before the row goes.
ChatMessageRow::~ChatMessageRow() {
    stopFollowing();
}

// The list is emptied before the callbacks run, so each is called once even if one of them leads
// back here.
void ChatMessageRow::stopFollowing() {
    for (auto& unsubscribe : std::exchange(_following, {})) {
        unsubscribe();
    }
}

// Selecting takes 32 pixels from the row for the check circle.
double ChatMessageRow::rowWidth(double paneWidth, bool selecting) {
    return paneWidth - 2 * kRowMargin - (selecting ? 32 : 0);
}

// Large text in a narrow layout gets a wider bubble: size 23 gives 0.86 when not wide, while size
// 22, or any size when wide, gives 0.78.
double ChatMessageRow::bubbleShare(bool wide, int textSize) {
    return wide || textSize < 23 ? 0.78 : 0.86;
}

void ChatMessageRow::showSection(std::shared_ptr<MessageSection> section, bool startsRun,
                                 bool continuesRun) {
    // Must come before `_section` is replaced: the row may hold the last reference to the old
    // section, whose values these subscriptions follow.
    stopFollowing();
    // The links of the bubble shown so far go with it.
    _linkGesture.cancel();
    _section = std::move(section);
    const Message& message = _section->message();
    // A message without a sender counts as not the user's own, so it is placed on the left.
    _own = message.sender && message.sender->uid == _settings.ownUid;
    // In a group only the first message of another sender's run carries the name.
    _showsName = _settings.group && startsRun && !_own;
    _name.setText(message.sender ? message.sender->name : QString());
    const bool official = _showsName && message.sender && message.sender->isOfficial;
    showOfficialTag(_officialTag, official, l10n(), *this);

    MessageBubble::Options options;
    options.ownUid = _settings.ownUid;
    options.status = _section->status.value();
    options.runContinues = continuesRun;
    options.textSize = _settings.textSize;
    options.highlightQuery = _section->highlightQuery.value();
    MessageBubble::Actions actions;
    if (_settings.locate) {
        actions.replyTap = _settings.locate;
    }
    actions.openLink = _settings.openLink;
    actions.linkMenu = _settings.linkMenu;
    // Media is built only when the message has an asset and the application supplies the hook;
    // otherwise the bubble gets null.
    std::unique_ptr<BubbleMedia> media =
        message.content.asset && _settings.media ? _settings.media(message) : nullptr;
    if (media) {
        media->setOnChange([this] { update(); });
    }
    _bubble =
        std::make_unique<MessageBubble>(message, options, std::move(actions), std::move(media));
    _bubble->setHighlight(_section->highlight.value());
    // No real width is near -1, so the next geometry query measures the new bubble.
    _laidOutWidth = -1;

    // The callbacks keep a raw pointer and compare it with the current section before acting, so a
    // late call for an earlier section changes nothing. Holding no shared pointer also means the
    // subscriptions do not keep the section alive.
    MessageSection* shown = _section.get();
    if (MessageMenuTarget* target = _settings.menuTarget) {
        _following.push_back(followMenuRing(*target, message, [this, shown](bool menuOpen) {
            if (_bubble && _section.get() == shown) {
                _bubble->setMenuShown(menuOpen);
                update();
            }
        }));
    }
    const auto& quoted = message.reply ? message.reply->content.envelope : std::nullopt;
    if (quoted && _settings.envelopes.follow) {
        // A quoted envelope shows its title once its record is known, and follows the record.
        _following.push_back(_settings.envelopes.follow(
            quoted->dialogId, quoted->messageId, [this, shown](ChatEnvelopeHooks::Lottery lottery) {
                if (_bubble && _section.get() == shown) {
                    _bubble->setReplyEnvelopeTitle(quotedEnvelopeTitle(lottery));
                    update();
                }
            }));
    }
    // A screen reader is notified as well, since the state is its description of this row; the
    // event is skipped when none is active.
    _following.push_back(vexo::subscribe(shown->status, [this, shown] {
        if (_bubble && _section.get() == shown) {
            _bubble->setStatus(shown->status.value());
            update();
            if (QAccessible::isActive()) {
                QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&changed);
            }
        }
    }));
    _following.push_back(vexo::subscribe(shown->highlight, [this, shown] {
        if (_bubble && _section.get() == shown) {
            _bubble->setHighlight(shown->highlight.value());
            update();
        }
    }));
    _following.push_back(vexo::subscribe(shown->highlightQuery, [this, shown] {
        if (_bubble && _section.get() == shown) {
            _bubble->setHighlightQuery(shown->highlightQuery.value());
            update();
        }
    }));
    if (_settings.selection) {
        // Selecting narrows the row and shows the check circles.
        _following.push_back(vexo::subscribe(*_settings.selection, [this] {
            // The cache is keyed by width alone, yet selecting changes the usable room at the same
            // width. With a share of 0.78, the 32 pixels lost lower the bubble's limit by about
            // 25, which can rewrap the text and change the height.
            _laidOutWidth = -1;
            updateGeometry();
            placeOfficialTag();
            update();
        }));
    }
    placeOfficialTag();
    updateGeometry();
    update();
}

// Zero when no name is shown, so the bubble then starts at the top of the row.
double ChatMessageRow::nameHeight() const {
    return _showsName ? _name.lineHeight() + kNameGap : 0;
}

// Const because geometry queries call it; it only refreshes the cached size. Widths within 0.01 of
// the last one reuse that size.
void ChatMessageRow::layOutFor(double width) const {
    if (!_bubble || std::abs(width - _laidOutWidth) < 0.01) {
        return;
    }
    const double row = rowWidth(width, selecting());
    const double boxLimit = row - MessageSenderView::column();
    // The bubble keeps to its share of the row and never reaches into the avatar column.
    const double share = bubbleShare(_settings.wide, _settings.textSize) * row;
    // In a row of 300 the 0.78 share allows 234; the avatar limit wins only if the column takes
    // more than 66. The floor of 1 keeps a very narrow row from passing zero or a negative limit.
    _bubbleSize = _bubble->measure(std::max(1.0, std::min(boxLimit, share)));
    _laidOutWidth = width;
}

// Lays out for the current width first, so the result is valid even after `heightForWidth`
// measured for another one. Own bubbles keep to the right edge; others start after the avatar
// column and shift right while selecting.
QRectF ChatMessageRow::bubbleRect() const {
    layOutFor(width());
    const double top = nameHeight();
    const double x = _own ? width() - kRowMargin - _bubbleSize.width()
                          : kRowMargin + MessageSenderView::column() +
                                (selecting() ? kChatRowSelectingShift : 0);
    return {QPointF(x, top), _bubbleSize};
}

// `bubbleRect` runs before the bubble's layout is read, because that call is what measures it.
// None when there is no media or no asset in the layout.
std::optional<QRectF> ChatMessageRow::mediaRect() const {
    const QRectF bubble = bubbleRect();
    if (!_bubble || !_bubble->media() || !_bubble->layout().asset) {
        return std::nullopt;
    }
    return _bubble->layout().asset->translated(bubble.topLeft());
}

// The mode has no flag of its own: it begins with the first selected message and ends when the
// selection is empty.
bool ChatMessageRow::selecting() const {
    return _settings.selection && !_settings.selection->isEmpty();
}

QRectF ChatMessageRow::checkRect() const {
    const QRectF bubble = bubbleRect();
    return {kRowMargin, bubble.center().y() - kChatRowCheckSide / 2, kChatRowCheckSide,
            kChatRowCheckSide};
}

// Dereferences the selection, so call it only while `selecting()` holds, as painting does.
void ChatMessageRow::paintCheck(QPainter& painter) const {
    paintChatRowCheck(painter, checkRect(),
                      _section && _settings.selection->contains(_section->message()));
}

// The name takes its natural width, or what is left up to the right margin after the tag and its
// gap, whichever is smaller, and never less than zero.
double ChatMessageRow::nameWidth() const {
    const QRectF bubble = bubbleRect();
    const double tag = _officialTag && _officialTag->isVisibleTo(this)
                           ? kRowOfficialTagGap + _officialTag->sizeHint().width()
                           : 0.0;
    const double room = width() - kRowMargin - bubble.left() - tag;
    return std::max(0.0, std::min(_name.maxIntrinsicWidth(), room));
}

// Depends on the bubble's left edge and the name's width, so it runs again after a new section, a
// resize or a selection change.
void ChatMessageRow::placeOfficialTag() {
    if (!_officialTag || !_officialTag->isVisibleTo(this)) {
        return;
    }
    const QSize size = _officialTag->sizeHint();
    const double left = bubbleRect().left() + nameWidth() + kRowOfficialTagGap;
    const double top = (_name.lineHeight() - size.height()) / 2;
    _officialTag->setGeometry(static_cast<int>(std::round(left)), static_cast<int>(std::round(top)),
                              size.width(), size.height());
}

// Rounded up so a fractional bubble height is not cut off at the bottom.
int ChatMessageRow::heightForWidth(int width) const {
    layOutFor(width);
    return static_cast<int>(std::ceil(nameHeight() + _bubbleSize.height()));
}

// Before the row has a width, 360 is assumed to give a usable first height.
QSize ChatMessageRow::sizeHint() const {
    const int w = width() > 0 ? width() : 360;
    return {w, heightForWidth(w)};
}

void ChatMessageRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _laidOutWidth = -1;
    placeOfficialTag();
}

void ChatMessageRow::paintEvent(QPaintEvent*) {
    if (!_bubble) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double removal = _section ? _section->removalProgress.value() : 0;
    if (removal > 0) {
        // Shrinks and fades within the first part of the collapse.
        const double t = std::clamp(removal / 0.375, 0.0, 1.0);
        // Smoothstep easing: at a removal of 0.1875, t is 0.5 and eased is 0.5, giving half
        // opacity and a scale of 0.55. From 0.375 on the row is fully transparent.
        const double eased = t * t * (3 - 2 * t);
        painter.setOpacity(1 - eased);
        const QPointF centre = rect().center();
        painter.translate(centre);
        painter.scale(1 - 0.9 * eased, 1 - 0.9 * eased);
        painter.translate(-centre);
    }
    // While its copy flies in from the composer the bubble stays hidden.
    _bubble->setFlyIn(_section && _section->flyIn ? std::optional(_section->flyIn->value())
                                                  : std::nullopt);
    const QRectF bubble = bubbleRect();
    if (_showsName) {
        // An official sender's name leaves room for the tag after it.
        const QRectF nameBox(bubble.left(), 0,
                             _officialTag && _officialTag->isVisibleTo(this) ? nameWidth()
                                                                             : bubble.width() + 200,
                             _name.lineHeight());
        const QColor nameColor =
            _section->message().sender->color.value_or(designColors().palette().textPrimary);
        // The box may run 200 past the bubble so a short message does not cut a long name; the
        // intersection stops it at the row's right margin.
        _name.paint(painter, nameBox.intersected(QRectF(0, 0, width() - kRowMargin, height())),
                    nameColor);
    }
    _bubble->paint(painter, bubble);
    if (hasFocus()) {
        // The keyboard's place in the stream.
        QPainterPath ring;
        ring.addRoundedRect(bubble.adjusted(-3, -3, 3, 3), 12, 12);
        painter.strokePath(ring, QPen(designColors().palette().brand, 2));
    }
    if (selecting()) {
        // The removal fade and scale apply to the name, bubble and ring only; the check is painted
        // at full size and opacity.
        painter.setOpacity(1);
        painter.resetTransform();
        paintCheck(painter);
    }
}

// Only notes where the press began and starts one of the two gestures; actions wait for the
// release. While selecting neither gesture starts, so links and the menu are out of reach.
void ChatMessageRow::mousePressEvent(QMouseEvent* event) {
    const QRectF bubble = bubbleRect();
    _pressedOnBubble = bubble.contains(event->position());
    _pressedOnRow = true;
    _linkGesture.cancel();
    if (_pressedOnBubble && !selecting()) {
        const MessageBubble::Hit hit = chatRowHitAt(*this, event->position());
        if (hit.part == MessageBubble::Hit::Part::link && hit.link) {
            // A link takes its own press: a tap opens it, a long press or a secondary click
            // shows its menu rather than the message's.
            _linkGesture.press(hit.link, event->button(), event->globalPosition());
        } else {
            _longPress.press(event->button(), event->position() - bubble.topLeft(),
                             event->globalPosition());
        }
    }
    event->accept();
}

void ChatMessageRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press that began on a link belongs to the link alone, so the flags are cleared and no
    // message action follows. The link under the release point is passed on, so the gesture can
    // compare it with the pressed one.
    if (_linkGesture.tracking()) {
        _pressedOnBubble = false;
        _pressedOnRow = false;
        _linkGesture.release(chatRowHitAt(*this, event->position()).link, event->globalPosition());
        return;
    }
    // A press held into the menu is not also a tap on what it was held over.
    const bool heldIntoMenu = _longPress.deadlinePassed();
    // The deadline is read above, before this call ends the press.
    _longPress.release();
    // A tap counts only when press and release are both inside; dragging off the bubble cancels
    // it.
    const bool onBubble = _pressedOnBubble && bubbleRect().contains(event->position());
    const bool onRow = _pressedOnRow && rect().contains(event->position().toPoint());
    _pressedOnBubble = false;
    _pressedOnRow = false;
    if (!_section) {
        return;
    }
    if (selecting()) {
        // While selecting, a tap anywhere on the row toggles its message.
        if (onRow && event->button() == Qt::LeftButton) {
            _settings.selection->toggle(_section->message());
        }
        return;
    }
    if (!onBubble || heldIntoMenu) {
        return;
    }
    // The menu opens on release, and selection mode has already returned above.
    if (event->button() == Qt::RightButton) {
        if (_settings.menu) {
            _settings.menu(*_section, event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF inBubble = event->position() - bubbleRect().topLeft();
    // The order sets the priority of a left tap: a tappable quote first, then retry of a failed
    // message, then the media. A tap on a failed picture therefore resends it rather than opening
    // it.
    if (_bubble->hitTest(inBubble).part == MessageBubble::Hit::Part::reply &&
        _bubble->replyTappable()) {
        _bubble->tapReply();
        return;
    }
    if (_section->status.value() == MessageStatus::failed && _settings.retry) {
        _settings.retry(*_section);
        return;
    }
    _bubble->tapMedia(inBubble);
}

void ChatMessageRow::mouseMoveEvent(QMouseEvent* event) {
    _longPress.move(event->position() - bubbleRect().topLeft());
    _linkGesture.move(event->globalPosition());
    // The cursor is left alone while a button is held, so it does not flicker during a press or
    // drag.
    if (event->buttons() == Qt::NoButton && _bubble) {
        const QPointF inBubble = event->position() - bubbleRect().topLeft();
        const bool hand =
            _bubble->mediaClickableAt(inBubble) ||
            (!selecting() && bubbleRect().contains(event->position()) &&
             chatRowHitAt(*this, event->position()).part == MessageBubble::Hit::Part::link);
        setCursor(hand ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    QWidget::mouseMoveEvent(event);
}

// Changes the painter's pen and brush without restoring them, so callers should set their own
// afterwards.
void paintChatRowCheck(QPainter& painter, const QRectF& box, bool checked) {
    const Palette& colors = designColors().palette();
    if (checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.brand);
        painter.drawEllipse(box);
        icons().paint(painter, DesignIcons::selected, box.adjusted(4, 4, -4, -4), colors.onBrand);
        return;
    }
    painter.setPen(QPen(colors.textMuted, 1.5));
    painter.setBrush(Qt::NoBrush);
    // Half of the 1.5 pen falls outside the path, so the inset of 0.75 keeps the ring within the
    // same box as the filled circle.
    painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
}

} // namespace tovik
