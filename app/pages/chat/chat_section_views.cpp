/*
 * Turns stream sections into row widgets, reusing the recycled widget when it has the type the
 * section needs and making a new one otherwise. build() first trades the section reference for the
 * shared pointer that the stream controller holds, because message rows are handed shared
 * ownership, and then tries the kinds in turn. The controller also tells where a message stands in
 * its run. buildAvatar() works apart from this and looks only at the section it is given.
 */
#include "app/pages/chat/chat_section_views.h"

#include "app/models/chat/message_selection.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/widgets/join_divider.h"
#include "app/widgets/message/message_sender_view.h"

namespace tovik {

ChatSectionViews::ChatSectionViews(StreamController& stream, ChatRowSettings settings)
    : _stream(stream), _settings(std::move(settings)) {}

ChatSectionViews::~ChatSectionViews() = default;

// Slots from 0 up index the present list, negative ones the history: -1 is history entry 0 and -3
// is entry 2. Null when the stream does not hold the section.
std::shared_ptr<StreamSection> ChatSectionViews::shared(const StreamSection& section) const {
    const auto slot = _stream.slotOf(section);
    if (!slot) {
        return nullptr;
    }
    return *slot < 0 ? _stream.history()[static_cast<std::size_t>(-1 - *slot)]
                     : _stream.present()[static_cast<std::size_t>(*slot)];
}

// A message section that the stream no longer holds matches none of the branches and gives null. A
// recycled widget of another type is neither used nor deleted here.
QWidget* ChatSectionViews::build(StreamSection& section, QWidget* recycled) {
    auto message = std::dynamic_pointer_cast<MessageSection>(shared(section));
    // Tested before plain messages, since an envelope is also a message section but needs its own
    // row type.
    if (message && message->message().content.envelope) {
        auto* row = dynamic_cast<ChatEnvelopeRow*>(recycled);
        if (!row) {
            row = new ChatEnvelopeRow(_settings);
        }
        row->showSection(std::move(message));
        return row;
    }
    if (message) {
        auto* row = dynamic_cast<ChatMessageRow*>(recycled);
        if (!row) {
            row = new ChatMessageRow(_settings);
        }
        // Asked on each build, because a recycled row may have stood elsewhere in a run. Without a
        // slot the message counts as neither starting nor continuing one.
        const auto slot = _stream.slotOf(section);
        const bool starts = slot && _stream.runStarts(*slot);
        const bool continues = slot && _stream.runContinues(*slot);
        row->showSection(std::move(message), starts, continues);
        return row;
    }
    if (const auto* system = dynamic_cast<const SystemSection*>(&section)) {
        if (system->joined) {
            auto* divider = dynamic_cast<JoinDivider*>(recycled);
            if (!divider) {
                divider = new JoinDivider(system->text);
            }
            divider->setCaption(system->text);
            return divider;
        }
        auto* row = dynamic_cast<ChatSystemRow*>(recycled);
        if (!row) {
            row = new ChatSystemRow;
        }
        std::function<void()> onTap;
        // The handler copies the function and the id, so a later tap does not reach back into the
        // section. Without a pinned id or a `locatePin` the line gets an empty handler.
        if (system->pinnedId && _settings.locatePin) {
            onTap = [locate = _settings.locatePin, id = *system->pinnedId] { locate(id); };
        }
        row->showLine(system->text, std::move(onTap));
        return row;
    }
    if (const auto* removed = dynamic_cast<const RemovedSection*>(&section)) {
        auto* row = dynamic_cast<ChatSystemRow*>(recycled);
        if (!row) {
            row = new ChatSystemRow;
        }
        row->showLine(removed->text, {});
        return row;
    }
    return nullptr;
}

QWidget* ChatSectionViews::buildAvatar(StreamSection& oldest) {
    // Every run of another user's messages shows who wrote it, in a group and a one-to-one chat
    // alike; the row keeps the avatar's column free beside it.
    const auto* message = dynamic_cast<const MessageSection*>(&oldest);
    if (!message || !message->message().sender ||
        message->message().sender->uid == _settings.ownUid) {
        return nullptr;
    }
    // The tap handler shares ownership of the member, so it stays valid even if the message goes
    // away.
    std::shared_ptr<Member> member = message->message().sender;
    MessageSelection* selection = _settings.selection;
    auto onTap = [tap = _settings.avatarTap, member] {
        if (tap) {
            tap(*member);
        }
    };
    // Asks the selection at the time of the call, not at build time. The pointer is not owned, so
    // the selection must outlive the avatar; without one the function stays empty.
    std::function<bool()> selecting;
    if (selection) {
        selecting = [selection] { return !selection->isEmpty(); };
    }
    return new MessageSenderView(member, std::move(onTap), std::move(selecting), selection);
}

} // namespace tovik
