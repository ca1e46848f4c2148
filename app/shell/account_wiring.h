#pragma once

namespace tovik {

class AccountSession;

// Creates every account service of a graph that was just bound and plugs them into its
// start-up reading, catch-up and notifications: the production choice of
// `SessionSettings::wireBoundServices`.
void wireAccountServices(AccountSession& graph);

} // namespace tovik
