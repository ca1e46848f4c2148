/*
 * Maps held records to stream sections and later decides which sections still stand for their
 * records. A run first tries the diff over the changes alone and falls back to the walk over every
 * section. For a confirmed message, the status is set in place, then the facts its section was
 * mapped from are compared with the same facts gathered now, and only a difference makes it map
 * again. Replacements are gathered first and put into the stream together. The cached user marks
 * serve one run, so populating and syncing both empty them before mapping.
 */
#include "app/models/chat/chat_stream_sync.h"

#include "app/core/records/record_extensions.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat/chat_dialog.h"
#include "app/models/message_mapper.h"
#include "app/models/stream/section_kinds.h"

#include <algorithm>

namespace tovik {
namespace {

// Joins the fields into one string so that two versions of a member compare in one step: Ann, with
// no nickname or avatar and not a bot, gives "Ann|||0". No member gives an empty string.
QString chatMemberPrint(const std::shared_ptr<Member>& member) {
    if (!member) {
        return {};
    }
    return member->name + QLatin1Char('|') + member->nickname.value_or(QString()) +
           QLatin1Char('|') + (member->avatarFile ? member->avatarFile->fileId() : QString()) +
           QLatin1Char('|') + (member->isBot ? QLatin1Char('1') : QLatin1Char('0'));
}

// The text "hi" with no asset and no envelope gives "hi||0"; an envelope counts only by being
// there.
QString chatContentPrint(const Message& message) {
    const MessageContent& content = message.content;
    return (content.rich ? content.rich->text() : QString()) + QLatin1Char('|') +
           (content.asset ? content.asset->fileId : QString()) + QLatin1Char('|') +
           (content.envelope ? QLatin1Char('1') : QLatin1Char('0'));
}

// The quoted sender is part of the print, so a message is also replaced when the person it quotes
// changes nickname or avatar.
QString chatIdentityPrint(const Message& message) {
    return chatMemberPrint(message.sender) + QLatin1Char('|') +
           chatMemberPrint(message.reply ? message.reply->sender : nullptr);
}

} // namespace

ChatStreamSync::ChatStreamSync(ChatDialog& dialog, StreamController& stream)
    : _dialog(dialog), _stream(stream) {}

void ChatStreamSync::populate(const std::vector<proto::Message>& messages) {
    _userMarks.clear();
    const MessageMapper mapper(_dialog.source(), l10n());
    // The index is filled before the first record is mapped, since a record may refer to one
    // further along the list, such as its edit. Records without a positive id stay out, as they
    // would share a key.
    HeldIndex index;
    index.reserve(static_cast<qsizetype>(messages.size()));
    for (const proto::Message& m : messages) {
        if (m.messageId() > 0) {
            index.insert(m.messageId(), &m);
        }
    }
    std::vector<StreamController::SectionPtr> sections;
    sections.reserve(messages.size());
    for (const proto::Message& m : messages) {
        if (!MessageMapper::renders(m)) {
            continue;
        }
        if (auto section = mapSection(mapper, m, std::nullopt, &index)) {
            sections.push_back(std::move(section));
        }
    }
    // The stream's history runs newest first: messages 1, 2, 3 are handed over as 3, 2, 1.
    std::reverse(sections.begin(), sections.end());
    _stream.addToHistory(std::move(sections));
}

void ChatStreamSync::sync() {
    ++_runs;
    // The marks must go before anything is compared. The check of the last run's senders reads
    // users through this cache, so marks left over would be compared with themselves and hide a
    // changed nickname.
    _userMarks.clear();
    _runOwnUid = _dialog.ownUid();
    const MessageMapper mapper(_dialog.source(), l10n());
    if (!syncChangesOnly(mapper)) {
        ++_fullRuns;
        syncEverything(mapper);
    }
    // Read after the run, so that sections the run itself added or replaced do not look like an
    // outside change next time and force the full walk.
    _syncedStructure = _stream.structureVersion();
}

ChatStreamSync::UserMark ChatStreamSync::userMark(std::int64_t uid) const {
    if (const auto cached = _userMarks.constFind(uid); cached != _userMarks.constEnd()) {
        return *cached;
    }
    // An unknown user keeps the default mark, with `known` false, and that answer is cached too.
    // When the user becomes known, the mark differs and the section counts as changed.
    UserMark mark;
    if (const proto::User* user = _dialog.source().knownUser(uid)) {
        mark = UserMark{true, user->nickname(),
                        proto::avatarFile(*user) ? proto::avatarFile(*user)->fileId() : QString(),
                        static_cast<int>(user->type())};
    }
    _userMarks.insert(uid, mark);
    return mark;
}

ChatStreamSync::MappedFrom ChatStreamSync::mappedFrom(const proto::Message& record,
                                                      const HeldIndex& index) const {
    const MessageSource& source = _dialog.source();
    MappedFrom from;
    from.content = record.content();
    if (record.messageId() > 0) {
        from.editInFlight = source.editInFlight(record.messageId());
    }
    // While the edit is not held, the time stays -1, so its arrival makes the facts differ.
    if (record.editMessageId() > 0) {
        if (const auto found = index.constFind(record.editMessageId()); found != index.constEnd()) {
            from.editTargetTime = (*found)->timestamp();
            from.editTargetContent = (*found)->content();
        }
    }
    from.sender = userMark(record.senderUid());
    if (record.repliedMessageId() > 0) {
        // The quoted id is recorded even when the quoted message is not held; the fields below
        // keep their defaults until it is.
        from.repliedId = record.repliedMessageId();
        if (const auto found = index.constFind(record.repliedMessageId());
            found != index.constEnd()) {
            const proto::Message& quoted = **found;
            from.replyShown = source.draws(quoted);
            from.repliedContent = quoted.content();
            from.repliedSender = userMark(quoted.senderUid());
        }
    }
    const std::int64_t id = record.messageId();
    // With a first message id of 100, message 99 lies before the history and message 100 does not.
    // A pending record with id 0 never does.
    from.beforeHistory = id > 0 && id < source.dialog().firstMessageId();
    return from;
}

bool ChatStreamSync::mappedUnchanged(const StreamSection& section, const proto::Message& record,
                                     const HeldIndex& index) const {
    const auto found = _mappedFrom.find(record.messageId());
    if (found == _mappedFrom.end()) {
        return false;
    }
    // The entry must be this very section (an expired entry keeps its control block, so a new
    // section never passes for an old one).
    const std::weak_ptr<StreamSection>& kept = found->second.section;
    // The pointer is only compared, never followed, once the lock is gone. An expired entry gives
    // null, which no section equals.
    const auto* current = kept.lock().get();
    if (current != &section) {
        return false;
    }
    return found->second.from == mappedFrom(record, index);
}

void ChatStreamSync::rememberMapped(const StreamController::SectionPtr& section,
                                    const proto::Message& record, const HeldIndex* index) {
    // Records without a positive id would share one entry, and system sections are compared by
    // what they show instead, so neither kind is remembered.
    if (record.messageId() <= 0 || !dynamic_cast<MessageSection*>(section.get())) {
        return;
    }
    if (index) {
        _mappedFrom[record.messageId()] = MappedEntry{section, mappedFrom(record, *index)};
    } else {
        _mappedFrom.erase(record.messageId());
    }
}

StreamController::SectionPtr ChatStreamSync::mapSection(const MessageMapper& mapper,
                                                        const proto::Message& record,
                                                        std::optional<QString> inheritBubbleKey,
                                                        const HeldIndex* index) {
    ++_mapped;
    StreamController::SectionPtr section = mapper.toSection(record, std::move(inheritBubbleKey));
    if (section) {
        rememberMapped(section, record, index);
    }
    return section;
}

void ChatStreamSync::refreshMessageSection(const MessageMapper& mapper,
                                           const StreamController::SectionPtr& section,
                                           const proto::Message& record, const HeldIndex& index,
                                           SectionReplacements& replacements) {
    auto* message = dynamic_cast<MessageSection*>(section.get());
    if (!message) {
        return;
    }
    // The status comes before the unchanged check because it is not among the mapped facts: it can
    // move while they all stay equal, and it needs no new section.
    if (message->senderUid() == _runOwnUid) {
        const MessageStatus status = mapper.statusOf(record);
        if (status != message->status.value()) {
            message->status.setValue(status);
        }
    }
    if (mappedUnchanged(*section, record, index)) {
        return;
    }
    // This already points the record's entry at `next`. If `next` is dropped below, the entry must
    // be turned back to the section that stays, or the following run would find it expired and map
    // the record again.
    auto next = mapSection(mapper, record, message->bubbleKey, &index);
    auto* nextMessage = dynamic_cast<MessageSection*>(next.get());
    if (!nextMessage) {
        return;
    }
    if (message->flyIn) {
        nextMessage->flyIn = message->flyIn;
    }
    const Message& before = message->message();
    const Message& after = nextMessage->message();
    if (chatContentPrint(before) != chatContentPrint(after) ||
        chatIdentityPrint(before) != chatIdentityPrint(after) ||
        before.stamp.editedAt != after.stamp.editedAt) {
        replacements.emplace_back(section.get(), std::move(next));
    } else {
        // The section stays: remember what it stands for now.
        rememberMapped(section, record, &index);
    }
}

void ChatStreamSync::refreshSystemSection(const MessageMapper& mapper,
                                          const StreamController::SectionPtr& section,
                                          const proto::Message& record,
                                          SectionReplacements& replacements) {
    const auto* system = dynamic_cast<const SystemSection*>(section.get());
    if (!system) {
        return;
    }
    // The mapper is called directly, so this mapping is not counted and leaves no entry. A record
    // that no longer gives a system section leaves the old one in place.
    auto next = mapper.toSection(record);
    const auto* nextSystem = dynamic_cast<const SystemSection*>(next.get());
    if (nextSystem && (nextSystem->text != system->text || nextSystem->joined != system->joined)) {
        replacements.emplace_back(section.get(), std::move(next));
    }
}

void ChatStreamSync::applyReplacements(SectionReplacements& replacements) {
    for (auto& [old, next] : replacements) {
        if (dynamic_cast<SystemSection*>(next.get())) {
            // The list must name the new section before `next` is moved away; otherwise it would
            // go on pointing at the replaced section, and later runs would not follow the new one.
            for (auto& weak : _systemSections) {
                if (weak.lock().get() == old) {
                    weak = next;
                }
            }
        }
        // `old` is a bare pointer, so a listed section has to be alive until its turn here, and
        // must not be listed twice.
        _stream.replace(*old, std::move(next));
    }
    replacements.clear();
}

} // namespace tovik
