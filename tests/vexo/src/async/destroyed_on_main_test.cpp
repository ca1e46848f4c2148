#include "vexo/src/async/destroyed_on_main.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// Where an object ended, told to the test after the object itself is gone.
struct EndLog {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = false;
    std::thread::id endedOn;
    bool joinedItself = false;
};

// An object that owns a worker thread and joins it when destroyed: destroyed on that very
// thread, the join would throw.
class WorkerOwner : public std::enable_shared_from_this<WorkerOwner> {
public:
    explicit WorkerOwner(std::shared_ptr<EndLog> log) : _log(std::move(log)) {}
    ~WorkerOwner() {
        const bool onWorker = _worker.get_id() == std::this_thread::get_id();
        if (onWorker) {
            _worker.detach();
        } else if (_worker.joinable()) {
            _worker.join();
        }
        std::lock_guard guard(_log->lock);
        _log->ended = true;
        _log->endedOn = std::this_thread::get_id();
        _log->joinedItself = onWorker;
        _log->changed.notify_all();
    }

    // The worker takes a strong reference, as a callback does to send an event, and keeps it
    // until `letGo` runs on it.
    void startHolding(std::function<void()> letGo) {
        _worker = std::thread([weak = weak_from_this(), letGo = std::move(letGo)] {
            auto self = weak.lock();
            letGo();
        });
    }

private:
    std::shared_ptr<EndLog> _log;
    std::thread _worker;
};

bool endedWithin(EndLog& log, int ms) {
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        {
            std::lock_guard guard(log.lock);
            if (log.ended) {
                return true;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

TEST(DestroyedOnMain, AWorkerThatLetsGoLastHandsTheObjectToTheMainThread) {
    auto log = std::make_shared<EndLog>();
    auto owner = makeDestroyedOnMain<WorkerOwner>(log);
    std::mutex gate;
    std::condition_variable changed;
    bool workerHolds = false;
    bool mainLetGo = false;
    // The worker holds its reference until the main thread has let go of its own.
    owner->startHolding([&] {
        std::unique_lock guard(gate);
        workerHolds = true;
        changed.notify_all();
        changed.wait(guard, [&] { return mainLetGo; });
    });
    {
        std::unique_lock guard(gate);
        changed.wait(guard, [&] { return workerHolds; });
    }
    owner.reset();
    {
        std::lock_guard guard(gate);
        mainLetGo = true;
    }
    changed.notify_all();

    ASSERT_TRUE(endedWithin(*log, 5000));
    EXPECT_EQ(log->endedOn, std::this_thread::get_id());
    EXPECT_FALSE(log->joinedItself);
}

TEST(DestroyedOnMain, TheMainThreadLettingGoLastDestroysAtOnce) {
    auto log = std::make_shared<EndLog>();
    auto owner = makeDestroyedOnMain<WorkerOwner>(log);
    EXPECT_EQ(owner->weak_from_this().lock(), owner) << "the object's own weak reference works";
    owner.reset();
    std::lock_guard guard(log->lock);
    EXPECT_TRUE(log->ended);
    EXPECT_EQ(log->endedOn, std::this_thread::get_id());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
