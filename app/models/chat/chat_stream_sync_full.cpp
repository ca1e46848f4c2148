/*
 * Brings the stream in line with the held messages by walking every message and every section. One
 * pass over the messages gathers the lookups that the later steps share; sections are then
 * removed, replaced, added, refreshed and finally sorted. The order matters: pending sections take
 * over their confirmed message before the search for messages without a section, which would
 * otherwise not see the confirmed ids. Lookups hold pointers into the dialog's message list, so
 * that list must stay unchanged for the whole run.
 */
#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_section_order.h"
#include "app/models/chat/chat_stream_sync.h"
#include "app/models/message_mapper.h"
#include "app/models/stream/section_kinds.h"

#include <QSet>

namespace tovik {

void ChatStreamSync::syncEverything(const MessageMapper& mapper) {
    const std::vector<proto::Message>& all = _dialog.messages();

    // 1. The messages that render, with their ids and client ids.
    std::vector<const proto::Message*> rendering;
    rendering.reserve(all.size());
    QSet<std::int64_t> ids;
    ids.reserve(static_cast<qsizetype>(all.size()));
    QSet<QString> clientIds;
    HeldIndex index; // every held message by id: edit targets and quotes are looked up here
    index.reserve(static_cast<qsizetype>(all.size()));
    for (const proto::Message& m : all) {
        // Indexed before the rendering check, so a quote or an edit can still find a message that
        // has no section of its own. Records without a positive id cannot be referred to and stay
        // out.
        if (m.messageId() > 0) {
            index.insert(m.messageId(), &m);
        }
        if (!MessageMapper::renders(m)) {
            continue;
        }
        rendering.push_back(&m);
        // A queued message puts its id 0 in here too; the test below looks up only ids other than
        // 0, so that entry matches nothing.
        ids.insert(m.messageId());
        if (!m.clientMessageId().isEmpty()) {
            clientIds.insert(m.clientMessageId());
        }
    }

    // 2. Sections whose message left collapse, unless the same client id still renders: a sent
    // message by its id, a queued one (no id yet, say a cancelled send) by its client id.
    std::vector<StreamController::SectionPtr> gone;
    const auto collectGone = [&](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            const auto key = chatOrderKeyOf(*section);
            // A section without a key, or with neither id, cannot be tied to a message and is left
            // alone.
            if (!key || (key->id == 0 && key->clientId.isEmpty()) ||
                (key->id != 0 && ids.contains(key->id))) {
                continue;
            }
            // With the key's id 0 and client id "a", the section stays as long as some rendering
            // message carries "a", queued or confirmed. With id 42 gone from the list and no
            // client id, it goes.
            if (key->clientId.isEmpty() || !clientIds.contains(key->clientId)) {
                gone.push_back(section);
            }
        }
    };
    collectGone(_stream.history());
    collectGone(_stream.present());
    // Gathered first and removed here, so that no removal can disturb the lists while they are
    // walked. A section whose progress has left 0 is already collapsing and is not started again.
    for (const auto& section : gone) {
        if (section->removalProgress.value() == 0) {
            (void)_stream.removeAnimated(section);
        }
    }

    // 3./4. Pending sections whose message the service confirmed are replaced in place.
    QHash<QString, const proto::Message*> confirmedByClientId;
    // If two confirmed messages share a client id, the later one wins, as insert overwrites.
    for (const proto::Message* m : rendering) {
        if (!m->clientMessageId().isEmpty() && m->messageId() != 0) {
            confirmedByClientId.insert(m->clientMessageId(), m);
        }
    }
    for (StreamSection* section : _stream.sections()) {
        auto* message = dynamic_cast<MessageSection*>(section);
        // Only sections that have a client id and no message id yet are pending; anything else is
        // left to the refresh further down.
        if (!message || message->message().id || !message->message().clientMessageId ||
            message->message().clientMessageId->isEmpty()) {
            continue;
        }
        const auto found = confirmedByClientId.constFind(*message->message().clientMessageId);
        if (found == confirmedByClientId.constEnd()) {
            continue;
        }
        // The new section takes the old one's bubbleKey and, below, its flyIn, so both carry over
        // from the pending section to the confirmed one.
        auto next = mapSection(mapper, **found, message->bubbleKey, &index);
        if (auto* nextMessage = dynamic_cast<MessageSection*>(next.get());
            nextMessage && message->flyIn) {
            nextMessage->flyIn = message->flyIn;
        }
        // When nothing was mapped the pending section stays, and its client id keeps the message
        // from being added a second time.
        if (next) {
            _stream.replace(*message, std::move(next));
        }
    }

