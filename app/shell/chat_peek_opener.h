#pragma once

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
