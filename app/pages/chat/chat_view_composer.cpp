#include "app/core/design/design_colors.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/keyboard.h"
#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_composer_controller.h"
#include "app/pages/chat/chat_keys.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_send_flights.h"
#include "app/pages/chat/chat_view.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/message_reply_pill.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>

namespace tovik {
namespace {

// The strip at the bottom of the chat that holds the composer (and the attach panel): the
// stream runs under it, so it paints its own opaque surface and the line along its top edge
// rather than leaving them to the chat behind the stream.
class ChatComposerArea final : public QWidget {
public:
    explicit ChatComposerArea(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ChatComposerArea"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Palette& colors = designColors().palette();
        painter.fillRect(rect(), colors.surface);
        painter.fillRect(QRectF(0, 0, width(), 0.33), colors.divider);
    }
};

} // namespace

void ChatView::buildComposer() {
    _composing = std::make_unique<ChatComposerController>(
        _model, *_text, *this,
        ChatComposerController::Hooks{_context.composing, _context.toast, _context.keyboard,
                                      [this] { place(); },
                                      [this](const Message& local) { startFlyIn(local); }});
    Composer::Settings composer;
    composer.onSubmit = [this] { submit(); };
    composer.clipboard = _context.clipboard;
    composer.keyboard = _context.keyboard;
    composer.replyView = [follow = _context.envelopes.follow](const MessageReply& reply,
                                                              QWidget* parent) -> QWidget* {
        auto* view = new MessageReplyView(reply, false, std::nullopt, {}, parent);
        const auto& quoted = reply.content.envelope;
        if (quoted && follow) {
            // A quoted envelope shows its title once its record is known, and follows the
            // record while the strip shows it.
            vexo::disposeBy(follow(quoted->dialogId, quoted->messageId,
                                   [guarded = QPointer<MessageReplyView>(view)](
                                       ChatEnvelopeHooks::Lottery lottery) {
                                       if (guarded) {
                                           guarded->setEnvelopeTitle(quotedEnvelopeTitle(lottery));
                                       }
                                   }),
                            vexo::lifetimeOf(*view));
        }
        return view;
    };
    // The field's context menu and the link question go over the window through the router.
    if (const auto push = _context.menu.push) {
        composer.push = push;
        composer.showMenu = [push](std::shared_ptr<const MenuLevel> level, QPoint at) {
            push(std::make_shared<MessageMenu>(*level, at));
        };
    }
    _composing->configure(composer);
    _composerArea = new ChatComposerArea(this);
    _attachments = std::make_unique<ChatAttachments>(ChatAttachments::Host{
        *this, *_composerArea, _model, _dialog.changeSources(), *_text, _context.attachments,
        _context.toast, [this] { place(); },
        [this] {
            if (_onBack) {
                _onBack();
            }
        },
        [this](const QString& clientId) -> std::optional<QRectF> {
            return _media ? _media->shownMediaRectForClientId(clientId) : std::nullopt;
        }});
    _attachments->fillComposer(composer);
    shareThePanelSpace(composer);
    _composer = new Composer(*_text, std::move(composer), _composerArea);
    new ComposerBacktab(_composer->field(), [this] { return _stream.data(); });
    // The layer over the whole page where sent messages fly from the composer to the stream.
    _flights = std::make_unique<ChatSendFlights>(*this, _model, *_views,
                                                 [this] { return _stream.data(); });
    _composing->attach(*_composer);
    _attachments->setComposer(_composer);
}

// The emoji panel and the media panel take the same place by the composer: opening one
// closes the other.
void ChatView::shareThePanelSpace(Composer::Settings& composer) {
    composer.onToggleEmoji = [this, toggle = std::move(composer.onToggleEmoji)] {
        if (_attachments && _attachments->mediaPanelOpen()) {
            _attachments->toggleMediaPanel();
        }
        if (toggle) {
            toggle();
        }
    };
    composer.onToggleMediaPanel = [this, toggle = std::move(composer.onToggleMediaPanel)] {
        if (_context.keyboard && _context.keyboard->emojiShown() && _attachments &&
            !_attachments->mediaPanelOpen()) {
            _context.keyboard->hideEmojiKeyboard();
        }
        if (toggle) {
            toggle();
        }
    };
}

void ChatView::submit() {
    _composing->submit();
}

void ChatView::startFlyIn(const Message& local) {
    if (_flights) {
        _flights->start(local, _composer && _composer->isVisible() ? &_composer->field() : nullptr);
    }
}

void ChatView::startReply(const MessageSection& section) {
    _composing->startReply(section);
}

void ChatView::startEdit(const MessageSection& section) {
    _composing->startEdit(section);
}

Composer& ChatView::composer() const {
    return *_composer;
}

QRect ChatView::composerArea() const {
    return _composerArea ? _composerArea->geometry() : QRect();
}

} // namespace tovik
