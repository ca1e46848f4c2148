#include "app/pages/chat/chat_composer_controller.h"

#include "app/l10n/current_l10n.h"
#include "app/models/chat/chat_view_model.h"
#include "app/models/emoji/emoji_catalog.h"
#include "app/models/emoji/emoji_recents.h"
#include "app/models/keyboard.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/widgets/composer/suggestion_panel.h"
#include "app/widgets/emoji/emoji_keyboard.h"
#include "app/widgets/search_field.h"
#include "vexo/src/core/detach.h"

#include <QKeyEvent>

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

} // namespace

ChatComposerController::ChatComposerController(ChatViewModel& model, ComposerTextController& text,
                                               QWidget& view, Hooks hooks)
    : _model(model), _text(text), _view(view), _hooks(std::move(hooks)) {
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
        host.showLocal = [this](const Message& local) {
            if (_hooks.sending) {
                _hooks.sending(local);
            }
            _model.controller().setAnchor(StreamAnchor::bottom);
        };
        _send = std::make_unique<ChatSendController>(_text, *_suggestions, std::move(host));
        if (_composing->editFailures && _composing->takeEditFailure) {
            _listening.addDispose(
                vexo::subscribe(*_composing->editFailures, [this] { reportEditFailure(); }));
        }
    }
    _listening.addDispose(vexo::subscribe(*_suggestions, [this] { refreshSuggestions(); }));
    if (_hooks.keyboard) {
        _listening.addDispose(vexo::subscribe(*_hooks.keyboard, [this] { followKeyboard(); }));
    }
}

ChatComposerController::~ChatComposerController() {
    _listening.dispose();
    delete _panel.data();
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
    _suggestions->setFocused(composer.field().hasFocus());
    followKeyboard();
}

bool ChatComposerController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedHolder && event->type() == QEvent::LayoutRequest) {
        if (_hooks.relayout) {
            _hooks.relayout();
        }
        return false;
    }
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
        return _panel->chooseHighlighted();
    }
}

void ChatComposerController::refreshSuggestions() {
    std::vector<proto::BotCommand> commands = _suggestions->filteredCommands();
    std::vector<std::shared_ptr<Member>> members = _suggestions->mentionMembers();
    QStringList identities = chatSuggestionIdentities(commands, members);
    if (identities == _shownSuggestions && (_panel || identities.isEmpty())) {
        return;
    }
    _shownSuggestions = std::move(identities);
    if (_panel) {
        // A row's own tap may have led here: the panel goes after it.
        _panel->hide();
        _panel->deleteLater();
        _panel = nullptr;
    }
    if (!commands.empty() || !members.empty()) {
        _panel = new ComposerSuggestionPanel(
            std::move(commands), std::move(members),
            [this](const proto::BotCommand& command) { _suggestions->chooseCommand(command); },
            [this](const Member& member) { _suggestions->chooseMember(member); }, _hooks.keyboard,
            &_view);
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

void ChatComposerController::insertEmoji(const QString& glyph) {
    _text.insertText(glyph);
}

int ChatComposerController::bottomInset() const {
    if (!_emoji || !_hooks.keyboard || !_hooks.keyboard->emojiShown()) {
        return 0;
    }
    return static_cast<int>(std::round(_hooks.keyboard->insetHeight()));
}

void ChatComposerController::place(const QRect& composerArea) {
    const int width = _view.width();
    if (_panel) {
        const int room = std::max(0, composerArea.top());
        const int height = std::min(_panel->sizeHint().height(), room);
        _panel->setGeometry(0, composerArea.top() - height, width, height);
        _panel->raise();
    }
    if (_emoji && _hooks.keyboard) {
        const int height = static_cast<int>(std::round(_hooks.keyboard->height()));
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
        if (_model.submitText(text)) {
            _text.clear();
        }
        return;
    }
    const bool sendsNew = !_send->editing() && !text.trimmed().isEmpty();
    _send->submit();
    if (sendsNew) {
        vexo::detach(recordRecentEmojis(text));
    }
}

QCoro::Task<void> ChatComposerController::recordRecentEmojis(QString text) {
    const auto self = vexo::weak(this);
    const std::shared_ptr<const EmojiCatalog> catalog = co_await EmojiCatalog::load();
    if (!self || !catalog || !_hooks.keyboard) {
        co_return;
    }
    EmojiRecents& recents = _hooks.keyboard->recents();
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
    if (!_send) {
        return;
    }
    _send->startEdit(message, l10n());
    focusComposer();
}

void ChatComposerController::focusComposer() {
    if (_composer && _composer->isEnabled() && !_model.closed()) {
        _composer->field().setFocus(Qt::OtherFocusReason);
    }
}

void ChatComposerController::reportEditFailure() {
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
