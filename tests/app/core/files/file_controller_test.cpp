// The per-file state that views watch, and `ensureFile`, against the simulator's file host.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_controller.h"
#include "app/core/files/file_errors.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Uploader and reader are given the same fixed pair, since the reader must decrypt what the
// uploader encrypted.
const QByteArray kKey(32, '\x07');
const QByteArray kIv(16, '\x09');

// What a download needs besides key and IV: the id that the upload returned and the MD5 of the
// plain bytes.
struct Asset {
    QString fileId;
    QByteArray checksum;
};

// Uploads go through the first account, `env.files()`, and downloads through `reader`, the service
// of a second account with a database of its own. A file that was just uploaded therefore still
// starts as remote for the reader.
class FileControllerTest : public ::testing::Test {
protected:
    void SetUp() override { reader = env.otherAccount(); }

    // Runs a whole upload and returns once the host has the file. The id doubles as file name and
    // message-free upload key, so it must be unique within a test. The seed follows from the size,
    // so files of different sizes usually differ in content too: 100,000 gives 90 and 10,000 gives
    // 9.
    Asset upload(const QString& id, qsizetype size) {
        const QByteArray plain = patternedBytes(size, size % 97);
        runTask(env.files().persistUploadRow({.uploadId = id,
                                              .source = env.userFile(id, plain),
                                              .fileType = proto::FileType::image,
                                              .name = id,
                                              .key = kKey,
                                              .iv = kIv}));
        return {runTask(env.files().retryUpload(id)).fileId, crypto::md5(plain)};
    }

    // Every status the controller shows from now on, in order.
    std::vector<FileResourceStatus> follow(FileController& controller) {
        statuses.clear();
        // The listener writes into the fixture and reads the controller by reference, so both must
        // outlive the notifications. Progress is recorded only when the state can give one.
        controller.addListener([this, &controller] {
            statuses.push_back(controller.state().status);
            if (const auto progress = controller.state().progress()) {
                progressSeen.push_back(*progress);
            }
        });
        return {};
    }

    // Members are destroyed in reverse order, so `reader` goes before `env`, which owns the client
    // and the database that it was built on.
    FileTestEnv env;
    std::unique_ptr<FileService> reader;
    std::vector<FileResourceStatus> statuses;
    std::vector<double> progressSeen;
};

TEST_F(FileControllerTest, TheStateFollowsATransferFromRemoteThroughFetchingToLocal) {
    const Asset asset = upload(QStringLiteral("pic.jpg"), 2 * 1024 * 1024);
    const auto controller = reader->fileController(asset.fileId);
    EXPECT_EQ(controller->state().status, FileResourceStatus::remote);
    // Listening has to begin before the request, or the change to fetching could be missed and the
    // first recorded status would be another one.
    follow(*controller);

    controller->requestDownload(asset.checksum, kIv, kKey, QStringLiteral("pic.jpg"));
    ASSERT_TRUE(waitUntil([&] { return controller->state().status == FileResourceStatus::local; }));
    // Progress may notify any number of times while the status stays fetching, so only the first
    // and last entries and a minimum of two are fixed.
    ASSERT_GE(statuses.size(), 2U);
    EXPECT_EQ(statuses.front(), FileResourceStatus::fetching);
    EXPECT_EQ(statuses.back(), FileResourceStatus::local);
    EXPECT_FALSE(progressSeen.empty());
    // Equal neighbours pass; a value that falls back does not.
    EXPECT_TRUE(std::is_sorted(progressSeen.begin(), progressSeen.end()));
    // The id stands unescaped here, which matches the cache layout only while the host hands out
    // ids made of characters that `encodeFileId` keeps.
    EXPECT_EQ(controller->state().path,
              env.cacheRoot() + u'/' + asset.fileId + QStringLiteral("/pic.jpg"));
    EXPECT_EQ(controller->state().progress(), std::nullopt);
    // Each `fileController` call is paired with one `release`, which is what lets the service let
    // go of the controller.
    controller->release();
}

TEST_F(FileControllerTest, AFailedDownloadShowsItsError) {
    // No upload made this id, so the host cannot serve it and the download has to fail.
    const auto controller = reader->fileController(QStringLiteral("0badf11e"));
    controller->requestDownload({}, kIv, kKey, QStringLiteral("x.bin"));
    ASSERT_TRUE(
        waitUntil([&] { return controller->state().status == FileResourceStatus::failed; }));
    // The state holds the exception itself, so a view can tell a file that is gone from a failure
    // worth another try.
    EXPECT_THROW(std::rethrow_exception(controller->state().error), FileNoLongerAvailable);
    EXPECT_EQ(controller->state().received, 0);
    controller->release();
}

