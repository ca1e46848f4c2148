/*
 * Turns the composer's content into a new message or an edit. `submit` trims the text, marks a
 * chosen bot command, then branches on `_editing`. A new message is shown locally and enqueued
 * under one client id; an edit replaces the text inside the content the dialog already holds. Edit
 * mode needs two things to agree, the message kept in `_editing` and the composer's own editing
 * value, which `startEdit` sets together.
 */
#include "app/models/chat_actions/chat_send_controller.h"

#include "app/core/records/record_extensions.h"
#include "app/l10n/app_localizations.h"

namespace tovik {

ChatSendController::ChatSendController(ComposerTextController& composer,
                                       ComposerSuggestions& suggestions, ChatSendHost host)
    : _composer(composer), _suggestions(suggestions), _host(std::move(host)) {}

namespace {

// The slash and the chosen command word, when the text still starts with them.
void markChosenCommand(EntityText& trimmed, const std::optional<QString>& command) {
    // For the command "start" and the text "/start now" the mark covers offset 0 and length 6, the
    // slash included. If the user has changed the beginning of the text, no mark is added.
    if (!command || !trimmed.text.startsWith(QLatin1Char('/') + *command)) {
        return;
    }
    trimmed.entities.push_back(
        TextSpanEntity::decoration(0, command->size() + 1, TextSpanDecorationType::botCommand));
}

} // namespace

void ChatSendController::submit() {
    EntityText trimmed = TextEntities::trim(_composer.text(), _composer.entities());
    // Done after trimming, because the mark's offset 0 refers to the trimmed text. The pending
    // command is asked for on every submit, even when the text is empty or belongs to an edit.
    markChosenCommand(trimmed, _suggestions.takePendingCommand());
    if (trimmed.text.isEmpty()) {
        _composer.clear();
        return;
    }
    // The composer ends an edit on its own (cleared, dismissed): only its state counts.
    if (!_composer.editing.value()) {
        // Without this, text typed after a dismissed edit would go into the old message.
        _editing.reset();
    }
    if (_editing) {
        submitEdit(trimmed.text, trimmed.entities);
        return;
    }

    const std::optional<MessageReply> reply = _composer.reply.value();
    Message local;
    // The local message and the request carry this same id, which ties the shown placeholder to
    // the queued send.
    local.clientMessageId = newClientMessageId();
    local.sender = _host.myself ? _host.myself() : nullptr;
    local.reply = reply;
    local.stamp = MessageStamp::now();
    local.content.rich = Rich(trimmed.text, trimmed.entities,
                              _host.findLinks ? _host.findLinks(trimmed.text) : QList<UrlMatch>{});
    // The text, entities and reply have been copied by now, so clearing the composer can't change
    // what is sent.
    _composer.clear();
    if (_host.showLocal) {
        _host.showLocal(local);
    }

    MessageAttributes attributes;
    // A reply to a message without an id still shows in the local message, but the request carries
    // no reply attribute.
    if (reply && reply->id) {
        attributes.push_back(ReplyAttribute{*reply->id});
    }
    _host.enqueue(EnqueueMessage::text(trimmed.text, TextEntities::toWire(trimmed.entities),
                                       std::move(attributes), local.clientMessageId));
}

void ChatSendController::startEdit(const Message& message, const AppLocalizations& l10n) {
    // A message without rich text, such as a photo without a caption, is edited from an empty
    // text.
    const Rich rich = message.content.rich.value_or(Rich(QString(), {}, QList<UrlMatch>{}));
    _editing = message;
    _composer.editingMedia.setValue(editingMediaFor(message, l10n));
    _composer.editing.setValue(rich.text());
    _composer.load(rich);
}

void ChatSendController::submitEdit(const QString& text, const TextSpanEntities& entities) {
    // Moving out of an optional leaves it engaged, so the reset is what ends the edit. `text` and
    // `entities` refer to the trimmed copy in `submit`, so they outlive the clearing of the
    // composer.
    const Message edited = std::move(*_editing);
    _editing.reset();
    _composer.clear();
    if (!edited.id) {
        return;
    }
    // The edit starts from the held wire content, not the displayed message, so the media fields
    // go back with the new text. If the message isn't held or its content can't be decoded,
    // nothing is queued, though the composer is already cleared.
    const std::optional<proto::Message> stored = _host.heldMessage(*edited.id);
    if (!stored) {
        return;
    }
    const std::optional<proto::Content> content = proto::contentOf(stored->content().toByteArray());
    if (!content) {
        return;
    }
    proto::Text newText;
    newText.setText(text);
    newText.setEntities(TextEntities::toWire(entities));
    _host.queueEdit(*edited.id, contentWithText(*content, newText));
}

proto::Content contentWithText(const proto::Content& content, const proto::Text& text) {
    // The generic lambda is compiled once for each content kind, and `if constexpr` keeps only the
    // branch that fits, so every kind may use its own fields.
    return std::visit(
        [&text, &content](const auto& item) -> proto::Content {
            using Item = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<Item, proto::ContentContentText>) {
                // Plain text has nothing else to keep and is built anew.
                return proto::Content({proto::ContentContentText{text}});
            } else if constexpr (std::is_same_v<Item, proto::ContentContentVoice>) {
                proto::Voice voice = item.voice;
                voice.setFile(item.voice.file());
                voice.setDuration(item.voice.duration());
                voice.setCaption(text);
                return proto::Content({proto::ContentContentVoice{voice}});
            } else if constexpr (std::is_same_v<Item, proto::ContentContentImage> ||
                                 std::is_same_v<Item, proto::ContentContentVideo> ||
                                 std::is_same_v<Item, proto::ContentContentFile>) {
                Item next = item;
                // Picks the record inside the copy by reference, so the setters below change
                // `next` itself and one block serves images, videos and files.
                auto& media = [&next]() -> auto& {
                    if constexpr (std::is_same_v<Item, proto::ContentContentImage>) {
                        return next.image;
                    } else if constexpr (std::is_same_v<Item, proto::ContentContentVideo>) {
                        return next.video;
                    } else {
                        return next.file;
                    }
                }
                ();
                // The getters answer an empty record for an absent one.
                media.setFile(media.file());
                media.setThumbnail(media.thumbnail());
                media.setCaption(text);
                if constexpr (std::is_same_v<Item, proto::ContentContentVideo>) {
                    media.setDuration(media.duration());
                }
                return proto::Content({next});
            } else {
                // Kinds without a text or caption handled above come back unchanged.
                return content;
            }
        },
        content.content());
}

std::optional<EditingMedia> editingMediaFor(const Message& message, const AppLocalizations& l10n) {
    const std::optional<Asset>& asset = message.content.asset;
    if (!asset) {
        return std::nullopt;
    }
    switch (asset->type) {
    case AssetType::photo:
        return EditingMedia{l10n.editPhotoLabel(), asset->inlinePreview, EditingMediaKind::image};
    case AssetType::video:
        return EditingMedia{l10n.editVideoLabel(), asset->inlinePreview, EditingMediaKind::video};
    case AssetType::sound:
        return EditingMedia{l10n.editAudioLabel(), std::nullopt, EditingMediaKind::voice};
    case AssetType::file:
        // A missing name and an empty one both fall back to the general file label.
        return EditingMedia{asset->name && !asset->name->isEmpty() ? *asset->name
                                                                   : l10n.editFileLabel(),
                            std::nullopt, EditingMediaKind::file};
    }
    // Reached only for a type value outside the cases above, each of which returns.
    return std::nullopt;
}

} // namespace tovik
