/*
 * Opens, raises and closes chat screens through the router. A request to open a chat looks first
 * for an unpopped ChatPage of that dialog and raises it through show(), which may suspend while
 * stacked screens are asked to leave. Failing that, openChatById pushes a new page, or parks the
 * request in the _pending fields until a session change lets sessionChanged push it. The group and
 * private dialog callbacks all close screens through closePages, differing in what matches and
 * what stays.
 */
#include "app/shell/chat_screens.h"

#include "app/core/dialogs/dialog_bloc.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/account_chat_dialog.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/groups/group_members_page.h"
#include "app/pages/peek/chat_peek_page.h"
#include "app/pages/peek/chat_peek_view.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/navi/x_router.h"

#include <algorithm>

namespace tovik {
namespace {

// Compares by identity, not by dialog, so a second screen of the same dialog does not count as
// this one.
bool chatScreenShows(const std::vector<vexo::ScreenPtr>& screens, const vexo::Screen* screen) {
    return std::any_of(screens.begin(), screens.end(),
                       [screen](const vexo::ScreenPtr& s) { return s.get() == screen; });
}

// The dialog a chat screen or a chat peek shows; none for any other screen.
std::optional<QString> chatDialogOf(const vexo::Screen& screen) {
    if (const auto* chat = dynamic_cast<const ChatPage*>(&screen)) {
        return chat->dialogId();
    }
    if (const auto* peek = dynamic_cast<const ChatPeekPage*>(&screen)) {
        return peek->dialogId();
    }
    return std::nullopt;
}

// The group a screen belongs to: a group's chat or peek, its details or its member list.
std::optional<std::int64_t> screenGroupOf(const vexo::Screen& screen) {
    if (const auto dialogId = chatDialogOf(screen)) {
        return proto::gidFromDialogId(*dialogId);
    }
    if (const auto* detail = dynamic_cast<const GroupDetailPage*>(&screen)) {
        return detail->gid();
    }
    if (const auto* members = dynamic_cast<const GroupMemberPage*>(&screen)) {
        return members->gid;
    }
    return std::nullopt;
}

} // namespace

ChatScreens::ChatScreens(vexo::XRouter& router, AppSession& session, ContextMaker context,
                         Toast toast)
    : _router(router), _session(session), _context(std::move(context)), _toast(std::move(toast)) {}

// The listener captures a bare `this`, so a subscription still waiting has to end before the
// object does.
ChatScreens::~ChatScreens() {
    if (_pendingListener) {
        _pendingListener();
    }
}

// The result holds shared pointers of its own, so callers can pop or push screens while looping
// over it.
std::vector<std::shared_ptr<ChatPage>> ChatScreens::openChats() const {
    std::vector<std::shared_ptr<ChatPage>> chats;
    for (const auto& screen : _router.hosted()) {
        if (auto chat = std::dynamic_pointer_cast<ChatPage>(screen); chat && !chat->popped()) {
            chats.push_back(std::move(chat));
        }
    }
    return chats;
}

std::optional<QString> ChatScreens::topChatDialogId() const {
    const std::vector<vexo::ScreenPtr> visible = _router.pages();
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        if (const auto* chat = dynamic_cast<const ChatPage*>(it->get()); chat && !chat->popped()) {
            return chat->dialogId();
        }
    }
    return std::nullopt;
}

bool ChatScreens::canOpen(const QString& dialogId) const {
    AccountSession& graph = _session.account();
    const SessionAuth& auth = graph.auth();
    // The dialog lookup comes last, so it runs only for an account that is signed in and
    // activated.
    return auth.signedIn() && auth.activated() && AccountChatDialog::holds(graph, dialogId);
}

void ChatScreens::push(const QString& dialogId, std::optional<std::int64_t> messageId) {
    _router.push(std::make_shared<ChatPage>(_context(), dialogId, messageId));
}

