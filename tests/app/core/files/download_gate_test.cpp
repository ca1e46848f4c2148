#include "app/core/files/download_gate.h"
#include "tests/support/run_task.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::waitUntil;

// Requests the slot for `fileId` and notes, in `granted`, when it gets it.
class Requests {
public:
    explicit Requests(DownloadGate& gate) : _gate(gate) {}

    void request(const QString& fileId, std::int64_t priority) {
        _running.push_back(run(fileId, priority));
    }

    std::vector<QString> granted;
    std::vector<QString> preempted;

private:
    QCoro::Task<void> run(QString fileId, std::int64_t priority) {
        // Named first: g++ 12 destroys a lambda made inside a co_await expression twice.
        auto onPreempt = [this, fileId] { preempted.push_back(fileId); };
        auto slot = _gate.acquire(fileId, priority, onPreempt);
        co_await std::move(slot);
        granted.push_back(fileId);
    }

    DownloadGate& _gate;
    std::vector<QCoro::Task<void>> _running;
};

TEST(DownloadGate, WaitersAreServedByPriorityTheNewestFirstAmongEquals) {
    DownloadGate gate;
    Requests requests(gate);
    requests.request("holder", 5);
    requests.request("a", 1);
    requests.request("b", 3);
    requests.request("c", 1);
    requests.request("d", 3);
    EXPECT_EQ(gate.holder(), QString("holder"));
    EXPECT_EQ(gate.waiters(), (std::vector<QString>{"d", "b", "c", "a"}));
    EXPECT_TRUE(requests.preempted.empty()) << "lower priorities preempted the holder";

    for (const char* next : {"holder", "d", "b", "c"}) {
        gate.release(QString::fromLatin1(next));
    }
    ASSERT_TRUE(waitUntil([&] { return requests.granted.size() == 5; }));
    EXPECT_EQ(requests.granted, (std::vector<QString>{"holder", "d", "b", "c", "a"}));
}

TEST(DownloadGate, OnlyAStrictlyMoreUrgentWaiterPreemptsTheHolder) {
    DownloadGate gate;
    Requests requests(gate);
    requests.request("holder", 0);
    requests.request("same", 0);
    EXPECT_TRUE(requests.preempted.empty());
    requests.request("urgent", 200);
    EXPECT_EQ(requests.preempted, std::vector<QString>{"holder"});

    // Raising the holder above every waiter keeps it; lowering it again preempts it again.
    gate.setPriority("holder", 300);
    EXPECT_EQ(requests.preempted.size(), 1U);
    gate.setPriority("holder", 100);
    EXPECT_EQ(requests.preempted.size(), 2U);
    // A waiter raised above the holder goes to the front and preempts.
    gate.setPriority("same", 250);
    EXPECT_EQ(gate.waiters(), (std::vector<QString>{"same", "urgent"}));
    EXPECT_EQ(requests.preempted.size(), 3U);
    // An unknown id changes nothing and checks nothing.
    gate.setPriority("nobody", 1000);
    EXPECT_EQ(requests.preempted.size(), 3U);

    for (const char* next : {"holder", "same", "urgent"}) {
        gate.release(QString::fromLatin1(next));
    }
    ASSERT_TRUE(waitUntil([&] { return requests.granted.size() == 3; }));
}

TEST(DownloadGate, AReleaseByAnyoneButTheHolderChangesNothing) {
    DownloadGate gate;
    Requests requests(gate);
    requests.request("holder", 0);
    requests.request("waiter", 0);
    gate.release("waiter");
    EXPECT_EQ(gate.holder(), QString("holder"));
    EXPECT_EQ(gate.waiters(), std::vector<QString>{"waiter"});
    gate.release("holder");
    EXPECT_EQ(gate.holder(), QString("waiter"));
    ASSERT_TRUE(waitUntil([&] { return requests.granted.size() == 2; }));
    gate.release("waiter");
    EXPECT_EQ(gate.holder(), std::nullopt);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
