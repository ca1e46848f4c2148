#pragma once

#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/navi/screen.h"

#include <QHash>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vexo {
class XRouter;
}

namespace tovik {

class AppSession;
class ChatPage;
class DialogBloc;
struct ChatContext;

// How the application opens and closes chat screens: by dialog id (bringing an open one
// forward, or waiting until the dialog is known), and when a group or a private dialog goes
// away (the session's three callbacks). A group the user was removed from while its chat was
// open stays, marked on its dialog state, for that chat to show until it closes.
class ChatScreens : public vexo::HasWeak {
public:
    using Toast = std::function<void(const QString& text)>;
    using ContextMaker = std::function<ChatContext()>;

    ChatScreens(vexo::XRouter& router, AppSession& session, ContextMaker context, Toast toast);
    ~ChatScreens();

    // Shows the dialog's chat (at a message when one is given): an open one comes forward;
    // a dialog the account does not know yet opens as soon as it does.
    void openChatById(const QString& dialogId, std::optional<std::int64_t> messageId = {});
    // Shows the dialog's chat centred on a linked message; `held` tells whether the account
    // held that message already (if not, the chat waits for it to be fetched).
    void openLinkedMessage(const QString& dialogId, std::int64_t messageId, bool held);
    // Closes every open chat screen of the dialog.
    void closeChat(const QString& dialogId);
    // The open chat screens, visible or hidden in a pane.
    std::vector<std::shared_ptr<ChatPage>> openChats() const;
    // The dialog of the topmost chat screen on display; none when no chat shows.
    std::optional<QString> topChatDialogId() const;
    std::optional<QString> pendingDialogId() const { return _pendingDialogId; }

    // The session's callbacks.
    void groupDisbanded(std::int64_t gid);
    bool removedFromGroup(std::int64_t gid, const proto::Dialog& dialog, bool swept);
    void p2pDialogRemoved(const QString& dialogId);

    // Closes the screens that `matches` (unless they `stay`) and those stacked over a matching
    // visible screen; whether a visible screen was closed.
    bool closePages(const std::function<bool(const vexo::Screen&)>& matches,
                    const std::function<bool(const vexo::Screen&)>& stays);

private:
    bool canOpen(const QString& dialogId) const;
    // Brings an open chat forward once the screens stacked over the panes agree to go; whether
    // it shows afterwards.
    QCoro::Task<bool> show(std::shared_ptr<ChatPage> chat);
    QCoro::Task<void> showAndScroll(std::shared_ptr<ChatPage> chat,
                                    std::optional<std::int64_t> messageId);
    QCoro::Task<void> showAndLocateLinked(std::shared_ptr<ChatPage> chat, std::int64_t messageId);
    void push(const QString& dialogId, std::optional<std::int64_t> messageId);
    void waitForPending();
    void sessionChanged();
    bool closeGroupPages(std::int64_t gid, bool honourSwept);
    // The state of a dialog the account holds; null when it holds none (or is gone).
    DialogBloc* blocOf(const QString& dialogId) const;

    vexo::XRouter& _router;
    AppSession& _session;
    ContextMaker _context;
    Toast _toast;
    std::optional<QString> _pendingDialogId;
    std::optional<std::int64_t> _pendingMessageId;
    vexo::Unsubscribe _pendingListener;
};

} // namespace tovik
