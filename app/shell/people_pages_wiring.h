#pragma once

#include "app/pages/groups/groups_account.h"
#include "app/pages/people/people_account.h"

#include <cstdint>
#include <memory>

namespace tovik {

class App;
class AppSession;

// The people and group screens' view of the account current when it is made, answered from
// its account graph and services (one object serves both kinds of screen).
std::shared_ptr<PeopleAccount> makePeopleAccount(AppSession& session);
std::shared_ptr<GroupsAccount> makeGroupsAccount(AppSession& session);

// What the people and group screens reach of the running application: the session, the
// router (chats open on "/c/{dialogId}", profiles on "/u/{uid}"), toasts, the clipboard and the
// file dialog for a group's new picture.
PeopleContext makePeopleContext(App& app);
GroupsContext makeGroupsContext(App& app);

} // namespace tovik
