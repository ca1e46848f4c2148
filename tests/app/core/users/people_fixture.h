#pragma once

#include "app/core/bots/commands_service.h"
#include "app/core/dialogs/dialog_services.h"
#include "app/core/groups/disbanded_groups.h"
#include "app/core/groups/group_members_service.h"
#include "app/core/groups/groups_service.h"
#include "app/core/users/user_service.h"
#include "app/shell/account_wiring.h"
#include "tests/app/core/dialogs/dialogs_test_support.h"

namespace tovik::test {

// One user signed in against the simulator with the production account wiring, after the
// catch-up of the sign-in has settled.
class PeopleTest : public SessionTest {
protected:
    void signInWired(const char* username, const char* password) {
        start(wireAccountServices);
        signIn(username, password);
        ASSERT_TRUE(waitUntil([&] { return settled(graph()); }));
    }

    // The catch-up swept the dialogs, contacts and groups and nothing is loading any more.
    static bool settled(AccountSession& graph) {
        auto& bag = graph.services();
        const auto& users = bag.get<UserService>();
        const auto& groups = bag.get<GroupsService>();
        return graph.catchUps() > 0 && graph.dialogServices().dialogs.sweeps() > 0 &&
               groups.sweeps() > 0 && !groups.loading() && !users.loadingContacts() &&
               users.contactsOffset() > 0;
    }

    UserService& users() { return graph().services().get<UserService>(); }
    GroupsService& groups() { return graph().services().get<GroupsService>(); }
    GroupMembersService& members() { return graph().services().get<GroupMembersService>(); }
    CommandsService& commands() { return graph().services().get<CommandsService>(); }
    DisbandedGroups& disbanded() { return graph().services().get<DisbandedGroups>(); }
    std::int64_t ownUid() { return graph().auth().user()->uid(); }

    // The held group of that name, or null.
    const proto::Group* groupNamed(const QString& name) {
        for (const auto& group : groups().groupsById()) {
            if (group.name() == name) {
                return groups().group(group.gid());
            }
        }
        return nullptr;
    }
};

} // namespace tovik::test
