#include "app/l10n/current_l10n.h"
#include "app/models/asset.h"
#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_media.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/chat/chat_view.h"
#include "vexo/src/core/detach.h"

namespace tovik {

void ChatView::wireGalleryActions() {
    if (!_media) {
        return;
    }
    _media->onReply = nullptr;
    _media->offersReply = nullptr;
    _media->onDelete = nullptr;
    _media->offersDelete = nullptr;
    _media->onEdit = nullptr;
    if (!_messageMenu->offered() || _model.removedFromGroup().value()) {
        return;
    }
    // The gallery's more sheet replies and deletes as the message menu would. A gallery opened
    // before a removal keeps its buttons: each action asks again when it is used.
    const auto menu = vexo::weak(_messageMenu.get());
    const QPointer<ChatView> self(this);
    const auto member = [self] { return self && !self->_model.removedFromGroup().value(); };
    _media->onReply = [menu, member](const Message& message) {
        if (menu && member()) {
            menu->replyTo(message);
        }
    };
    _media->offersReply = [menu](const Message& message) {
        return menu && menu->offers(message, MessageAction::reply);
    };
    _media->onDelete = [menu, member](const Message& message) {
        if (menu && member()) {
            menu->askDelete(message);
        }
    };
    _media->offersDelete = [menu](const Message& message) {
        return menu && menu->offers(message, MessageAction::deleteMessage);
    };
    _media->onEdit = [menu, self, member](const Message& message) {
        if (menu && member() && menu->offers(message, MessageAction::reply)) {
            vexo::detach(self->editMedia(message));
        }
    };
}

// Edit in the gallery: the photo or video goes through the compose page and back as a reply to
// its message (to nothing while that message has no id yet), whatever the composer replies to,
// which it neither takes nor drops. A file that is not here yet is fetched first.
QCoro::Task<void> ChatView::editMedia(Message message) {
    const QPointer<ChatView> self(this);
    const std::optional<Asset> asset = message.content.asset;
    if (!asset || !_media) {
        co_return;
    }
    const std::optional<QString> path = co_await _media->locate(message);
    if (!self || !_media || !_attachments) {
        co_return;
    }
    if (!path) {
        if (_context.toast) {
            _context.toast(l10n().couldntEditMessage());
        }
        co_return;
    }
    _media->closeGallery();
    _attachments->beginSendsThroughCompose(
        {ChatComposeItem{*path, assetFilename(*asset), asset->type == AssetType::video, false}},
        ChatComposeReply::to(message.id));
}

} // namespace tovik
