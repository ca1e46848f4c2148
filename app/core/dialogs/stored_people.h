#pragma once

#include "app/core/dialogs/account_peers.h"

#include <cstdint>
#include <map>

namespace tovik {

class AccountSession;

// The peers of dialogs wired on their own, without the people and preference services (as their
// tests and benchmarks wire them): users are read from the account database as stored and never
// fetched, no group is held, and the records meant for the absent services are dropped.
class StoredPeople : public UserPeer, public GroupPeer, public PreferencePeer {
public:
    explicit StoredPeople(AccountSession& account) : _account(account) {}

    AccountPeers peers() { return {*this, *this, *this, nullptr}; }

    QCoro::Task<bool> hydrateUsers(std::vector<std::int64_t> uids) override;
    bool isBotUser(std::int64_t) const override { return false; }
    void applyUser(const proto::User&) override {}
    void applyContact(const proto::Contact&) override {}
    // The pointer stays valid while this lives; the record is read again at each question.
    const proto::User* knownUser(std::int64_t uid) const override;

    bool holdsGroup(std::int64_t) const override { return false; }
    void fetchGroup(std::int64_t) override {}
    bool applyGroup(const proto::Group&) override { return false; }
    void purgeGroup(std::int64_t) override {}
    void tearDownDisbandedGroup(std::int64_t) override {}
    bool isDisbanded(std::int64_t) const override { return false; }
    void applyMemberDelta(std::int64_t, const proto::GroupMember&) override {}

    void writePreference(const proto::SharedPreference&) override {}

private:
    AccountSession& _account;
    mutable std::map<std::int64_t, proto::User> _stored;
};

} // namespace tovik
