/*
 * Answers user lookups from the account database on each call, copying the row into a map whose
 * nodes never move, so a pointer handed out earlier shows the newest row read.
 */
#include "app/core/dialogs/stored_people.h"

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"

namespace tovik {

QCoro::Task<bool> StoredPeople::hydrateUsers(std::vector<std::int64_t>) {
    co_return false;
}

const proto::User* StoredPeople::knownUser(std::int64_t uid) const {
    if (!_account.bound() || _account.retired()) {
        return nullptr;
    }
    auto stored = _account.db().getUser(uid);
    if (!stored) {
        return nullptr;
    }
    // Assigning in place keeps pointers handed out before valid.
    auto& kept = _stored[uid];
    kept = std::move(*stored);
    return &kept;
}

} // namespace tovik
