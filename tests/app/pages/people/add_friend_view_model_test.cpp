// The add-friend search and add against a scripted account: what a customer and a staff
// account may find, the refusals' texts and adding oneself.

#include "app/net/rpc_exceptions.h"
#include "app/pages/people/add_friend_view_model.h"
#include "tests/app/pages/people/fake_people_account.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <set>

using namespace tovik;
using tovik::test::FakePeopleAccount;
using tovik::test::runTask;

namespace {
namespace TOVIK_UNITY_ID {

// The message field holds 32 bits, hence the narrowing; the uids used here, 1 and 5, fit.
proto::User personOf(std::int64_t uid, proto::UserType type) {
    proto::User user;
    user.setUid(static_cast<std::int32_t>(uid));
    user.setType(type);
    return user;
}

TEST(AddFriendViewModelTest, CustomersFindOnlyOfficialAccountsStaffFindAnyone) {
    struct Case {
        bool staff;
        proto::UserType type;
        bool shown;
    };
    // The account answers with a person in every case, so a hidden result is the model's own
    // decision. Of the four, just the customer who hits a normal user is told that nobody was
    // found.
    const Case cases[] = {
        {false, proto::UserType::normal, false},
        {false, proto::UserType::admin, true},
        {true, proto::UserType::normal, true},
        {true, proto::UserType::bot, true},
    };
    for (const Case& c : cases) {
        // A new account for each case, so `queries` holds this search alone.
        auto account = std::make_shared<FakePeopleAccount>();
        account->isStaff = c.staff;
        account->answer = personOf(5, c.type);
        AddFriendViewModel model(account, {}, {});
        runTask(model.search(QStringLiteral("  carol ")));
        EXPECT_EQ(account->queries, QStringList{QStringLiteral("carol")}) << "sent trimmed";
        EXPECT_EQ(model.found().has_value(), c.shown) << c.staff << int(c.type);
        EXPECT_EQ(model.notFound(), !c.shown);
        EXPECT_TRUE(model.searched());
    }
}

TEST(AddFriendViewModelTest, BlankQueryDoesNothingAndAFailureShowsItsTextNotNotFound) {
    auto account = std::make_shared<FakePeopleAccount>();
    AddFriendViewModel model(account, {}, {});
    // Three spaces trim to nothing and the request is dropped before it reaches the account.
    runTask(model.search(QStringLiteral("   ")));
    EXPECT_TRUE(account->queries.isEmpty());
    // A failed search must not pass for an empty one: the user would believe that the person does
    // not exist.
    account->failure = std::make_exception_ptr(RpcTimeoutException(44, std::chrono::seconds(10)));
    runTask(model.search(QStringLiteral("x")));
    EXPECT_EQ(model.fault(), AddFriendFault::failed);
    EXPECT_FALSE(model.notFound());
}

TEST(AddFriendViewModelTest, AddClosesOnSuccessWordsA403AndRefusesOneself) {
    struct Case {
        std::int64_t uid;
        std::exception_ptr failure;
        int closes;
        std::optional<AddFriendFault> fault;
        bool toldSelf;
        std::size_t sent;
    };
    // A 403 has its own wording and a 500 gets the general one. Uid 1 is the fake's own selfUid(),
    // so that case ends in a message without any request.
    const Case cases[] = {
        {5, nullptr, 1, std::nullopt, false, 1},
        {5, std::make_exception_ptr(RpcServerException(42, 403)), 0, AddFriendFault::forbidden,
         false, 1},
        {5, std::make_exception_ptr(RpcServerException(42, 500)), 0, AddFriendFault::failed, false,
         1},
        {1, nullptr, 0, std::nullopt, true, 0},
    };
    for (const Case& c : cases) {
        auto account = std::make_shared<FakePeopleAccount>();
        // A customer would not be shown a normal user, and there would be nobody to add.
        account->isStaff = true;
        account->answer = personOf(c.uid, proto::UserType::normal);
        int closes = 0;
        bool toldSelf = false;
        // The phrase arrives as a pointer to a member of AppLocalizations, so it can be compared
        // without choosing a language. Any other phrase leaves `toldSelf` false.
        AddFriendViewModel model(
            account, [&] { ++closes; },
            [&](auto phrase) { toldSelf = phrase == &AppLocalizations::cannotAddYourself; });
        runTask(model.search(QStringLiteral("u")));
        // Set after the search, since the fake throws the same failure from searchUser() too and
        // the model would have found nobody.
        account->failure = c.failure;
        runTask(model.add());
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(model.fault(), c.fault);
        EXPECT_EQ(toldSelf, c.toldSelf);
        // The fake notes the uid before it throws, so a refused add still counts as one sent.
        EXPECT_EQ(account->added.size(), c.sent);
        // Checked for the cases that stay open; after a success the model may still report adding,
        // as its screen closes.
        EXPECT_FALSE(model.adding() && c.closes == 0) << "usable again after a failure";
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
