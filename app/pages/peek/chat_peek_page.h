#pragma once

#include "app/pages/peek/chat_peek_session.h"
#include "app/widgets/composer/format_menu.h"
#include "app/widgets/message/message_bubble.h"
#include "vexo/src/navi/screen.h"

#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace tovik {

class ChatPeekView;
class RichClipboard;

// The chat peek as a screen over everything: it shows the peek while its account is the current
// one (else nothing) and pops itself once the peek has closed. Tapping the title opens the full
// chat through `openChat`.
class ChatPeekPage final : public vexo::Screen {
public:
    struct Settings {
        QString dialogId;
        QString title;
        // The banner's rectangle in window coordinates.
        QRectF origin;
        std::function<void(const QString& dialogId)> openChat;
        // What taps on the links of its messages do.
        MessageBubble::Actions links;
        // The composer's rich clipboard, and how it pushes its menu and link question.
        RichClipboard* clipboard = nullptr;
        ComposerPush push;
    };

    ChatPeekPage(std::unique_ptr<ChatPeekSession> session, Settings settings)
        : _session(std::move(session)), _settings(std::move(settings)) {}

    const QString& dialogId() const { return _settings.dialogId; }
    QWidget* buildPresenter(QWidget* parent) override;
    ChatPeekView* view() const { return _view; }

private:
    std::unique_ptr<ChatPeekSession> _session;
    Settings _settings;
    QPointer<ChatPeekView> _view;
};

} // namespace tovik
