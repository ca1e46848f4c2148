// The add-friend search and add against a scripted account: what a customer and a staff
// account may find, the refusals' texts and adding oneself.

#include "app/net/rpc_exceptions.h"
#include "app/pages/people/add_friend_view_model.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

#include <set>

using namespace tovik;
using tovik::test::runTask;

namespace {

class FakePeopleChanges final : public vexo::Emitter {};

class FakePeopleAccount final : public PeopleAccount {
public:
    vexo::Emitter& changes() override { return emitter; }
    bool current() const override { return true; }
    std::int64_t selfUid() const override { return 1; }
    bool staff() const override { return isStaff; }
    const proto::User* knownUser(std::int64_t) const override { return nullptr; }
    bool isContact(std::int64_t uid) const override { return contacts.contains(uid); }
    QCoro::Task<std::optional<proto::User>> searchUser(QString query) override {
        queries << query;
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return answer;
    }
    QCoro::Task<void> addContact(std::int64_t uid) override {
        added.push_back(uid);
        if (failure) {
            std::rethrow_exception(failure);
        }
        co_return;
    }
    QCoro::Task<QString> directDialog(std::int64_t uid) override {
        co_return QStringLiteral("p") + QString::number(uid);
    }

    FakePeopleChanges emitter;
    bool isStaff = false;
    std::set<std::int64_t> contacts;
    std::optional<proto::User> answer;
    std::exception_ptr failure;
    QStringList queries;
    std::vector<std::int64_t> added;
};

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
    const Case cases[] = {
        {false, proto::UserType::normal, false},
        {false, proto::UserType::admin, true},
        {true, proto::UserType::normal, true},
        {true, proto::UserType::bot, true},
    };
    for (const Case& c : cases) {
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
    runTask(model.search(QStringLiteral("   ")));
    EXPECT_TRUE(account->queries.isEmpty());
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
        account->isStaff = true;
        account->answer = personOf(c.uid, proto::UserType::normal);
        int closes = 0;
        bool toldSelf = false;
        AddFriendViewModel model(account, [&] { ++closes; }, [&](auto phrase) {
            toldSelf = phrase == &AppLocalizations::cannotAddYourself;
        });
        runTask(model.search(QStringLiteral("u")));
        account->failure = c.failure;
        runTask(model.add());
        EXPECT_EQ(closes, c.closes);
        EXPECT_EQ(model.fault(), c.fault);
        EXPECT_EQ(toldSelf, c.toldSelf);
        EXPECT_EQ(account->added.size(), c.sent);
        EXPECT_FALSE(model.adding() && c.closes == 0) << "usable again after a failure";
    }
}

} // namespace
