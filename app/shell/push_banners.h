#pragma once

#include "app/core/push/push_host.h"

#include <QRectF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace tovik {

class InAppBannerController;
class InAppBannerHost;
struct InAppBannerContent;

// The application's in-app banners: one queue for the whole window, shown over the root
// overlay while it has banners, and the way a banner or a system notification opens its chat.
class PushBanners {
public:
    struct Environment {
        // The root overlay; null while no root is built (banners are then dropped).
        std::function<QWidget*()> overlay;
        // The window's top padding, logical pixels.
        std::function<double()> topPadding;
        // Opens the chat of `dialogId`, at `messageId` when there is one.
        std::function<void(const QString& dialogId, std::optional<std::int64_t> messageId)>
            openChat;
        // A banner was pulled down: the dialog's peek grows out of its rectangle (window
        // coordinates). Without it the pulled banner opens the chat.
        std::function<void(const QString& dialogId, QRectF rect)> expand;
        // The dialog of the open peek: its banners are not shown.
        std::function<std::optional<QString>()> peekDialogId;
    };

    explicit PushBanners(Environment environment);
    ~PushBanners();
    PushBanners(const PushBanners&) = delete;
    PushBanners& operator=(const PushBanners&) = delete;

    void showPushBanner(InAppNotificationItem item);
    // The chat's live banner goes away first.
    void openChatById(const QString& dialogId, std::optional<std::int64_t> messageId);

    // The dialog of the chat the user looks at; the chat screens answer it once they exist.
    std::function<std::optional<QString>()> topChatDialogId;

    InAppBannerController& controller() { return *_controller; }
    // The banners on screen; null while there are none.
    InAppBannerHost* host() const { return _host.get(); }

    static InAppBannerContent contentOf(InAppNotificationItem item);

private:
    Environment _environment;
    std::unique_ptr<InAppBannerController> _controller;
    std::unique_ptr<InAppBannerHost> _host;
};

} // namespace tovik
