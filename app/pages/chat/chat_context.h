#pragma once

#include "app/pages/chat/chat_attachments.h"
#include "app/pages/chat/chat_message_ops.h"
#include "app/pages/chat/chat_search.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/widgets/message/assets/message_media_env.h"

#include <QPoint>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace tovik {

class ChatDialog;
struct ChatComposing;
class ConnectionStatusSource;
class Keyboard;
class MessageSection;
class RichClipboard;

// What the chat screen is given by the application. Every member may be empty.
struct ChatContext {
    // The dialog the screen shows; null when the current account does not hold it.
    std::function<std::unique_ptr<ChatDialog>(const QString& dialogId)> dialog;
    std::function<std::unique_ptr<ConnectionStatusSource>()> connection;
    // What the error panel's retry awaits first after a time-out or an unreachable service.
    std::function<QCoro::Task<void>()> reconnect;
    std::function<void(const QString& text)> toast;
    // The message text size (16 by default).
    std::function<int()> textSize;
    RichClipboard* clipboard = nullptr;
    Keyboard* keyboard = nullptr;
    // Where the chat actions plug in: the message menu, the profile of a user, the group's
    // detail screen.
    std::function<void(MessageSection& section, QPoint globalPosition)> openMenu;
    std::function<void(std::int64_t uid)> openProfile;
    // A link in a message was tapped (its text in the message and its address), or its menu
    // asked for at a global position.
    std::function<void(const QString& visibleText, const QString& url)> openLink;
    std::function<void(const QString& url, QPoint globalPosition)> linkMenu;
    std::function<void(const QString& dialogId)> openGroupDetail;
    // What the photos, videos and files of the bubbles reach: the account's files, the safe
    // opener, the gallery (the chat adds its own scope).
    std::function<MessageMediaEnvironment()> media;
    // Cancels a queued send (the media's uploading disc, the file card's close); false while
    // the message is on the wire.
    std::function<bool(const QString& dialogId, const QString& clientMessageId)> cancelSend;
    // What the composer sends through and suggests from (plain text sends without it).
    std::function<std::unique_ptr<ChatComposing>(const QString& dialogId)> composing;
    // The message menu, the selection and the pins (used when `openMenu` is empty).
    ChatMenuHooks menu;
    // What the in-chat search of a dialog reads.
    std::function<ChatSearchServices(const QString& dialogId)> search;
    // Photos, videos and files: the media panel, paste, drops and red envelopes.
    ChatAttachmentServices attachments;
    // The envelope bubbles' records, taps and flights.
    ChatEnvelopeHooks envelopes;
};

} // namespace tovik
