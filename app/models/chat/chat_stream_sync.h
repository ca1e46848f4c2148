#pragma once

#include "app/models/chat/chat_sync_baseline.h"
#include "app/models/stream/stream_controller.h"
#include "shared/net/bytes.h"
#include "shared/proto/messages/common_data.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tovik {

class ChatDialog;
class MessageMapper;

// Keeps a chat's message stream up to date with the dialog's held messages by a diff that
// touches only what changed: it remembers what each confirmed message's section was mapped from
// and what the last run saw, so a run maps only the records that changed (and those that quote
// or edit them), and walks every section only when the change is one only that walk handles.
class ChatStreamSync {
public:
    ChatStreamSync(ChatDialog& dialog, StreamController& stream);
    ChatStreamSync(const ChatStreamSync&) = delete;
    ChatStreamSync& operator=(const ChatStreamSync&) = delete;

    // Fills the empty stream with `messages` (oldest first).
    void populate(const std::vector<proto::Message>& messages);
    // One run of the diff of the stream against the held messages.
    void sync();

    // Runs of the diff and sections mapped so far (what tests and benchmarks watch).
    int runs() const { return _runs; }
    // Runs that walked every section (the others touched only what changed).
    int fullRuns() const { return _fullRuns; }
    int mappedSections() const { return _mapped; }

private:
    // What a confirmed message's section was mapped from: when none of it moved, mapping the
    // message again would give the same section, so the diff skips it.
    struct UserMark {
        bool known = false;
        QString nickname;
        QString avatarFileId;
        int type = 0;
        bool operator==(const UserMark&) const = default;
    };
    struct MappedFrom {
        proto::Bytes content;
        std::int64_t editTargetTime = -1;
        proto::Bytes editTargetContent;
        std::optional<QByteArray> editInFlight;
        UserMark sender;
        std::int64_t repliedId = 0;
        bool replyShown = false;
        proto::Bytes repliedContent;
        UserMark repliedSender;
        bool beforeHistory = false;
        bool operator==(const MappedFrom&) const = default;
    };
    struct MappedEntry {
        std::weak_ptr<StreamSection> section;
        MappedFrom from;
    };
    // Qt's hash tables allocate their storage in blocks, not per entry: the diff builds them on
    // every run.
    using HeldIndex = QHash<std::int64_t, const proto::Message*>;
    using SectionReplacements =
        std::vector<std::pair<StreamSection*, StreamController::SectionPtr>>;

    StreamController::SectionPtr mapSection(const MessageMapper& mapper,
                                            const proto::Message& record,
                                            std::optional<QString> inheritBubbleKey,
                                            const HeldIndex* index);
    MappedFrom mappedFrom(const proto::Message& record, const HeldIndex& index) const;
    UserMark userMark(std::int64_t uid) const;
    bool mappedUnchanged(const StreamSection& section, const proto::Message& record,
                         const HeldIndex& index) const;
    void rememberMapped(const StreamController::SectionPtr& section, const proto::Message& record,
                        const HeldIndex* index);

    // The diff over every section; it leaves the baseline for the runs that follow.
    void syncEverything(const MessageMapper& mapper);
    // The diff over what changed since the last run; false, with nothing done, when the change
    // is one only the full walk handles.
    bool syncChangesOnly(const MessageMapper& mapper);
    void rememberSynced(const std::vector<proto::Message>& all);
    bool syncedContextHolds() const;
    // A confirmed message's section against its record: the status of an own message, and a
    // new section when what it was mapped from changed.
    void refreshMessageSection(const MessageMapper& mapper,
                               const StreamController::SectionPtr& section,
                               const proto::Message& record, const HeldIndex& index,
                               SectionReplacements& replacements);
    void refreshSystemSection(const MessageMapper& mapper,
                              const StreamController::SectionPtr& section,
                              const proto::Message& record, SectionReplacements& replacements);
    // The held records that `record` maps from (its latest edit and the message it quotes).
    HeldIndex neighbourIndex(const std::vector<proto::Message>& all, std::size_t appendedFrom,
                             const proto::Message& record) const;
    void applyReplacements(SectionReplacements& replacements);

    ChatDialog& _dialog;
    StreamController& _stream;

    std::unordered_map<std::int64_t, MappedEntry> _mappedFrom;
    // The senders as one run of the diff sees them (emptied at the start of each run).
    mutable QHash<std::int64_t, UserMark> _userMarks;
    int _runs = 0;
    int _fullRuns = 0;
    std::int64_t _runOwnUid = 0;
    int _mapped = 0;

    // What the last run of the diff saw, so the next can compare instead of walking everything.
    ChatSyncBaseline _baseline;
    std::uint64_t _syncedStructure = 0;
    std::int64_t _syncedOwnUid = 0;
    std::int64_t _syncedFirstMessageId = 0;
    QHash<std::int64_t, UserMark> _syncedMarks;
    QHash<QString, bool> _pendingClientIds; // of sections whose message has no id yet
    std::vector<std::weak_ptr<StreamSection>> _systemSections;
};

} // namespace tovik
