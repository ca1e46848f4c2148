#pragma once

namespace vexo {
class XNotifications;
}

namespace tovik {

class AccountSession;

// Creates the push service and the message notifier of a graph that was just bound, after its
// people, preference and dialog services: the notifier shows banners and opens chats through
// the application object when there is one, and posts system notifications through
// `notifications`. The push service's hooks join the graph's start, logout and release.
void wireMessageNotifications(AccountSession& graph, vexo::XNotifications& notifications);

} // namespace tovik
