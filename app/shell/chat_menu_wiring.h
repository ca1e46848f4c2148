#pragma once

#include "app/pages/chat/chat_message_ops.h"

namespace tovik {

class AppSession;

// The chat screen's message actions over the running application: its router, the account's
// dialogs, the forward picker, the toasts and the first web host of message links.
ChatMenuHooks appChatMenuHooks();

// The forward picker of `session`'s current account, pushed with `push`: the picked dialog id.
QCoro::Task<std::optional<QString>>
pickForwardTargetWith(std::function<vexo::ScreenResult(vexo::ScreenPtr)> push, AppSession& session);

} // namespace tovik