QCoro::Task<bool> ChatScreens::show(std::shared_ptr<ChatPage> chat) {
    if (chatScreenShows(_router.pages(), chat.get())) {
        _router.push(chat); // what is stacked over it goes
        co_return true;
    }
    // Screens stacked over a pane (an editor with unsaved changes) may refuse to go.
    std::vector<vexo::ScreenPtr> stacked;
    // Collected before the first wait, top first, because the stack can change while a screen is
    // asking the user. The shared pointers keep each screen valid until its turn.
    const auto& elements = _router.stack().elements();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (dynamic_cast<vexo::PaneStacked*>(it->get())) {
            stacked.push_back(*it);
        }
    }
    // This object may be destroyed during a wait. `self` is therefore tested after each one,
    // before _router is touched again.
    const auto self = vexo::weak(this);
    for (const auto& screen : stacked) {
        // It may have been closed while an earlier screen was being asked, and then has nothing
        // left to agree to.
        if (screen->popped()) {
            continue;
        }
        const bool mayLeave = co_await dynamic_cast<vexo::PaneStacked&>(*screen).mayLeave();
        if (!self || !mayLeave) {
            co_return false;
        }
    }
    // The chat itself can close during the waits. The stacked screens have already agreed to go,
    // so they are popped here, but the closed chat is not pushed again and the caller learns that
    // nothing shows.
    if (chat->popped()) {
        for (const auto& screen : stacked) {
            if (!screen->popped()) {
                screen->pop();
            }
        }
        co_return false;
    }
    _router.push(chat); // an open screen comes forward
    co_return true;
}

QCoro::Task<void> ChatScreens::showAndScroll(std::shared_ptr<ChatPage> chat,
                                             std::optional<std::int64_t> messageId) {
    const bool shown = co_await show(chat);
    // A refusal leaves the chat where it was, without scrolling it. No member is used after the
    // wait, so this object may be gone by now.
    if (shown && messageId) {
        chat->scrollToMessage(*messageId);
    }
}

void ChatScreens::openChatById(const QString& dialogId, std::optional<std::int64_t> messageId) {
    for (const auto& chat : openChats()) {
        if (chat->dialogId() == dialogId) {
            vexo::detach(showAndScroll(chat, messageId));
            return;
        }
    }
    if (canOpen(dialogId)) {
        push(dialogId, messageId);
        return;
    }
    // There is one slot, so a later request replaces an earlier one: asking for A and then B while
    // neither can open leaves only B. The message id is overwritten too, even with none.
    _pendingDialogId = dialogId;
    _pendingMessageId = messageId;
    waitForPending();
}

QCoro::Task<void> ChatScreens::showAndLocateLinked(std::shared_ptr<ChatPage> chat,
                                                   std::int64_t messageId) {
    // Screens stacked over the chat's pane may refuse to go: then the link opens nothing.
    if (co_await show(chat)) {
        chat->locateLinked(messageId);
    }
}

void ChatScreens::openLinkedMessage(const QString& dialogId, std::int64_t messageId, bool held) {
    for (const auto& chat : openChats()) {
        if (chat->dialogId() == dialogId) {
            vexo::detach(showAndLocateLinked(chat, messageId));
            return;
        }
    }
    // Unlike openChatById, this does not test canOpen or wait: the page is pushed at once and
    // `held` tells it how to treat the message.
    _router.push(ChatPage::linked(_context(), dialogId, held, messageId));
}

void ChatScreens::waitForPending() {
    // One subscription serves successive requests, since sessionChanged reads the pending dialog
    // at the time it runs.
    if (_pendingListener) {
        return;
    }
    _pendingListener = vexo::subscribe(_session, [this] { sessionChanged(); });
}

void ChatScreens::sessionChanged() {
    if (!_pendingDialogId) {
        return;
    }
    const auto stopWaiting = [this] {
        _pendingDialogId.reset();
        _pendingMessageId.reset();
        // The field is emptied before the call, so the destructor cannot unsubscribe a second time
        // and a later request subscribes afresh.
        if (auto unsubscribe = std::exchange(_pendingListener, {})) {
            unsubscribe();
        }
    };
    // A sign-out drops the request, so it does not open under whichever account signs in next.
    if (!_session.account().auth().signedIn()) {
        stopWaiting();
        return;
    }
    if (canOpen(*_pendingDialogId)) {
        // Copied first because stopWaiting clears both fields. Waiting ends before the push, so a
        // session change during the push finds nothing pending.
        const QString dialogId = *_pendingDialogId;
        const auto messageId = _pendingMessageId;
        stopWaiting();
        push(dialogId, messageId);
    }
}

void ChatScreens::closeChat(const QString& dialogId) {
    for (const auto& chat : openChats()) {
        if (chat->dialogId() == dialogId) {
            chat->pop();
        }
    }
}

