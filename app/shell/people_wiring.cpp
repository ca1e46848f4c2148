#include "app/shell/people_wiring.h"

#include "app/core/bots/commands_service.h"
#include "app/core/files/avatar_upload.h"
#include "app/core/groups/disbanded_groups.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/session/account_session.h"
#include "app/core/session/session_auth.h"
#include "app/core/users/user_service.h"
#include "app/models/system_lines.h"

namespace tovik {

namespace {

// What the decision whether a system message shows a line needs: the signed-in user and the
// names the user service holds. Whether a line exists never depends on a pinned message's
// preview, so this view has none.
class PeopleNames final : public AccountView {
public:
    PeopleNames(AccountSession& account, const UserService& users)
        : _account(account), _users(users) {}

    std::optional<std::int64_t> ownUid() const override {
        const auto& own = _account.auth().user();
        return own ? std::optional<std::int64_t>(own->uid()) : std::nullopt;
    }
    const proto::User* knownUser(std::int64_t uid) const override { return _users.user(uid); }
    std::optional<QString> pinnedPreview(const QString&, std::int64_t,
                                         const AppLocalizations&) const override {
        return std::nullopt;
    }

private:
    AccountSession& _account;
    const UserService& _users;
};

void plugIntoSession(AccountSession& graph, UserService& users, GroupsService& groups) {
    auto& hooks = graph.hooks();
    hooks.hydrate.push_back([&users] { users.hydrateFromDb(); });
    hooks.hydrate.push_back([&groups] { groups.hydrateFromDb(); });
    hooks.cacheUser = [&users](const proto::User& user) { users.cacheUser(user); };
    hooks.catchUp.contacts = [&users] { return users.loadContacts(); };
    hooks.catchUp.groups = [&groups] { return groups.loadGroups(); };
    hooks.catchUp.profiles = [&users] {
        return CatchUpLoads::Load(
            [&users, uids = users.catchUpProfileUids()] { return users.refreshProfiles(uids); });
    };
}

// Whether a system message shows a line, with the names the user service holds.
class PeopleSystemLines final : public SystemLinePeer {
public:
    PeopleSystemLines(AccountSession& account, const UserService& users) : _names(account, users) {}

    bool systemLineShows(const proto::Message& message,
                         const proto::Dialog& dialog) const override {
        return systemLineOf(systemMessageOf(message), _names, dialog).has_value();
    }

private:
    PeopleNames _names;
};

} // namespace

PeoplePeers wirePeopleServices(AccountSession& graph) {
    auto& bag = graph.services();
    auto& users = bag.adopt(std::make_unique<UserService>(graph));
    auto& disbanded = bag.adopt(std::make_unique<DisbandedGroups>(graph));
    // The member lists look groups up through the bag: the groups service is made after them.
    auto& members = bag.adopt(std::make_unique<GroupMembersService>(
        graph, users, [&bag](std::int64_t gid) -> const proto::Group* {
            const auto* groups = bag.find<GroupsService>();
            return groups ? groups->group(gid) : nullptr;
        }));
    auto& groups = bag.adopt(std::make_unique<GroupsService>(graph, members, disbanded));
    bag.adopt(std::make_unique<CommandsService>(graph, users));
    auto& systemLines = bag.adopt(std::make_unique<PeopleSystemLines>(graph, users));
    plugIntoSession(graph, users, groups);
    // Profile and group pictures are encoded and uploaded by the account's file service.
    const AvatarUploader avatars = [&graph](QByteArray image, QString prefix) {
        return encodeAndUploadAvatar(std::move(image), graph, std::move(prefix));
    };
    users.setAvatarUploader(avatars);
    groups.setAvatarUploader(avatars);
    return {users, groups, systemLines};
}

} // namespace tovik
