#pragma once

#include <QHash>
#include <QSet>
#include <QString>

#include <cstdint>

namespace tovik {

class AccountSession;

// The groups dismissed by somebody else during this graph's life and the dialogs dropped for
// each. While a gid is listed here the dialog list ignores records of that group; when the group
// is stored again, its dialogs may queue messages again.
class DisbandedGroups {
public:
    explicit DisbandedGroups(AccountSession& account) : _account(account) {}

    bool contains(std::int64_t gid) const { return _gids.contains(gid); }
    // Lists the gid, tells the application shell, drops the group's dialogs (with their queued
    // messages) and rebuilds. A dialog whose open chat shows that the user was removed stays
    // until that chat closes: the user may be added back before, and find it all still there.
    void tearDown(std::int64_t gid);
    // When the gid is listed: unlists it and lets its dropped dialogs queue messages again.
    // Answers whether it was listed.
    bool revive(std::int64_t gid);

private:
    AccountSession& _account;
    QSet<std::int64_t> _gids;
    QHash<std::int64_t, QSet<QString>> _droppedDialogIds;
};

} // namespace tovik
