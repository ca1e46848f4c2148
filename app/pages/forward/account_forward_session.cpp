/*
 * Lists the chats a message can be forwarded to, for the account that was active at construction.
 * It shares ownership of that account's graph, and once the app has moved to another account
 * current() turns false and targets() comes back empty.
 */
#include "app/pages/forward/account_forward_session.h"

#include "app/core/dialogs/dialog_services.h"
#include "app/core/dialogs/dialogs_service.h"
#include "app/core/groups/account_people.h"
#include "app/core/groups/groups_service.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/users/user_service.h"

#include <stdexcept>

namespace tovik {

AccountForwardSession::AccountForwardSession(AppSession& session)
    : _session(session), _graph(session.accountPtr()) {}

bool AccountForwardSession::current() const {
    // Two null pointers would compare equal, so the graph is tested for null before it is used.
    return _session.accountPtr() == _graph && _graph && _graph->bound() && !_graph->gone();
}

std::vector<ForwardTarget> AccountForwardSession::targets() const {
    std::vector<ForwardTarget> targets;
    if (!current()) {
        return targets;
    }
    DialogServices* services = nullptr;
    try {
        services = &_graph->dialogServices();
    } catch (const std::logic_error&) {
        return targets; // bound, not wired yet
    }
    const AccountPeople people = AccountPeople::of(*_graph);
    const GroupsService* groups = _graph->services().find<GroupsService>();
    const UserService* users = _graph->services().find<UserService>();
    for (const auto& dialog : services->dialogs.joined()) {
        if (proto::isGroup(*dialog)) {
            // Without a GroupsService no group can be confirmed, so group chats are left out while
            // the others are still listed.
            const auto* target = std::get_if<proto::DialogTargetGid>(&dialog->target());
            if (!target || !groups || !groups->holds(target->gid) ||
                groups->isDisbanded(target->gid)) {
                continue;
            }
        }
        ForwardTarget entry;
        entry.dialogId = dialog->dialogId();
        entry.title = dialogTitle(people, *dialog);
        entry.avatarId = proto::avatarId(*dialog);
        entry.avatarFile = proto::dialogAvatarFile(people, *dialog);
        // Both flags keep their defaults when the user service or the avatar id is missing. A bot
        // is never marked official as well.
        if (proto::isP2p(*dialog) && users && entry.avatarId) {
            entry.bot = users->isBotUser(*entry.avatarId);
            entry.official = !entry.bot && users->isOfficialUser(*entry.avatarId);
        }
        targets.push_back(std::move(entry));
    }
    return targets;
}

} // namespace tovik
