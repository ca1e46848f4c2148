/*
 * Runs the diff that touches only what moved since the last run. It checks that the circumstances
 * of that run still hold, then asks the baseline which records changed and where the appended ones
 * begin. A planning pass finds the sections concerned and gives up on a case for the full walk
 * while the stream is still untouched. The second pass collapses, refreshes and maps sections,
 * follows the user's own messages, applies the replacements and adds the new sections. The
 * baseline advances last, because the position lookups before that rely on the old one.
 */
#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_section_order.h"
#include "app/models/chat/chat_stream_sync.h"
#include "app/models/message_mapper.h"
#include "app/models/stream/section_kinds.h"

namespace tovik {
namespace {

// The held placeholder of a queued message; the newest end is searched first, where they sit.
const proto::Message* placeholderOf(const std::vector<proto::Message>& held,
                                    const std::optional<QString>& clientMessageId) {
    // An empty client id must match nothing, or it would find a placeholder that merely lacks one.
    if (!clientMessageId || clientMessageId->isEmpty()) {
        return nullptr;
    }
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        // A confirmed record may carry the same client id, so only records without a positive id
        // count as placeholders.
        if (it->messageId() <= 0 && it->clientMessageId() == *clientMessageId) {
            return &*it;
        }
    }
    return nullptr;
}

} // namespace

void ChatStreamSync::rememberSynced(const std::vector<proto::Message>& all) {
    _baseline.reset(all);
    _syncedOwnUid = _dialog.ownUid();
    _syncedFirstMessageId = _dialog.source().dialog().firstMessageId();
    // The marks gathered in this run become the ones the next run checks for changes.
    _syncedMarks = _userMarks;
    _pendingClientIds.clear();
    _systemSections.clear();
    const auto collect = [this](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            if (const auto* message = dynamic_cast<const MessageSection*>(section.get())) {
                // Sections without an id are noted by client id, so that an appended record
                // carrying the same one is recognised as their confirmation.
                if (!message->message().id && message->message().clientMessageId) {
                    _pendingClientIds.insert(*message->message().clientMessageId, true);
                }
            } else if (dynamic_cast<const SystemSection*>(section.get())) {
                _systemSections.push_back(section);
            }
        }
    };
    collect(_stream.history());
    collect(_stream.present());
}

bool ChatStreamSync::syncedContextHolds() const {
    // These affect sections whose records did not change: another first message id, for instance,
    // can move messages to the other side of the start of the history.
    if (!_baseline.valid() || _stream.structureVersion() != _syncedStructure ||
        _dialog.ownUid() != _syncedOwnUid ||
        _dialog.source().dialog().firstMessageId() != _syncedFirstMessageId) {
        return false;
    }
    // Every sender and quoted sender the sections were mapped with still looks the same.
    for (auto it = _syncedMarks.constBegin(); it != _syncedMarks.constEnd(); ++it) {
        // The mark is looked up afresh here, as the run began with an empty cache. One changed
        // nickname is enough to send the run to the full walk.
        if (userMark(it.key()) != it.value()) {
            return false;
        }
    }
    return true;
}

ChatStreamSync::HeldIndex ChatStreamSync::neighbourIndex(const std::vector<proto::Message>& all,
                                                         std::size_t appendedFrom,
                                                         const proto::Message& record) const {
    HeldIndex index;
    const auto add = [&](std::int64_t id) {
        if (id <= 0) {
            return;
        }
        // The baseline is not advanced yet, so it knows only positions before the appended part,
        // and that tail is searched by hand. With 500 records held and two appended, an id missing
        // from the baseline is looked for at 500 and 501. The pointer leads to the current record,
        // not to the old copy.
        if (const auto position = _baseline.positionOf(id)) {
            index.insert(id, &all[*position]);
            return;
        }
        for (std::size_t i = appendedFrom; i < all.size(); ++i) {
            if (all[i].messageId() == id) {
                index.insert(id, &all[i]);
                return;
            }
        }
    };
    add(record.messageId());
    add(record.editMessageId());
    add(record.repliedMessageId());
    return index;
}

