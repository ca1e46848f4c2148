#pragma once

#include "app/core/dialogs/chat_viewer.h"
#include "app/models/chat/chat_member_loads.h"
#include "app/models/chat/message_selection.h"
#include "app/models/message.h"
#include "app/models/stream/stream_controller.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/dispose.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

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
class ChatStreamSync;
class MessageSection;
class RemovedSection;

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
    int syncRuns() const;
    // Runs that walked every section (the others touched only what changed).
    int fullSyncRuns() const;

    const ChatMemberLoads& memberLoads() const { return *_memberLoads; }
    int mappedSections() const;

    void dispose() override;

private:
    QCoro::Task<void> firstLoad();
    void onUpdate();
    void followRemoval();
    RemovedSection* removalNotice() const;
    void rewordRemovalNotice();
    void hydrate();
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
    std::unique_ptr<ChatStreamSync> _sync;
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
};

} // namespace tovik