bool ChatScreens::closePages(const std::function<bool(const vexo::Screen&)>& matches,
                             const std::function<bool(const vexo::Screen&)>& stays) {
    // Taken before anything is popped; both the stacking walk and the returned value depend on
    // what was on display at the start.
    const std::vector<vexo::ScreenPtr> visible = _router.pages();
    // The screens stacked over a matching screen.
    std::vector<vexo::ScreenPtr> above;
    bool overMatch = false;
    // Walks from bottom to top. With chat A, an editor, chat B and a viewer, and only A matching,
    // the editor is collected, B ends the run and the viewer stays. A match starts a run even when
    // `stays` keeps it, so the screens over a kept chat still close.
    for (const auto& screen : visible) {
        if (matches(*screen)) {
            overMatch = true;
        } else if (chatDialogOf(*screen)) {
            overMatch = false;
        } else if (overMatch) {
            above.push_back(screen);
        }
    }
    std::vector<vexo::ScreenPtr> closing;
    // Hosted screens include those hidden in a pane, so a match closes even when it is not on
    // display.
    for (const auto& screen : _router.hosted()) {
        if (!screen->popped() && matches(*screen) && !stays(*screen)) {
            closing.push_back(screen);
        }
    }
    const bool visibleClosed = std::any_of(closing.begin(), closing.end(), [&](const auto& s) {
        return chatScreenShows(visible, s.get());
    });
    // Popped from the top down, before the matching screens beneath them.
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        (*it)->pop();
    }
    for (const auto& screen : closing) {
        screen->pop();
    }
    return visibleClosed;
}

DialogBloc* ChatScreens::blocOf(const QString& dialogId) const {
    const std::shared_ptr<AccountSession> account = _session.accountPtr();
    if (!account || account->gone() || !account->bound()) {
        return nullptr;
    }
    try {
        return account->dialogServices().dialogs.existingBloc(dialogId);
    } catch (const std::logic_error&) {
        return nullptr; // the dialog services are not wired yet
    }
}

bool ChatScreens::closeGroupPages(std::int64_t gid, bool honourSwept) {
    // A screen without a group yields an empty optional, which equals no gid, so it never matches.
    return closePages([gid](const vexo::Screen& screen) { return screenGroupOf(screen) == gid; },
                      [this, honourSwept](const vexo::Screen& screen) {
                          const auto* chat = dynamic_cast<const ChatPage*>(&screen);
                          if (!chat) {
                              return false;
                          }
                          const DialogBloc* bloc = blocOf(chat->dialogId());
                          const auto& mark = bloc ? bloc->removal() : std::nullopt;
                          // Only a chat marked as removed can stay. With honourSwept a swept mark
                          // no longer protects it: groupDisbanded closes such a chat but keeps one
                          // marked without the sweep, while removedFromGroup keeps both.
                          return mark && !(honourSwept && mark->swept);
                      });
}

void ChatScreens::groupDisbanded(std::int64_t gid) {
    if (closeGroupPages(gid, true) && _toast) {
        _toast(l10n().chatGroupDisbanded());
    }
}

// Marks the open chats first and closes pages second, because closeGroupPages reads those marks to
// decide which chats stay. The result tells whether a chat of the group was open, not whether
// marking worked.
bool ChatScreens::removedFromGroup(std::int64_t gid, const proto::Dialog& dialog, bool swept) {
    std::vector<std::shared_ptr<ChatPage>> collected;
    for (const auto& chat : openChats()) {
        const auto chatGid = proto::gidFromDialogId(chat->dialogId());
        if (chatGid && *chatGid > 0 && *chatGid == gid) {
            collected.push_back(chat);
        }
    }
    const std::vector<vexo::ScreenPtr> visible = _router.pages();
    bool anyVisible = false;
    for (const auto& chat : collected) {
        DialogBloc* bloc = blocOf(chat->dialogId());
        if (bloc && bloc->markRemoved(dialog, swept)) {
            if (ChatViewModel* model = chat->model()) {
                model->followChanges(); // the screen shows that the user is no longer a member
            }
        }
        anyVisible = anyVisible || chatScreenShows(visible, chat.get());
    }
    // A swept removal with no chat of the group on display closes nothing and shows no toast. In
    // the other cases closeGroupPages is called first in the condition, so it runs whatever
    // anyVisible says. The toast is for a visible page that closed, such as the member list, with
    // no chat on display to show the change.
    if (!(swept && !anyVisible)) {
        if (closeGroupPages(gid, false) && !anyVisible && _toast) {
            _toast(l10n().chatNoLongerMember());
        }
    }
    return !collected.empty();
}

void ChatScreens::p2pDialogRemoved(const QString& dialogId) {
    // Matches chats and peeks of the dialog, keeps none of them and ignores the result, so no
    // toast appears.
    closePages([&dialogId](const vexo::Screen& screen) { return chatDialogOf(screen) == dialogId; },
               [](const vexo::Screen&) { return false; });
}

} // namespace tovik
