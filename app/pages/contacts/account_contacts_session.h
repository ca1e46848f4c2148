#pragma once

#include "app/pages/contacts/contacts_session.h"

#include <memory>

namespace tovik {

class AccountSession;
class AppSession;

// The contacts panel's view of the account graph that was current when it was made, answered
// from its users, groups, member lists and dialogs. Once the graph is no longer current (a
// logout, another account) it lists nothing.
class AccountContactsSession final : public ContactsSession {
public:
    explicit AccountContactsSession(AppSession& session);

    vexo::Emitter& changes() override;
    bool current() const override;
    bool staff() const override;
    std::vector<ContactEntry> contacts() const override;
    std::vector<GroupEntry> groups() const override;
    std::optional<int> cachedMemberCount(std::int64_t gid) override;
    QCoro::Task<void> loadMembers(std::int64_t gid) override;
    QCoro::Task<QString> dialogWithUser(std::int64_t uid) override;
    QCoro::Task<std::optional<QString>> dialogOfGroup(std::int64_t gid) override;

private:
    // The graph while it is current, bound and not gone; else null.
    AccountSession* graph() const;

    AppSession& _session;
    std::shared_ptr<AccountSession> _graph;
};

} // namespace tovik
