/*
 * Queues in-app banners and shows them over the root overlay. An item is checked, turned into
 * banner content and given to the controller, which lives as long as this object, while the host
 * that draws the banners is made at the first one and replaced when the overlay changes.
 */
#include "app/shell/push_banners.h"

#include "app/widgets/image_providers.h"
#include "app/widgets/in_app_banner_host.h"

namespace tovik {

PushBanners::PushBanners(Environment environment) : _environment(std::move(environment)) {
    // The host stays over the overlay once made: without banners it shows nothing.
    _controller = std::make_unique<InAppBannerController>(
        std::function<void()>(), [this](const InAppBannerContent& content, QRectF rect) {
            // With an expand callback the pulled banner goes there; otherwise its tap action runs,
            // if it has one.
            if (_environment.expand) {
                _environment.expand(content.groupingKey, rect);
            } else if (content.onTap) {
                content.onTap();
            }
        });
}

PushBanners::~PushBanners() {
    // The host was built on a reference to the controller, so it must go first.
    _host.reset();
    _controller.reset();
}

InAppBannerContent PushBanners::contentOf(InAppNotificationItem item) {
    InAppBannerContent content;
    content.groupingKey = item.dialogId;
    content.title = item.title;
    content.chatName = item.chatName;
    content.body = item.body;
    content.avatarUid = item.avatarId;
    content.avatar = remoteImageOf(item.avatarFile);
    content.isBot = item.isBotChat;
    content.senderName = item.senderName;
    content.senderUid = item.senderUid;
    content.senderAvatar = remoteImageOf(item.senderAvatarFile);
    content.senderIsBot = item.senderIsBot;
    // Inline bytes win over a file. Empty bytes fall through to the file, and a file with an empty
    // id leaves no thumbnail.
    if (item.thumbBytes && !item.thumbBytes->isEmpty()) {
        content.thumbnail = std::make_shared<InlineImageProvider>(*item.thumbBytes);
    } else if (item.thumbFile && !item.thumbFile->fileId().isEmpty()) {
        content.thumbnail = remoteImageOf(item.thumbFile);
    }
    content.onTap = std::move(item.onTap);
    return content;
}

void PushBanners::showPushBanner(InAppNotificationItem item) {
    QWidget* overlay = _environment.overlay ? _environment.overlay() : nullptr;
    if (!overlay) {
        return;
    }
    if (_environment.peekDialogId && _environment.peekDialogId() == item.dialogId) {
        return;
    }
    // Replacing the host keeps the controller, and with it the queue.
    if (!_host || _host->overlay() != overlay) {
        _host = std::make_unique<InAppBannerHost>(*overlay, *_controller, _environment.topPadding);
    }
    _controller->enqueue(contentOf(std::move(item)));
}

void PushBanners::openChatById(const QString& dialogId, std::optional<std::int64_t> messageId) {
    _controller->removeGroupingKey(dialogId);
    if (_environment.openChat) {
        _environment.openChat(dialogId, messageId);
    }
}

} // namespace tovik
