// When the chat screen of a group loads its member list: once on opening, then once per
// member stamp that differs from the last completed load's, never twice for one stamp at a time.

#include "app/models/chat/chat_member_loads.h"
#include "vexo/src/async/promise.h"

#include <QCoreApplication>

#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// Loads that end when the test says so, each recording the stamp current when it started.
struct HeldMemberLoads {
    std::int64_t stamp = 0;
    std::deque<vexo::Promise<void>> running;
    std::vector<std::int64_t> startedAt;
    int loadedCalls = 0;

    ChatMemberLoads make() {
        return ChatMemberLoads([this] { return stamp; }, [this] { return load(); },
                               [this] { ++loadedCalls; });
    }
    QCoro::Task<void> load() {
        startedAt.push_back(stamp);
        vexo::Promise<void> held;
        running.push_back(held);
        co_await held.result();
    }
    void finishOldest() {
        vexo::Promise<void> held = running.front();
        running.pop_front();
        held.complete();
        QCoreApplication::processEvents();
    }
    void failOldest() {
        vexo::Promise<void> held = running.front();
        running.pop_front();
        held.fail(std::make_exception_ptr(std::runtime_error("refused")));
        QCoreApplication::processEvents();
    }
};

TEST(ChatMemberLoadsTest, OneLoadPerStampWhileItRunsAndAgainOnlyWhenTheStampMoves) {
    HeldMemberLoads loads;
    loads.stamp = 5;
    ChatMemberLoads members = loads.make();

    // Updates before anything happened: the stamp differs from 0 but a load runs already.
    members.start();
    members.follow();
    members.follow();
    EXPECT_EQ(loads.startedAt, (std::vector<std::int64_t>{5}));
    EXPECT_EQ(members.running(), std::optional<std::int64_t>(5));

    loads.finishOldest();
    EXPECT_EQ(members.loadedStamp(), 5);
    EXPECT_EQ(loads.loadedCalls, 1);
    EXPECT_FALSE(members.running());
    members.follow();
    EXPECT_EQ(loads.startedAt.size(), 1u) << "the same stamp is not loaded again";

    // The members changed: one load for the new stamp, however many updates follow.
    loads.stamp = 9;
    members.follow();
    members.follow();
    EXPECT_EQ(loads.startedAt, (std::vector<std::int64_t>{5, 9}));
    loads.failOldest();
    EXPECT_EQ(members.loadedStamp(), 9) << "a refused list is not asked for again";
    EXPECT_EQ(loads.loadedCalls, 2);
    members.follow();
    EXPECT_EQ(loads.startedAt.size(), 2u);
}

TEST(ChatMemberLoadsTest, ALoadEndingAfterTheScreenClosedRecordsNothing) {
    HeldMemberLoads loads;
    loads.stamp = 3;
    {
        ChatMemberLoads members = loads.make();
        members.start();
        members.close();
        loads.stamp = 4;
        members.follow();
        EXPECT_EQ(loads.startedAt.size(), 1u) << "a closed screen starts nothing";
        loads.finishOldest();
        EXPECT_EQ(members.loadedStamp(), 0);
        EXPECT_EQ(loads.loadedCalls, 0);
    }
    // A load still running when its screen is gone ends without touching it.
    {
        ChatMemberLoads members = loads.make();
        members.start();
    }
    loads.finishOldest();
    EXPECT_EQ(loads.loadedCalls, 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
