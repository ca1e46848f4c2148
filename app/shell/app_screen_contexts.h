#pragma once

#include "vexo/src/navi/screen.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tovik {

struct ChatContext;
struct HomeContext;

// What an error panel's retry awaits after a time-out or an unreachable service: the current
// account's forced reconnection (nothing without an account).
std::function<QCoro::Task<void>()> appSessionReconnect();

// What a chat screen is given of the application object: the current account's dialog, the
// connection state, toasts, the message text size and the clipboard.
ChatContext appChatContext();

// What the home screen is given of the application object once there is one: the current
// account, the chat route, the pin menu and toasts; the Contacts and Settings panels are
// plugged in here as they land.
HomeContext appHomeContext();

// The home screen over `appHomeContext`.
std::shared_ptr<vexo::Screen> makeHomePage();

} // namespace tovik
