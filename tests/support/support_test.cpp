/*
 * Checks the task runner on a real event loop, with short real delays, and the temporary data root
 * against the process's actual environment. The tasks suspend on a timer, so their results and
 * exceptions arrive only after the runner has started waiting.
 */
#include "tests/support/run_task.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QStandardPaths>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>
#include <stdexcept>

using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

QCoro::Task<int> answerAfter(std::chrono::milliseconds delay) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
    co_return 42;
}

QCoro::Task<void> failAfterAWait() {
    // Suspends first, so the exception is thrown from a resumed coroutine and not during the
    // initial call.
    co_await answerAfter(1ms);
    throw std::logic_error("broken invariant");
}

TEST(RunTask, ReturnsTheValueOfASuspendingTask) {
    EXPECT_EQ(tovik::test::runTask(answerAfter(1ms)), 42);
}

TEST(RunTask, RethrowsTheTasksException) {
    EXPECT_THROW(tovik::test::runTask(failAfterAWait()), std::logic_error);
}

TEST(RunTask, GivesUpAfterItsLimit) {
    EXPECT_THROW(tovik::test::runTask(answerAfter(100ms), 10ms), tovik::test::TaskTimeout);
    // The abandoned task still finishes and frees itself once its timer fires.
    QElapsedTimer waited;
    waited.start();
    // 200 ms outlasts the task's 100 ms timer, so the task ends within this test.
    tovik::test::waitUntil([&] { return waited.hasExpired(200); });
}

TEST(TempDataRoot, RedirectsHomeAndXdgFoldersAndRestoresThem) {
    const QByteArray homeBefore = qgetenv("HOME");
    QString dataRoot;
    {
        // The inner scope ends the root's life before the last two checks; its path is copied out
        // for them.
        tovik::test::TempDataRoot root;
        dataRoot = root.path();
        EXPECT_TRUE(qgetenv("HOME").startsWith(QFile::encodeName(root.path())));
        EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        .startsWith(root.dataHome()));
        EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                        .startsWith(root.cacheHome()));
        EXPECT_TRUE(QDir(root.dataHome()).exists());
    }
    EXPECT_EQ(qgetenv("HOME"), homeBefore);
    EXPECT_FALSE(QDir(dataRoot).exists());
}

} // namespace TOVIK_UNITY_ID
} // namespace
