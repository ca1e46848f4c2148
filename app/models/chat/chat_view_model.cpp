/*
 * Drives one chat screen from opening to disposal. start shows the stored messages, subscribes to
 * the dialog and the language, and launches the first load; from then on each dialog notification
 * runs through onUpdate, which follows group removal, runs the diff and retries a pending locate.
 * Loads run as detached coroutines that may outlive the screen, so they hold a weak reference and
 * check it and `_closed` after each wait. close ends the activity but keeps the stream, while
 * dispose closes first and then tears everything down.
 */
#include "app/models/chat/chat_view_model.h"

#include "app/l10n/current_l10n.h"
#include "app/models/chat/chat_dialog.h"
#include "app/models/chat/chat_section_order.h"
#include "app/models/chat/chat_stream_sync.h"
#include "app/models/message_mapper.h"
#include "app/models/stream/section_kinds.h"
#include "app/net/rpc_exceptions.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

namespace tovik {
namespace {

const vexo::Logger& chatModelLog() {
    static const auto log = vexo::Log::tag(QStringLiteral("chat"));
    return log;
}

bool chatHasWindow(const proto::Dialog& dialog) {
    return dialog.firstMessageId() >= 1 && dialog.lastMessageId() > 0;
}

} // namespace

ChatViewModel::ChatViewModel(ChatDialog& dialog) : ChatViewModel(dialog, Options()) {}

ChatViewModel::ChatViewModel(ChatDialog& dialog, Options options)
    : _dialog(dialog)
    , _options(std::move(options))
    , _controller(std::make_unique<StreamController>())
    , _sync(std::make_unique<ChatStreamSync>(_dialog, *_controller))
    , _linkedMessageMissing(_options.linkedMessageMissing)
    , _locateTarget(_options.locate) {
    // The stream shows the held window only: scrolling to its oldest end loads nothing more.
    _controller->setLoadMoreHistory([] {});
    // The callbacks capture this directly; the loads are owned by this object and closed in close.
    _memberLoads = std::make_unique<ChatMemberLoads>([this] { return _dialog.memberStamp(); },
                                                     [this] { return _dialog.loadMembers(); },
                                                     [this] { notifyListeners(); });
}

ChatViewModel::~ChatViewModel() {
    dispose();
}

// The order counts: close stops updates, and stopFlashes needs the controller's sections, so it
// runs before the controller is disposed. The disposed check makes the destructor's call harmless
// after an explicit one.
void ChatViewModel::dispose() {
    if (disposed()) {
        return;
    }
    close();
    stopFlashes();
    _listening.dispose();
    _controller->dispose();
    _selection.dispose();
    vexo::Emitter::dispose();
}

std::int64_t ChatViewModel::ownUid() const {
    return _dialog.ownUid();
}

const proto::Dialog& ChatViewModel::dialog() const {
    return _dialog.source().dialog();
}

// ---- lifecycle

void ChatViewModel::start() {
    // Runs once at most, and not at all on a screen that was closed before it started.
    if (std::exchange(_started, true) || _closed) {
        return;
    }
    hydrate();
    _listening.addDispose(
        vexo::Emitter::subscribe(_dialog.changeSources(), [this] { onUpdate(); }));
    // System lines are worded when they are mapped; the diff maps them again in the new
    // language and replaces the lines whose wording changed.
    _listening.addDispose(vexo::subscribe(currentLanguage(), [this] {
        syncMessages();
        rewordRemovalNotice();
    }));
    _memberLoads->start();
    vexo::detach(firstLoad());
}

QCoro::Task<void> ChatViewModel::firstLoad() {
    const auto self = vexo::weak(this);
    co_await loadMessages();
    // `self` is tested first: if the model is gone, reading `_closed` would touch freed memory.
    if (!self || _closed) {
        co_return;
    }
    // loadMessages handles its own errors, so this diff and the locate below also happen after a
    // failed refresh.
    syncMessages();
    if (_locateTarget) {
        scrollTo(*_locateTarget);
    }
}

void ChatViewModel::setActive(bool active) {
    if (_active == active || _closed) {
        return;
    }
    _active = active;
    if (active) {
        // A removed member is not bound as viewer. `_viewerBound` remembers whether binding took
        // place, so that each unbind has its bind.
        if (!_removedFromGroup.value()) {
            _dialog.bindViewer(*this);
            _viewerBound = true;
        }
        if (_locateTarget) {
            scrollTo(*_locateTarget);
        }
    } else if (_viewerBound) {
        _dialog.unbindViewer(*this);
        _viewerBound = false;
    }
    notifyListeners();
}

void ChatViewModel::close() {
    // The exchange makes a second call do nothing, which lets dispose call this on a screen that
    // is already closed.
    if (std::exchange(_closed, true)) {
        return;
    }
    if (_viewerBound) {
        _dialog.unbindViewer(*this);
        _viewerBound = false;
    }
    _active = false;
    _memberLoads->close();
    _listening.dispose();
}

void ChatViewModel::hydrate() {
    const std::vector<proto::Message>& stored = _dialog.hydrate();
    // With nothing stored, `_loading` stays as it is and the first load decides what to show.
    if (stored.empty()) {
        return;
    }
    _sync->populate(stored);
    _loading = false;
    notifyListeners();
}

void ChatViewModel::onUpdate() {
    if (_closed) {
        return;
    }
    // Removal comes first, so the viewer binding and the notice are settled before the diff runs.
    // The locate is retried only once its section exists.
    followRemoval();
    _memberLoads->follow();
    syncMessages();
    if (_locateTarget && sectionOf(_locateTarget->messageId)) {
        scrollTo(*_locateTarget);
    }
}

void ChatViewModel::followRemoval() {
    const bool removed = _dialog.removedFromGroup();
    // Acting only on a transition keeps repeated notifications from adding a second notice or
    // binding the viewer twice.
    if (removed == _removedFromGroup.value()) {
        return;
    }
    _removedFromGroup.setValue(removed);
    if (removed) {
        _selection.clear();
        if (_viewerBound) {
            _dialog.unbindViewer(*this);
            _viewerBound = false;
        }
        _controller->addToPresent({std::make_shared<RemovedSection>(
            l10n().chatRemovedFromGroup(), vexo::clock().now().toMSecsSinceEpoch())});
    } else {
        if (RemovedSection* notice = removalNotice()) {
            _controller->remove(*notice);
        }
        // Back in the group, an inactive screen stays unbound; setActive binds it later.
        if (_active) {
            _dialog.bindViewer(*this);
            _viewerBound = true;
        }
    }
    notifyListeners();
}

RemovedSection* ChatViewModel::removalNotice() const {
    for (StreamSection* section : _controller->sections()) {
        if (auto* notice = dynamic_cast<RemovedSection*>(section)) {
            return notice;
        }
    }
    return nullptr;
}

void ChatViewModel::rewordRemovalNotice() {
    const RemovedSection* notice = removalNotice();
    if (!notice || notice->text == l10n().chatRemovedFromGroup()) {
        return;
    }
    // The old time is kept, so only the wording changes and not the moment of removal.
    _controller->replace(
        *notice, std::make_shared<RemovedSection>(l10n().chatRemovedFromGroup(), notice->timeMs));
}

// ---- loading

QCoro::Task<void> ChatViewModel::loadMessages() {
    const auto self = vexo::weak(this);
    // Loading shows only when the dialog has a window and the stream is empty. With first id 1,
    // last id 40 and no sections it is true; with sections it is false, unless a linked message is
    // still missing.
    bool loading = chatHasWindow(dialog());
    if (!_controller->empty() && !_linkedMessageMissing) {
        loading = false;
    }
    // Compared before the fields are overwritten, so listeners hear only of a real change,
    // including an old error being cleared.
    const bool changed = loading != _loading || _loadError != nullptr;
    _loading = loading;
    _loadError = nullptr;
    if (changed) {
        notifyListeners();
    }
    try {
        co_await _dialog.refresh();
        if (!self) {
            co_return;
        }
        if (!_closed) {
            // An empty stream is filled directly; one with sections goes through the diff, which
            // keeps what is already there.
            if (_controller->empty()) {
                _sync->populate(_dialog.messages());
            } else {
                syncMessages();
            }
        }
    } catch (const RpcUnavailableException&) {
        // Network trouble shows as the connection state, not as an error panel.
    } catch (const RpcTimeoutException&) {
    } catch (const std::exception& error) {
        // Only failures other than the two network kinds above are kept, and only while the screen
        // is open.
        if (self && !_closed) {
            chatModelLog().d("chat: loadMessages failed",
                             {{"error", QString::fromUtf8(error.what())}});
            _loadError = std::current_exception();
        }
    }
    if (!self) {
        co_return;
    }
    // Cleared whatever the outcome, so later reloads no longer show loading over existing
    // sections.
    _linkedMessageMissing = false;
    if (!_closed && (_loading || _loadError)) {
        _loading = false;
        notifyListeners();
    }
}

void ChatViewModel::retryLoadMessages() {
    vexo::detach(loadMessages());
}

// ---- the diff

void ChatViewModel::syncMessages() {
    if (!_closed) {
        _sync->sync();
    }
}

int ChatViewModel::compareSections(const StreamSection& a, const StreamSection& b) {
    return compareChatSections(a, b);
}

int ChatViewModel::syncRuns() const {
    return _sync->runs();
}

int ChatViewModel::fullSyncRuns() const {
    return _sync->fullRuns();
}

int ChatViewModel::mappedSections() const {
    return _sync->mappedSections();
}

// Searches history, then present. Sections that are collapsing are passed over, so a locate cannot
// aim at a message on its way out.
std::shared_ptr<MessageSection> ChatViewModel::sectionOf(std::int64_t messageId) const {
    const auto find = [messageId](const std::vector<StreamController::SectionPtr>& list)
        -> std::shared_ptr<MessageSection> {
        for (const auto& section : list) {
            auto message = std::dynamic_pointer_cast<MessageSection>(section);
            if (message && message->message().id == messageId &&
                section->removalProgress.value() == 0) {
                return message;
            }
        }
        return nullptr;
    };
    if (auto found = find(_controller->history())) {
        return found;
    }
    return find(_controller->present());
}

// ---- sending

bool ChatViewModel::submitText(const QString& text) {
    const QString trimmed = text.trimmed();
    // The caller learns from false that nothing was sent, be it for blank text, a closed screen or
    // a removed member.
    if (trimmed.isEmpty() || _closed || _removedFromGroup.value()) {
        return false;
    }
    // Set before sending, so the stream is already anchored at the bottom when the new message
    // arrives.
    _controller->setAnchor(StreamAnchor::bottom);
    _dialog.sendText(trimmed);
    return true;
}

} // namespace tovik