TEST_F(FileControllerTest, EnsureFileAsksAgainAfterAPreemption) {
    const Asset slow = upload(QStringLiteral("slow.bin"), 100'000);
    const Asset urgent = upload(QStringLiteral("urgent.bin"), 10'000);
    // The delay keeps the slow transfer unfinished long enough for the urgent request to push it
    // aside.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, slow.fileId}, {.delay = 2s});
    const auto controller = reader->fileController(slow.fileId);
    const auto first =
        controller->requestDownload(slow.checksum, kIv, kKey, QStringLiteral("slow.bin"));
    // This asks for a file that is already being fetched, at priority 0, so that the urgent
    // download below outranks it.
    auto ensured =
        reader->ensureFile(slow.fileId, slow.checksum, kIv, kKey, QStringLiteral("slow.bin"), 0);
    // The transfer is under way: its request reached the file host.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : env.sim().httpRequests()) {
            if (request.route == gwsim::HttpRoute::download && request.fileId == slow.fileId) {
                return true;
            }
        }
        return false;
    }));

    // Priority 200 beats 0, so the running job ends as preempted. The job object stays in that
    // state, as the check on `first` shows, while `ensureFile` asks for the file again and still
    // delivers its location.
    reader->downloadFile(urgent.fileId, urgent.checksum, kIv, kKey, QStringLiteral("u.bin"), 200);
    const db::FileLocation location = runTask(std::move(ensured));
    EXPECT_EQ(first->status(), FileDownloadStatus::preempted);
    EXPECT_EQ(location.path, env.cacheRoot() + u'/' + slow.fileId + QStringLiteral("/slow.bin"));
    // The state belongs to the file and not to one job, so the controller turns local although the
    // job it started was preempted.
    ASSERT_TRUE(waitUntil([&] { return controller->state().status == FileResourceStatus::local; }));
    controller->release();
}

TEST_F(FileControllerTest, CancellingThroughAControllerLeavesADownloadThatEnsureFileWaitsFor) {
    const Asset asset = upload(QStringLiteral("doc.pdf"), 50'000);
    // Holds the answer back for 300 ms, so the cancel below meets a download that is still
    // running.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, asset.fileId}, {.delay = 300ms});
    const auto controller = reader->fileController(asset.fileId);
    const auto download =
        controller->requestDownload(asset.checksum, kIv, kKey, QStringLiteral("doc.pdf"));
    auto ensured =
        reader->ensureFile(asset.fileId, asset.checksum, kIv, kKey, QStringLiteral("doc.pdf"), 0);
    // Cancelling withdraws only the controller's own wish. `ensureFile` was called before and
    // still waits for the same job, so the job keeps running and the state stays fetching.
    controller->cancelDownload();
    EXPECT_EQ(download->status(), FileDownloadStatus::downloading);
    EXPECT_EQ(controller->state().status, FileResourceStatus::fetching);
    EXPECT_NO_THROW(runTask(std::move(ensured)));
    controller->release();
}

TEST_F(FileControllerTest, ViewsOfOneFileShareOneControllerUntilTheLastRelease) {
    const auto first = reader->fileController(QStringLiteral("f"));
    const auto second = reader->fileController(QStringLiteral("f"));
    EXPECT_EQ(first, second);
    // Holders are counted: two calls make 2, this release leaves 1, the third call makes 2 again
    // and gets the same controller, and the next two releases reach 0. The release after that must
    // not disturb the count for later callers.
    first->release();
    const auto third = reader->fileController(QStringLiteral("f"));
    EXPECT_EQ(third, first);
    third->release();
    second->release();
    second->release(); // one too many: nothing happens
    const auto fresh = reader->fileController(QStringLiteral("f"));
    EXPECT_NE(fresh, first);
    fresh->release();
}

TEST_F(FileControllerTest, CachedFilesTurnLocalOnceTheWarmUpKnowsTheCacheRoot) {
    const QString fileId = QStringLiteral("cached-1");
    // The path is built with the production layout function, so the file lies where the service
    // will look for it.
    const QString path = files::cacheFilePath(env.cacheRoot(), fileId, QStringLiteral("a.txt"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile(path).open(QIODevice::WriteOnly);
    // The row is given the id and the name but no folder, so the full path can be worked out only
    // once the cache root is known.
    env.db().putCacheFileLocation(fileId, QStringLiteral("a.txt"), QDateTime::currentDateTime());
    // The restart replaces the service and keeps the database, so nothing held in memory can
    // answer for the file.
    env.restart();

    const auto controller = env.files().fileController(fileId);
    // Asked before the warm-up, the controller can only say remote.
    EXPECT_EQ(controller->state().status, FileResourceStatus::remote);
    int notified = 0;
    controller->addListener([&] { ++notified; });
    env.files().hydrateFromDb();
    // Exactly one notification: status and path change together, and a view never sees local
    // without a path.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(controller->state().status, FileResourceStatus::local);
    EXPECT_EQ(controller->state().path, path);
    controller->release();
}

TEST(FileResourceState, ProgressStaysWithinOneAndTheBookmarkIsNoDifference) {
    struct Case {
        std::int64_t received;
        std::optional<std::int64_t> total;
        std::optional<double> progress;
    };
    // A missing total and a total of 0 both give no progress, which also avoids dividing by zero.
    // 25 of 100 gives 0.25, and 150 of 100 is capped at 1.0.
    const Case cases[] = {
        {10, std::nullopt, std::nullopt},
        {10, 0, std::nullopt},
        {0, 100, 0.0},
        {25, 100, 0.25},
        {150, 100, 1.0},
    };
    for (const auto& c : cases) {
        FileResourceState state;
        state.status = FileResourceStatus::fetching;
        state.received = c.received;
        state.total = c.total;
        EXPECT_EQ(state.progress(), c.progress) << c.received;
    }
    FileResourceState a;
    a.status = FileResourceStatus::local;
    a.path = QStringLiteral("/x");
    FileResourceState b = a;
    // A state that differs only in its bookmark counts as equal, whereas a different path does
    // not.
    b.bookmark = QByteArray("mark");
    EXPECT_TRUE(stateEqual(a, b));
    b.path = QStringLiteral("/y");
    EXPECT_FALSE(stateEqual(a, b));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
