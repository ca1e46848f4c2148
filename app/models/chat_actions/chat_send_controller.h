#pragma once

#include "app/core/dialogs/outgoing_records.h"
#include "app/models/composer/composer_suggestions.h"
#include "app/models/composer/composer_text_controller.h"
#include "app/models/message.h"
#include "shared/proto/messages/message_content.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace tovik {

class AppLocalizations;

// What the chat screen lends to sending.
struct ChatSendHost {
    // The signed-in user, the sender of local messages.
    std::function<std::shared_ptr<Member>()> myself;
    // Shows a just-made message at the present end of the stream (anchored at the bottom) with
    // status made.
    std::function<void(const Message& local)> showLocal;
    // Enqueues on the dialog's bloc without waiting.
    std::function<void(EnqueueMessage request)> enqueue;
    // The dialog's held wire message with this id.
    std::function<std::optional<proto::Message>(std::int64_t messageId)> heldMessage;
    // Queues an edit of a sent message's content without waiting; its failures come back
    // through the edit manager's error pipe.
    std::function<void(std::int64_t messageId, proto::Content content)> queueEdit;
    // Finds the links of a text (the host's link finder); none found when absent.
    std::function<QList<UrlMatch>(const QString& text)> findLinks;
};

// The sending half of the chat screen without widgets: turns what the composer holds into a new
// text message (with its mentions, formats, a bot-command mark when the command was chosen from
// the suggestions, and a reply to a sent message) or into the edit of a sent message.
class ChatSendController {
public:
    ChatSendController(ComposerTextController& composer, ComposerSuggestions& suggestions,
                       ChatSendHost host);

    // Sends the composer content, or the edit in progress. An empty (or blank) text only clears
    // the composer; it never sends and never ends an edit with an empty text.
    void submit();
    // Puts the composer into editing the message (its text, and its media as the strip shows it).
    void startEdit(const Message& message, const AppLocalizations& l10n);
    bool editing() const { return _editing && _composer.editing.value(); }

private:
    void submitEdit(const QString& text, const TextSpanEntities& entities);

    ComposerTextController& _composer;
    ComposerSuggestions& _suggestions;
    ChatSendHost _host;
    std::optional<Message> _editing;
};

// The content with its text (or caption) replaced and everything else kept; media fields that
// were absent become empty records. Empty content stays as it is.
proto::Content contentWithText(const proto::Content& content, const proto::Text& text);

// The edit strip's label and preview of a message's media; none without media.
std::optional<EditingMedia> editingMediaFor(const Message& message, const AppLocalizations& l10n);

} // namespace tovik
