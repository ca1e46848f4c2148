#pragma once

#include "app/pages/forward/forward_session.h"

#include <memory>

namespace tovik {

class AccountSession;
class AppSession;

// The forward picker's view of the account graph that was current when it was made.
class AccountForwardSession final : public ForwardSession {
public:
    explicit AccountForwardSession(AppSession& session);

    bool current() const override;
    // A group chat is offered only while the account still holds the group: the group of a
    // chat the user was removed from (or that was disbanded) is no longer held.
    std::vector<ForwardTarget> targets() const override;

private:
    AppSession& _session;
    std::shared_ptr<AccountSession> _graph;
};

} // namespace tovik
