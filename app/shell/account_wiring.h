#pragma once

namespace vexo {
class XNotifications;
}

namespace tovik {

class AccountSession;

// Creates every account service of a graph that was just bound and plugs them into its
// start-up reading, catch-up and notifications: the production choice of
// `SessionSettings::wireBoundServices`. System notifications go through the process's facade.
void wireAccountServices(AccountSession& graph);
// The same, with system notifications going through `notifications`.
void wireAccountServicesWith(AccountSession& graph, vexo::XNotifications& notifications);

} // namespace tovik
