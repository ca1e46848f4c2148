#pragma once

#include "app/widgets/composer/format_menu.h"
#include "app/widgets/message/message_bubble.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vexo {
class Screen;
}

namespace tovik {

class AppSession;
class RichClipboard;
class ChatPeekPage;

// Opens the chat peek of a dialog over the window when its banner is pulled down: one peek at a
// time, never a second one of the same dialog, and only of a dialog the signed-in account lists.
class ChatPeekOpener {
public:
    struct Environment {
        std::function<AppSession*()> session;
        // Pushes the peek over everything.
        std::function<void(std::shared_ptr<vexo::Screen> screen)> push;
        // Opens the full chat (the peek's title was tapped).
        std::function<void(const QString& dialogId)> openChat;
        // What taps on the links of the peek's messages do.
        MessageBubble::Actions links;
        // The peek composer's rich clipboard, and how it pushes its menu and link question.
        RichClipboard* clipboard = nullptr;
        ComposerPush composerPush;
    };

    explicit ChatPeekOpener(Environment environment);

    // The peek of `dialogId`, grown out of `origin` (the banner's rectangle in the window). An
    // open peek of another dialog goes first; an open peek of this one stays as it is.
    void show(const QString& dialogId, QRectF origin);
    // The open peek; null when none is open.
    ChatPeekPage* page() const;
    std::optional<QString> dialogId() const;
    // Pops the open peek, if any (a chat is opening over it).
    void close();

private:
    Environment _environment;
    std::shared_ptr<ChatPeekPage> _page;
};

} // namespace tovik
