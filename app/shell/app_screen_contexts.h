#pragma once

#include "vexo/src/navi/screen.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tovik {

struct ChatContext;

// What an error panel's retry awaits after a time-out or an unreachable service: the current
// account's forced reconnection (nothing without an account).
std::function<QCoro::Task<void>()> appSessionReconnect();

// What a chat screen is given of the application object: the current account's dialog, the
// connection state, toasts, the message text size and the clipboard.
ChatContext appChatContext();

// The home screen, given what it needs of the application object.
std::shared_ptr<vexo::Screen> makeHomePage();

} // namespace tovik
