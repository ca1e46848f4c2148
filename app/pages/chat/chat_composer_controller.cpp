/*
 * Ties a chat screen's composer to what surrounds it: the suggestion panel above, the emoji panel
 * below, replies, edits and sending. Changes in the suggestions or the keyboard arrive through
 * subscriptions, which build or drop the panel concerned and ask the view for a new layout;
 * place() then takes the composer's area and positions both panels. The keyboard object holds the
 * emoji state, so toggling only changes it and followKeyboard() reacts. attach() has to run before
 * the event filter can see keys, drags or focus. The hooks are optional and tested before use.
 */
#include "app/pages/chat/chat_composer_controller.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_motion.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/emoji/emoji_catalog.h"
#include "app/models/emoji/emoji_recents.h"
#include "app/models/keyboard.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"
#include "app/widgets/composer/suggestion_panel.h"
#include "app/widgets/emoji/emoji_keyboard.h"
#include "app/widgets/motion_size.h"
#include "app/widgets/search_field.h"
#include "vexo/src/core/detach.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {
namespace {

// Where a screen without the account's services takes its suggestions from: nowhere.
class NoChatSuggestions final : public ComposerSuggestionSource {
public:
    std::vector<std::shared_ptr<Member>> knownMembers() const override { return {}; }
    std::vector<proto::BotCommand> commands() const override { return {}; }
};

// The suggestions as they show, to tell a changed list from an unchanged one.
QStringList chatSuggestionIdentities(const std::vector<proto::BotCommand>& commands,
                                     const std::vector<std::shared_ptr<Member>>& members) {
    // Each entry joins all the fields a row is told apart by, so a changed description or nickname
    // counts as a changed list. The command "help" described as "Show help" becomes "/help", a
    // newline and "Show help"; the '/' and '@' prefixes keep commands and members from matching
    // each other.
    QStringList identities;
    for (const proto::BotCommand& command : commands) {
        identities << u'/' + command.cmd() + u'\n' + command.desc();
    }
    for (const auto& member : members) {
        identities << u'@' + QString::number(member->uid) + u'\n' + member->name + u'\n' +
                          member->nickname.value_or(QString());
    }
    return identities;
}

bool isChatSuggestionKey(const QKeyEvent& event) {
    // Qt marks keys of the numeric pad with KeypadModifier, so it is ignored and the pad's Enter
    // still counts. Any other modifier leaves the key to the field: Shift+Return does not choose a
    // row.
    if (event.modifiers() & ~Qt::KeypadModifier) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

// The suggestions' place above the composer: their sheet, cut to the height it shows while that
// height moves; the panel lies inside at its full height, from the top.
class SuggestionBox final : public QWidget {
public:
    explicit SuggestionBox(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ChatSuggestionBox"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ComposerSuggestionPanel::paintSheet(painter, rect());
    }
};

} // namespace

ChatComposerController::ChatComposerController(ChatViewModel& model, ComposerTextController& text,
                                               QWidget& view, Hooks hooks)
    : _model(model)
    , _text(text)
    , _view(view)
    , _hooks(std::move(hooks))
    , _panelDrag(vexo::DragGesture::Axis::vertical,
                 {.start =
                      [this] {
                          // The gesture outlives single emoji panels, which come and go with the
                          // keyboard, so each callback tests the pointer when it runs.
                          if (_emoji) {
                              _emoji->panDragStart();
                          }
                      },
                  // Each movement as if the content under the pointer sat at its edge.
                  .update =
                      [this](QPointF delta) {
                          if (_emoji) {
                              _emoji->absorbPanOffset(true, delta.y());
                          }
                      },
                  .end =
                      [this](QPointF velocity) {
                          if (_emoji) {
                              // The sign flips here, unlike the movement in the update step: a
                              // pointer let go while moving down at 300 is passed on as -300.
                              _emoji->panDragEnd(-velocity.y());
                          }
                      },
                  .cancel =
                      [this] {
                          if (_emoji) {
                              // A cancelled drag still ends the pan it started, only without any
                              // speed.
                              _emoji->panDragEnd(0);
                          }
                      }}) {
    if (_hooks.composing) {
        _composing = _hooks.composing(_model.dialog().dialogId());
    }
    ComposerSuggestionSource* source =
        _composing && _composing->suggestions ? _composing->suggestions.get() : nullptr;
    if (!source) {
        _noSuggestions = std::make_unique<NoChatSuggestions>();
        source = _noSuggestions.get();
    }
    _suggestions = std::make_unique<ComposerSuggestions>(_text, *source);
    if (_composing) {
        ChatSendHost host = _composing->send;
        // Set on a copy of the host, in place of any showLocal it came with. The screen hears of
        // the local message first, then the stream is anchored to its bottom.
        host.showLocal = [this](const Message& local) {
            if (_hooks.sending) {
                _hooks.sending(local);
            }
            _model.controller().setAnchor(StreamAnchor::bottom);
        };
        _send = std::make_unique<ChatSendController>(_text, *_suggestions, std::move(host));
        // Both parts are needed: the notifier tells that an edit failed, takeEditFailure tells
        // which message it was.
        if (_composing->editFailures && _composing->takeEditFailure) {
            _listening.addDispose(
                vexo::subscribe(*_composing->editFailures, [this] { reportEditFailure(); }));
        }
    }
    _listening.addDispose(vexo::subscribe(*_suggestions, [this] { refreshSuggestions(); }));
    // Each step of the height animation places the box again by itself, without a layout of the
    // whole view.
    _listening.addDispose(vexo::subscribe(_panelHeight, [this] { placeSuggestions(); }));
    // Drags of the stream go to the emoji panel first while it is up; at the stream's newest
    // end they expand it or pull it down.
    _model.controller().setDragHooks({
        .onDragStart =
            [this] {
                if (_emoji) {
                    _emoji->panDragStart();
                }
            },
        .onUserOffset =
            [this](double delta, XScrollPosition& position) {
                // The first argument tells whether the stream stands at its newest end: with a
                // maximum extent of 500, position 500 gives true and 499 gives false. Without an
                // emoji panel the answer is false and the panel takes nothing of the drag.
                return _emoji && _emoji->absorbPanOffset(
                                     position.pixels() >= position.maxScrollExtent(), delta);
            },
        .onDragEnd = [this](double velocity) { return _emoji && _emoji->panDragEnd(velocity); },
    });
    if (_hooks.keyboard) {
        _listening.addDispose(vexo::subscribe(*_hooks.keyboard, [this] { followKeyboard(); }));
    }
}

ChatComposerController::~ChatComposerController() {
    // Subscriptions go first, so that hiding the emoji keyboard at the end cannot call
    // followKeyboard() on a controller being destroyed. The drag hooks capture this object and
    // must be cleared too, as the stream controller belongs to the model. The widgets are held by
    // QPointer, so those the view has already deleted read as null here.
    _listening.dispose();
    _model.controller().setDragHooks({});
    delete _panel.data();
    delete _panelBox.data();
    delete _emoji.data();
    // The panel goes with the screen that showed it.
    if (_hooks.keyboard && _hooks.keyboard->emojiShown()) {
        _hooks.keyboard->hideEmojiKeyboard();
    }
}

ComposerSuggestionPanel* ChatComposerController::suggestionPanel() const {
    return _panel;
}

ChatEmojiKeyboard* ChatComposerController::emojiPanel() const {
    return _emoji;
}

void ChatComposerController::configure(Composer::Settings& settings) {
    if (_hooks.keyboard) {
        settings.keyboard = _hooks.keyboard;
        settings.onToggleEmoji = [this] { toggleEmojiKeyboard(); };
        settings.emojiOpen = _hooks.keyboard->emojiShown();
    }
}

void ChatComposerController::attach(Composer& composer) {
    _composer = &composer;
    // This covers the field as well. The second installation on it below still matters: Qt moves a
    // filter that is installed again to the front.
    watchComposer(composer);
    // Installed after the composer's own filter, so the suggestions see the keys first.
    _watchedField = &composer.field();
    _watchedField->installEventFilter(this);
    // The composer asks its holder for a new height while it grows or shrinks.
    _watchedHolder = composer.parentWidget();
    if (_watchedHolder) {
        _watchedHolder->installEventFilter(this);
    }
    // Gone with the composer, before its members are.
    connect(&composer, &QObject::destroyed, this, [this] {
        _watchedField = nullptr;
        _watchedHolder = nullptr;
    });
    // Focus and emoji state may predate the filter, so both are read once here instead of waiting
    // for the next change.
    _suggestions->setFocused(composer.field().hasFocus());
    followKeyboard();
}

// Reaches every descendant present now; widgets added later come in through ChildAdded in
// eventFilter().
void ChatComposerController::watchComposer(QWidget& widget) {
    widget.installEventFilter(this);
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

// Follows a pointer pressed on the composer while the emoji panel is up and turns its drag into a
// pan of that panel. True means the control must not see the event. The press is passed on in any
// case, since a click and a drag begin alike.
bool ChatComposerController::panelDragPointer(QWidget& target, QMouseEvent& event) {
    const QPointF at = event.globalPosition();
    if (event.type() == QEvent::MouseButtonPress) {
        if (event.button() == Qt::LeftButton && !_panelDrag.tracking() && _emoji &&
            _hooks.keyboard && _hooks.keyboard->emojiShown()) {
            _panelDragTarget = &target;
            _panelDrag.press(at);
        }
        return false;
    }
    if (_panelDragTarget != &target) {
        return false; // an ancestor seeing the same event, or another pointer
    }
    if (event.type() == QEvent::MouseMove) {
        _panelDrag.move(at);
        return _panelDrag.dragging(); // the control no longer sees a dragging pointer
    }
    // Read before the release below, which ends the gesture.
    const bool dragged = _panelDrag.dragging();
    _panelDragTarget = nullptr;
    _panelDrag.release(at);
    if (!dragged) {
        return false; // a plain click: the control gets its release
    }
    // The control lets go of its press without acting on it: it is released far outside.
    const QPointF away(-1e6, -1e6);
    // The real release is withheld and this one, a million pixels up and left of the control,
    // takes its place. A button released outside its bounds drops its pressed look without
    // counting a click.
    QMouseEvent outside(QEvent::MouseButtonRelease, away, target.mapToGlobal(away), event.button(),
                        event.buttons(), event.modifiers());
    // While set, eventFilter() skips its composer part, so the made-up release reaches the control
    // and is not taken for a pointer of the gesture.
    _releasingPanelDrag = true;
    QCoreApplication::sendEvent(&target, &outside);
    _releasingPanelDrag = false;
    return true;
}

bool ChatComposerController::eventFilter(QObject* watched, QEvent* event) {
    if (_composer && !_releasingPanelDrag) {
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool onComposer = widget && (widget == _composer || _composer->isAncestorOf(widget));
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (onComposer) {
                // A watched widget reports its own new children here too, so deeper levels are
                // covered as they are built.
                if (auto* child =
                        qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child())) {
                    watchComposer(*child);
                }
            }
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            if (onComposer && panelDragPointer(*widget, *static_cast<QMouseEvent*>(event))) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Answering false lets the holder handle its own layout request as well.
    if (watched == _watchedHolder && event->type() == QEvent::LayoutRequest) {
        if (_hooks.relayout) {
            _hooks.relayout();
        }
        return false;
    }
    // Past this point only events of the input field matter.
    if (watched != _watchedField) {
        return false;
    }
    switch (event->type()) {
    case QEvent::FocusIn:
        _suggestions->setFocused(true);
        break;
    case QEvent::FocusOut:
        _suggestions->setFocused(false);
        break;
    case QEvent::ShortcutOverride:
        // Accepting the override makes Qt deliver the key as an ordinary KeyPress instead of
        // firing a shortcut bound to it, for example on Escape. The press then reaches
        // handleSuggestionKey().
        if (claimsSuggestionKey(*static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        break;
    case QEvent::KeyPress:
        return handleSuggestionKey(*static_cast<QKeyEvent*>(event));
    default:
        break;
    }
    return false;
}

bool ChatComposerController::claimsSuggestionKey(const QKeyEvent& event) const {
    // While an input method is composing, arrows and Enter belong to it. A panel without rows
    // claims nothing. The composer is read without a test, so this needs an attached one.
    return _panel && _panel->rowCount() > 0 && !_composer->field().isComposing() &&
           isChatSuggestionKey(event);
}

bool ChatComposerController::handleSuggestionKey(const QKeyEvent& event) {
    if (!claimsSuggestionKey(event)) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Up:
        _panel->moveHighlight(-1);
        return true;
    case Qt::Key_Down:
        _panel->moveHighlight(1);
        return true;
    case Qt::Key_Escape:
        _suggestions->dismiss();
        return true;
    default:
        // Return, Enter and Tab end up here. When the panel chooses nothing, the false answer lets
        // the field have the key.
        return _panel->chooseHighlighted();
    }
}

void ChatComposerController::refreshSuggestions() {
    std::vector<proto::BotCommand> commands = _suggestions->filteredCommands();
    std::vector<std::shared_ptr<Member>> members = _suggestions->mentionMembers();
    QStringList identities = chatSuggestionIdentities(commands, members);
    // An unchanged list keeps its panel rather than being rebuilt on every notification. The
    // second condition still builds one when there are rows but no panel exists.
    if (identities == _shownSuggestions && (_panel || identities.isEmpty())) {
        return;
    }
    _shownSuggestions = std::move(identities);
    if (_panel) {
        // A row's own tap may have led here: the panel goes after it.
        _panel->hide();
        _panel->deleteLater();
        // deleteLater() leaves the QPointer set until the event loop runs, so it is cleared by
        // hand; otherwise the old panel would still pass for the current one.
        _panel = nullptr;
    }
    if (!commands.empty() || !members.empty()) {
        // The box is reused from one panel to the next and stays when the list empties, so that it
        // can shrink to nothing as the height animates.
        if (!_panelBox) {
            _panelBox = new SuggestionBox(&_view);
        }
        _panel = new ComposerSuggestionPanel(
            std::move(commands), std::move(members),
            [this](const proto::BotCommand& command) { _suggestions->chooseCommand(command); },
            [this](const Member& member) { _suggestions->chooseMember(member); }, _hooks.keyboard,
            _panelBox);
        _panel->show();
    }
    if (_hooks.relayout) {
        _hooks.relayout();
    }
}

void ChatComposerController::followKeyboard() {
    Keyboard* keyboard = _hooks.keyboard;
    if (!keyboard) {
        return;
    }
    const bool shown = keyboard->emojiShown();
    // Only a change between shown and hidden builds or drops the panel; other notifications of the
    // keyboard keep it and go on to the layout below.
    if (shown && !_emoji) {
        _emoji = new ChatEmojiKeyboard(*keyboard, keyboard->recents(), &_view);
        _emoji->setObjectName(QStringLiteral("ChatEmojiKeyboard"));
        connect(_emoji, &ChatEmojiKeyboard::glyphChosen, this,
                [this](const QString& glyph) { insertEmoji(glyph); });
        _emoji->show();
    } else if (!shown && _emoji) {
        _emoji->hide();
        _emoji->deleteLater();
        _emoji = nullptr;
    }
    if (_composer) {
        _composer->setEmojiOpen(shown);
    }
    if (_hooks.relayout) {
        _hooks.relayout();
    }
}

void ChatComposerController::toggleEmojiKeyboard() {
    Keyboard* keyboard = _hooks.keyboard;
    if (!keyboard) {
        return;
    }
    if (keyboard->emojiShown()) {
        focusComposer();
        keyboard->hideEmojiKeyboard();
        return;
    }
    keyboard->showEmojiKeyboard();
    // The panel stands in for the keyboard: the field gives the keyboard focus up.
    if (_composer && _composer->field().hasFocus()) {
        _composer->field().clearFocus();
    }
}

void ChatComposerController::dismissKeyboard() {
    _suggestions->dismiss();
    // Text made only of spaces or line breaks is dropped, with the caret back at 0. Text that is
    // already empty is not set again.
    if (!_text.text().isEmpty() && _text.text().trimmed().isEmpty()) {
        _text.setValue({QString(), ComposerSelection::collapsed(0), std::nullopt});
    }
    if (_hooks.keyboard && _hooks.keyboard->emojiShown()) {
        _hooks.keyboard->hideEmojiKeyboard();
        // One step per call: with the emoji panel up only that closes, and the field's focus is
        // left as it is.
        return;
    }
    if (_composer && _composer->field().hasFocus()) {
        _composer->field().clearFocus();
    }
}

void ChatComposerController::insertEmoji(const QString& glyph) {
    _text.insertText(glyph);
}

int ChatComposerController::bottomInset() const {
    // All three are tested because the panel and the keyboard's state change one after the other;
    // a layout in between gets 0.
    if (!_emoji || !_hooks.keyboard || !_hooks.keyboard->emojiShown()) {
        return 0;
    }
    return static_cast<int>(std::round(_hooks.keyboard->insetHeight()));
}

int ChatComposerController::panelHeight() const {
    if (!_emoji || !_hooks.keyboard || !_hooks.keyboard->emojiShown()) {
        return 0;
    }
    // Rounded just as in place(), so that this answer matches the height the panel is given.
    return static_cast<int>(std::round(_hooks.keyboard->height()));
}

void ChatComposerController::placeSuggestions() {
    const int target = _panel ? _panel->sizeHint().height() : 0;
    // This method also runs on each step of the animation, so only a new target may start one;
    // otherwise every step would restart it.
    if (target != _panelTarget) {
        _panelTarget = target;
        const MotionToken& token = motion().sheet;
        _panelHeight.animateTo(target, motionSizeDuration(token),
                               [&token](double t) { return token.curve(t); });
    }
    if (!_panelBox) {
        return;
    }
    const int width = _view.width();
    // The suggestions can use no more than the space above the composer.
    const int room = std::max(0, _composerArea.top());
    // Rounds up, but forgives tiny excess from the animation: 120.4 shows as 121, while
    // 120.0000001 stays 120. With only 100 pixels of room the result is 100.
    const int shown = std::min(room, static_cast<int>(std::ceil(_panelHeight.value() - 1e-6)));
    // The bottom edge stays on the composer's top and the box grows upwards: a composer at 600
    // with 121 shown puts the box at 479.
    _panelBox->setGeometry(0, _composerArea.top() - shown, width, shown);
    _panelBox->setVisible(_panel || shown > 0); // the panel is shown, if not yet seen
    _panelBox->raise();
    if (_panel) {
        // The panel gets its final height at once, limited by the room, so its rows do not move
        // while the box around it grows.
        _panel->setGeometry(0, 0, width, std::min(target, room));
    }
}

void ChatComposerController::place(const QRect& composerArea) {
    const int width = _view.width();
    // Kept because the animation places the suggestions again between layouts. It must be set
    // before the call below, which reads it.
    _composerArea = composerArea;
    placeSuggestions();
    if (_emoji && _hooks.keyboard) {
        const int height = static_cast<int>(std::round(_hooks.keyboard->height()));
        // Flush with the view's bottom: a view 800 high and a keyboard of 300 put the panel at
        // 500.
        _emoji->setGeometry(0, _view.height() - height, width, height);
        _emoji->raise();
    }
    if (_hooks.keyboard) {
        _hooks.keyboard->setComposerHeight(composerArea.height());
    }
}

void ChatComposerController::submit() {
    if (_model.closed() || _model.removedFromGroup().value()) {
        return;
    }
    const QString text = _text.text();
    if (!_send) {
        // Without a send controller the model takes the text itself, and the field is emptied only
        // when it accepted it.
        if (_model.submitText(text)) {
            _text.clear();
        }
        return;
    }
    // Worked out before submitting, as that can end the edit and clear the field; the text was
    // copied above for the same reason. Edits and blank text add nothing to the recent emojis.
    const bool sendsNew = !_send->editing() && !text.trimmed().isEmpty();
    _send->submit();
    if (sendsNew) {
        vexo::detach(recordRecentEmojis(text));
    }
}

QCoro::Task<void> ChatComposerController::recordRecentEmojis(QString text) {
    // The task is detached and the screen may close during either wait, so the weak reference is
    // tested after each one before any member is touched.
    const auto self = vexo::weak(this);
    const std::shared_ptr<const EmojiCatalog> catalog = co_await EmojiCatalog::load();
    if (!self || !catalog || !_hooks.keyboard) {
        co_return;
    }
    EmojiRecents& recents = _hooks.keyboard->recents();
    // The stored recents are loaded first, so that the new glyphs are added to them.
    co_await recents.load().result();
    if (!self) {
        co_return;
    }
    recents.recordAll(catalog->glyphsIn(text));
}

void ChatComposerController::startReply(const MessageSection& section) {
    startReply(section.message());
}

void ChatComposerController::startEdit(const MessageSection& section) {
    startEdit(section.message());
}

void ChatComposerController::startReply(const Message& message) {
    _text.reply.setValue(MessageReply{message.id, message.sender, message.content});
    focusComposer();
}

void ChatComposerController::startEdit(const Message& message) {
    // Editing needs the send controller, unlike a reply, which is only a value on the text
    // controller.
    if (!_send) {
        return;
    }
    _send->startEdit(message, l10n());
    focusComposer();
}

void ChatComposerController::focusComposer() {
    // A disabled composer or a closed chat is left without focus, so callers need not check for
    // themselves.
    if (_composer && _composer->isEnabled() && !_model.closed()) {
        _composer->field().setFocus(Qt::OtherFocusReason);
    }
}

void ChatComposerController::reportEditFailure() {
    // Tested before the failure is taken, so a closed chat leaves it where it is.
    if (_model.closed()) {
        return;
    }
    const std::optional<std::int64_t> failed = _composing->takeEditFailure();
    if (!failed) {
        return;
    }
    if (_composing->holds && _composing->holds(*failed)) {
        qDebug("[chat] edit failed for %lld", static_cast<long long>(*failed));
        if (_hooks.toast) {
            _hooks.toast(l10n().couldntEditMessage());
        }
    }
}

} // namespace tovik
