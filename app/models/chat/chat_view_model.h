#pragma once

#include "app/core/dialogs/chat_viewer.h"
#include "app/models/chat/chat_member_loads.h"
#include "app/models/chat/chat_sync_baseline.h"
#include "app/models/chat/message_selection.h"
#include "app/models/message.h"
#include "app/models/stream/stream_controller.h"
#include "shared/net/bytes.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tovik {

class ChatDialog;
class MessageMapper;
class MessageSection;

// A message the chat screen is asked to bring into view, and how.
struct LocateTarget {
    std::int64_t messageId = 0;
    SectionPlacement placement = SectionPlacement::nearest;
    bool announce = false; // "Jumped to message" once reached
    std::optional<QString> highlightQuery;
    bool operator==(const LocateTarget&) const = default;
};

// The state of one chat screen without its widgets: the dialog's message stream kept up to date
// with the held messages by a diff that touches only what changed, the first loads, locating
// and highlighting a message, read marking from what the stream shows, and the selection.
// Every continuation checks that the screen is still open: a screen closed mid-load writes
// nothing.
class ChatViewModel final : public vexo::Emitter, public vexo::HasWeak, public ChatViewer {
public:
    static constexpr std::chrono::milliseconds kScrollMarkInterval{200};
    static constexpr std::chrono::milliseconds kFlashFrame{16};

    struct Options {
        // Set when the chat opens for a message (a search hit, a link, a notification).
        std::optional<LocateTarget> locate;
        // A link opened the chat for a message that was not held: the skeleton stays until the
        // refetch ends.
        bool linkedMessageMissing = false;
        std::function<void(const QString& text)> toast;
    };

    explicit ChatViewModel(ChatDialog& dialog);
    ChatViewModel(ChatDialog& dialog, Options options);
    ~ChatViewModel() override;

    // The screen was pushed: shows the stored messages, follows the dialog, loads.
    void start();
    // The screen became, or stopped being, the active one: viewer binding and read marking.
    void setActive(bool active);
    bool active() const { return _active; }
    // The screen was popped or closed: nothing that is still running writes anything.
    void close();
    bool closed() const { return _closed; }

    StreamController& controller() { return *_controller; }
    MessageSelection& selection() { return _selection; }
    vexo::ValueEmitter<bool>& removedFromGroup() { return _removedFromGroup; }
    std::int64_t ownUid() const;
    const proto::Dialog& dialog() const;

    bool loading() const { return _loading; }
    // The failure of the last load (never network trouble); null when none.
    std::exception_ptr loadError() const { return _loadError; }
    QCoro::Task<void> loadMessages();
    void retryLoadMessages();

    // The diff of the stream against the held messages.
    void syncMessages();
    // What a change of the dialog does (removal from the group, the diff, a pending locate);
    // for changes that reach the screen by another way than the dialog's notifications.
    void followChanges() { onUpdate(); }
    // The total order of sections: confirmed by id, then pending by client id, the removal
    // notice last.
    static int compareSections(const StreamSection& a, const StreamSection& b);

    // Locating.
    void scrollToMessage(std::int64_t messageId);
    // False, without effect, when the message is not held, does not show or has no section.
    bool locate(std::int64_t messageId, std::optional<QString> query = std::nullopt);
    void locateLinked(std::int64_t messageId);
    // The stream's insets changed: a message centred by a locate is centred again after the
    // next frame (or the pending locate tried again).
    void recentre();
    const std::optional<LocateTarget>& locateTarget() const { return _locateTarget; }

    // Read marking from the stream's scrolling.
    void onScroll();
    void onScrollEnd();
    bool isAtBottom() const override;
    std::int64_t maxVisibleMessageId() const override;

    // Sends the composer's text (trimmed; nothing when it is blank).
    bool submitText(const QString& text);

    // The message section of a message id, if the stream holds one.
    std::shared_ptr<MessageSection> sectionOf(std::int64_t messageId) const;

    // Runs of the diff and sections mapped so far (what tests and benchmarks watch).
    int syncRuns() const { return _syncRuns; }
    // Runs that walked every section (the others touched only what changed).
    int fullSyncRuns() const { return _fullSyncRuns; }

    const ChatMemberLoads& memberLoads() const { return *_memberLoads; }
    int mappedSections() const { return _mapped; }

    void dispose() override;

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

    QCoro::Task<void> firstLoad();
    void onUpdate();
    void followRemoval();
    void hydrate();
    void populateInitial(const std::vector<proto::Message>& messages);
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

    void scrollTo(LocateTarget target);
    QCoro::Task<void> attemptScroll(LocateTarget target);
    void flashHighlight(const std::shared_ptr<MessageSection>& section,
                        std::optional<QString> query);
    void stopFlashes();
    // Whether scrolling marks read now: while active and still a member.
    bool readsScroll() const { return _active && !_removedFromGroup.value() && !_closed; }

    ChatDialog& _dialog;
    Options _options;
    std::unique_ptr<StreamController> _controller;
    MessageSelection _selection;
    vexo::ValueEmitter<bool> _removedFromGroup{false};
    vexo::Dispose _listening;
    std::unique_ptr<ChatMemberLoads> _memberLoads;

    bool _started = false;
    bool _closed = false;
    bool _active = false;
    bool _viewerBound = false;
    bool _loading = true;
    std::exception_ptr _loadError;
    bool _linkedMessageMissing = false;

    std::optional<LocateTarget> _locateTarget;
    std::shared_ptr<MessageSection> _centredSection;
    std::optional<std::chrono::microseconds> _lastScrollMark;
    int _scrollEnds = 0;
    std::unordered_map<const MessageSection*, vexo::TimerPtr> _flashes;

    std::unordered_map<std::int64_t, MappedEntry> _mappedFrom;
    // The senders as one run of the diff sees them (emptied at the start of each run).
    mutable QHash<std::int64_t, UserMark> _userMarks;
    int _syncRuns = 0;
    int _fullSyncRuns = 0;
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