bool ChatStreamSync::syncChangesOnly(const MessageMapper& mapper) {
    const std::vector<proto::Message>& all = _dialog.messages();
    if (!syncedContextHolds()) {
        return false;
    }
    const auto delta = _baseline.deltaTo(all);
    if (!delta) {
        return false;
    }
    const std::vector<proto::Message>& before = _baseline.held();

    // Plan first: anything only the full walk handles leaves before a section is touched.
    QHash<std::int64_t, bool> touchedIds;
    std::vector<std::pair<std::size_t, StreamController::SectionPtr>> refreshed;
    QHash<const StreamSection*, bool> refreshedSections;
    std::vector<StreamController::SectionPtr> collapsing;
    const auto sectionFor = [this](std::int64_t id) -> StreamController::SectionPtr {
        const auto found = _mappedFrom.find(id);
        if (found == _mappedFrom.end()) {
            return nullptr;
        }
        auto section = found->second.section.lock();
        // A section that has begun to collapse counts as not found, so a change to its message
        // goes to the full walk.
        return section && section->removalProgress.value() == 0 ? section : nullptr;
    };
    for (const std::size_t position : delta->changed) {
        // A position in `changed` means the same record in both lists, before and after.
        const proto::Message& was = before[position];
        const proto::Message& now = all[position];
        // Only message sections have an entry in `_mappedFrom`, so a system section could not be
        // found by its id here.
        if (was.type() == proto::MessageType::system || now.type() == proto::MessageType::system) {
            return false;
        }
        // The id is noted even if the record shows in neither version, because a visible record
        // may depend on it, as an edited message does on its edit.
        touchedIds.insert(now.messageId(), true);
        const bool rendered = MessageMapper::renders(was);
        const bool renders = MessageMapper::renders(now);
        if (!rendered && !renders) {
            continue;
        }
        auto section = rendered ? sectionFor(now.messageId()) : nullptr;
        if (!section) {
            return false; // a message that starts to show, or a section we cannot find
        }
        if (renders) {
            refreshedSections.insert(section.get(), true);
            refreshed.emplace_back(position, std::move(section));
        } else {
            collapsing.push_back(std::move(section));
        }
    }
    for (std::size_t i = delta->appendedFrom; i < all.size(); ++i) {
        const proto::Message& added = all[i];
        // Adding it as a new section would show the message twice, once pending and once
        // confirmed.
        if (!added.clientMessageId().isEmpty() &&
            _pendingClientIds.contains(added.clientMessageId())) {
            return false; // the confirmation of a pending section
        }
        touchedIds.insert(added.messageId(), true);
    }
    // A held message can change without its own record changing: when message 40 quotes message 30
    // and 30 is touched, 40 is planned too. Appended records are not searched, as they are mapped
    // from scratch below.
    for (const std::size_t position : ChatSyncBaseline::dependantsOf(before, touchedIds)) {
        const proto::Message& record = all[position];
        // Touched records are already planned or appended; taking them again could list one
        // section for two replacements.
        if (touchedIds.contains(record.messageId()) || !MessageMapper::renders(record)) {
            continue;
        }
        auto section = sectionFor(record.messageId());
        if (!section) {
            return false;
        }
        refreshedSections.insert(section.get(), true);
        refreshed.emplace_back(position, std::move(section));
    }

    // Apply.
    for (const auto& section : collapsing) {
        (void)_stream.removeAnimated(section);
    }
    // Replacements wait in this list while the loops below walk the stream's own lists, and go in
    // only after the last of them.
    SectionReplacements replacements;
    for (const auto& [position, section] : refreshed) {
        const proto::Message& record = all[position];
        refreshMessageSection(mapper, section, record,
                              neighbourIndex(all, delta->appendedFrom, record), replacements);
    }
    std::vector<StreamController::SectionPtr> added;
    for (std::size_t i = delta->appendedFrom; i < all.size(); ++i) {
        const proto::Message& record = all[i];
        if (!MessageMapper::renders(record)) {
            continue;
        }
        const HeldIndex index = neighbourIndex(all, delta->appendedFrom, record);
        if (auto section = mapSection(mapper, record, std::nullopt, &index)) {
            if (dynamic_cast<SystemSection*>(section.get())) {
                // Later runs follow this section through the list. The loop further down passes
                // over it this time, since the baseline does not know its id yet.
                _systemSections.push_back(section);
            }
            added.push_back(std::move(section));
        }
    }

    // Statuses of the user's own messages follow receipts and the queue, and an edit on its
    // way shows before the service confirms it; neither changes the held records.
    const MessageSource& source = _dialog.source();
    const auto followOwn = [&](const std::vector<StreamController::SectionPtr>& list) {
        for (const auto& section : list) {
            auto* message = dynamic_cast<MessageSection*>(section.get());
            // Refreshed sections had their status set already, and a second refresh could queue a
            // second replacement for the same section.
            if (!message || message->senderUid() != _runOwnUid ||
                refreshedSections.contains(message)) {
                continue;
            }
            if (!message->message().id) {
                // A queued message: its status is the queue's state of its placeholder.
                if (const proto::Message* placeholder =
                        placeholderOf(all, message->message().clientMessageId)) {
                    const MessageStatus status = mapper.statusOf(*placeholder);
                    if (status != message->status.value()) {
                        message->status.setValue(status);
                    }
                }
                continue;
            }
            const std::int64_t id = *message->message().id;
            const auto position = _baseline.positionOf(id);
            if (!position) {
                continue;
            }
            const proto::Message& record = all[*position];
            const auto mapped = _mappedFrom.find(id);
            // The difference shows both when an edit sets out and when it is no longer on its way.
            // The refresh sets the status as well, so nothing is left to do for this message.
            if (mapped != _mappedFrom.end() &&
                mapped->second.from.editInFlight != source.editInFlight(id)) {
                refreshMessageSection(mapper, section, record,
                                      neighbourIndex(all, delta->appendedFrom, record),
                                      replacements);
                continue;
            }
            const MessageStatus status = mapper.statusOf(record);
            if (status != message->status.value()) {
                message->status.setValue(status);
            }
        }
    };
    followOwn(_stream.history());
    followOwn(_stream.present());

    // No mapped facts are kept for system sections, so each one whose record is in the baseline is
    // mapped again and compared by its text and joined state.
    for (const auto& weak : _systemSections) {
        const auto section = weak.lock();
        const auto* system = dynamic_cast<const SystemSection*>(section.get());
        if (!system || system->messageId == 0) {
            continue;
        }
        if (const auto position = _baseline.positionOf(system->messageId)) {
            refreshSystemSection(mapper, section, all[*position], replacements);
        }
    }
    applyReplacements(replacements);

    if (!added.empty()) {
        const auto& present = _stream.present();
        const auto& history = _stream.history();
        // The newest section is the last of the present part or, when that is empty, the first of
        // the history, which runs newest first.
        const StreamSection* newest = !present.empty()   ? present.back().get()
                                      : !history.empty() ? history.front().get()
                                                         : nullptr;
        // Comparing neighbours is enough to tell whether the additions can simply go at the end.
        // With 120 as the newest id, 121 and 122 fit, while 118 compares as earlier and makes the
        // stream reorder. This has to be settled before `added` is moved away.
        bool ordered = !newest || compareChatSections(*newest, *added.front()) <= 0;
        for (std::size_t i = 1; i < added.size() && ordered; ++i) {
            ordered = compareChatSections(*added[i - 1], *added[i]) <= 0;
        }
        _stream.addToPresent(std::move(added));
        if (!ordered) {
            _stream.reorder(&compareChatSections);
        }
    }
    // Nothing after this may use positions from `delta` or the old baseline.
    _baseline.advance(all, *delta);
    // Senders first met in this run join the marks, so a later change to their nickname or avatar
    // is noticed as well.
    for (auto it = _userMarks.constBegin(); it != _userMarks.constEnd(); ++it) {
        _syncedMarks.insert(it.key(), it.value());
    }
    return true;
}

} // namespace tovik