    // 5./6. Messages without a section are added at the newest end, all at once.
    QSet<std::int64_t> presentIds;
    presentIds.reserve(static_cast<qsizetype>(rendering.size()));
    QSet<QString> presentClientIds;
    // Read from the stream again, because the replacements above may have given sections their
    // message ids.
    const auto collectPresent = [&](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            if (const auto* message = dynamic_cast<const MessageSection*>(section.get())) {
                if (message->message().id) {
                    presentIds.insert(*message->message().id);
                }
                if (message->message().clientMessageId &&
                    !message->message().clientMessageId->isEmpty()) {
                    presentClientIds.insert(*message->message().clientMessageId);
                }
            } else if (const auto* system = dynamic_cast<const SystemSection*>(section.get())) {
                if (system->messageId != 0) {
                    presentIds.insert(system->messageId);
                }
            }
        }
    };
    collectPresent(_stream.history());
    collectPresent(_stream.present());
    std::vector<StreamController::SectionPtr> added;
    for (const proto::Message* m : rendering) {
        // Either id is enough to count as present. An empty client id matches nothing, since empty
        // ones are not collected.
        if (presentIds.contains(m->messageId()) ||
            presentClientIds.contains(m->clientMessageId())) {
            continue;
        }
        if (auto section = mapSection(mapper, *m, std::nullopt, &index)) {
            added.push_back(std::move(section));
        }
    }
    if (!added.empty()) {
        _stream.addToPresent(std::move(added));
    }

    // 7.-10. Status, content and system lines of the sections of confirmed messages.
    HeldIndex byId;
    // Unlike `index`, this holds rendering messages only: it decides which sections are refreshed,
    // while `index` resolves what those messages refer to.
    byId.reserve(static_cast<qsizetype>(rendering.size()));
    for (const proto::Message* m : rendering) {
        if (m->messageId() != 0) {
            byId.insert(m->messageId(), m);
        }
    }
    SectionReplacements replacements;
    const auto refresh = [&](const StreamController::SectionPtr& section) {
        std::int64_t id = 0;
        if (const auto* message = dynamic_cast<const MessageSection*>(section.get())) {
            id = message->message().id.value_or(0);
        } else if (const auto* system = dynamic_cast<const SystemSection*>(section.get())) {
            id = system->messageId;
        }
        // Pending messages and other kinds of section end up with 0 and have no confirmed record
        // to compare with.
        if (id == 0) {
            return;
        }
        const auto found = byId.constFind(id);
        if (found == byId.constEnd()) {
            return;
        }
        refreshMessageSection(mapper, section, **found, index, replacements);
        refreshSystemSection(mapper, section, **found, replacements);
    };
    for (const auto& section : _stream.history()) {
        refresh(section);
    }
    for (const auto& section : _stream.present()) {
        refresh(section);
    }
    // Applied only after both lists were walked, since replacing a section during the walk could
    // change the list under the loop.
    for (auto& [old, next] : replacements) {
        _stream.replace(*old, std::move(next));
    }

    // 11.
    _stream.reorder(&compareChatSections);
    // Comes last, once the stream reflects these messages.
    rememberSynced(all);
}

} // namespace tovik
