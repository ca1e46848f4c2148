// The contract of one download: its result settles exactly once, when its status leaves
// `downloading`, and a failure carries a code and the detail it is about.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_cache_layout.h"
#include "app/core/files/file_errors.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/support/run_task.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Uploads one 40,000-byte file with one account, downloads it with another and checks how the job
// ends: done, cancelled by its last holder, failed with a code, or stopped because the body
// exceeds a bound. SetUp leaves the file id and plaintext in the fixture, and fetch starts a job
// from them with a listener that records status changes and the highest received count. The tests
// await result() and compare the record with the one status expected. Tests that loop over cases
// reuse one fixture, so each turn resets the record and the scripted faults before it fetches.
const QByteArray kKey(32, '\x42');
const QByteArray kIv(16, '\x07');

class DownloadJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        reader = env.otherAccount();
        plain = patternedBytes(40'000);
        const QString source = env.userFile(QStringLiteral("f.bin"), plain);
        // retryUpload is given nothing but the upload id, so the row with the source, key and iv
        // has to be stored before it runs.
        runTask(env.files().persistUploadRow({.uploadId = QStringLiteral("f"),
                                              .source = source,
                                              .fileType = proto::FileType::document,
                                              .name = QStringLiteral("f.bin"),
                                              .key = kKey,
                                              .iv = kIv}));
        fileId = runTask(env.files().retryUpload(QStringLiteral("f"))).fileId;
    }

    // Starts the download through the reader and hooks up the recorder. The listener takes a raw
    // pointer because a shared one, held by the job's own listener, would keep the job alive
    // forever.
    std::shared_ptr<DownloadJob> fetch(QByteArray checksum,
                                       std::optional<std::int64_t> maxBytes = std::nullopt) {
        auto job = reader->downloadFile(fileId, checksum, kIv, kKey, QStringLiteral("f.bin"), 0,
                                        db::FileLocationKind::full, maxBytes);
        // Every change of status after the first is a second settlement.
        job->addListener([this, raw = job.get()] {
            // Keeps the peak and not the latest value, so a count that went past the bound shows
            // even if it fell afterwards.
            mostReceived = std::max(mostReceived, raw->received());
            // Notifications that leave the status alone add nothing: downloading, downloading,
            // done records just done.
            if (raw->status() != last) {
                statuses.push_back(raw->status());
                last = raw->status();
            }
        });
        return job;
    }

    FileTestEnv env;
    QByteArray plain;
    QString fileId;
    std::vector<FileDownloadStatus> statuses;
    // Starts at the status of a running job, so the record holds only what comes after it.
    FileDownloadStatus last = FileDownloadStatus::downloading;
    std::int64_t mostReceived = 0;
    // Goes first: its downloads stop notifying once it is gone.
    std::unique_ptr<FileService> reader;
};

TEST_F(DownloadJobTest, AFinishedDownloadSettlesOnceWithoutAnError) {
    const auto job = fetch(crypto::md5(plain));
    // A running job has no outcome at all, which differs from the default FileOutcome that stands
    // for success below.
    EXPECT_FALSE(job->outcome());
    EXPECT_EQ(runTask(job->result()), FileOutcome{});
    EXPECT_EQ(job->status(), FileDownloadStatus::done);
    job->cancel(); // too late: nothing changes
    // The result can be awaited again after it settled and gives the same value, here even after a
    // cancel.
    EXPECT_EQ(runTask(job->result()), FileOutcome{});
    EXPECT_EQ(statuses, std::vector{FileDownloadStatus::done});
}

TEST_F(DownloadJobTest, TheLastHolderCancellingSettlesOnceWithTheCancelCode) {
    // The delay holds the answer back for two seconds, so both cancels below reach a job that is
    // still running.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, fileId}, {.delay = 2s});
    const auto job = fetch(crypto::md5(plain));
    const auto second = reader->downloadFile(fileId, {}, kIv, kKey, QStringLiteral("f.bin"), 0);
    ASSERT_EQ(second, job) << "a running download is joined";

    // The joined request counts as a holder of its own although it passed no checksum. Two holders
    // need two cancels: the first leaves the job downloading, the second ends it.
    job->cancel();
    EXPECT_EQ(job->status(), FileDownloadStatus::downloading) << "another holder still wants it";
    job->cancel();
    EXPECT_EQ(job->status(), FileDownloadStatus::cancelled);
    EXPECT_EQ(runTask(job->result()), (FileOutcome{FileError::cancelled, {}}));
    EXPECT_THROW(std::rethrow_exception(job->error()), FileDownloadCancelled);
    // The run winds down without settling again.
    waitUntil([] { return false; }, 200ms);
    // The predicate above never holds, so that wait just runs the event loop for 200 ms. A second
    // settlement in that time would add an entry here.
    EXPECT_EQ(statuses, std::vector{FileDownloadStatus::cancelled});
    EXPECT_FALSE(reader->fileLocation(fileId));
}

TEST_F(DownloadJobTest, FailuresCarryTheirCodeAndWhatTheyAreAbout) {
    struct Case {
        const char* name;
        std::optional<gwsim::HttpFault> fault;
        bool wrongChecksum;
        FileOutcome expected;
    };
    // The detail depends on the code: a bad status carries the HTTP number as text, while a
    // checksum mismatch and a refused URL carry the file id.
    const Case cases[] = {
        {"bad checksum", std::nullopt, true, {FileError::checksumMismatch, fileId}},
        {"server error",
         gwsim::HttpFault{.status = 500},
         false,
         {FileError::badStatus, QStringLiteral("500")}},
        {"refused URL", gwsim::HttpFault{.status = 403}, false, {FileError::urlExpired, fileId}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        statuses.clear();
        // Without this reset, last would still be failed from the case before, the next failure
        // would look like no change and statuses would stay empty.
        last = FileDownloadStatus::downloading;
        env.sim().httpFaults().clear();
        if (c.fault) {
            env.sim().httpFaults().script({gwsim::HttpRoute::download, fileId}, *c.fault);
        }
        QByteArray checksum = crypto::md5(plain);
        if (c.wrongChecksum) {
            // Flipping one bit keeps the length and makes the checksum certain to differ from the
            // right one.
            checksum[0] = static_cast<char>(checksum[0] ^ 1);
        }
        const auto job = fetch(checksum);
        EXPECT_EQ(runTask(job->result()), c.expected);
        // The awaited result, the stored outcome and the exception turned back into an outcome
        // must all agree.
        EXPECT_EQ(job->outcome(), c.expected);
        EXPECT_EQ(outcomeOf(job->error()), c.expected);
        EXPECT_EQ(statuses, std::vector{FileDownloadStatus::failed});
    }
}

// A message declares its file's size, and the file host may serve more: the download stops once
// what it announces or what it has sent passes the bound, before writing past it, whatever shape
// the body has. A body of exactly the bound is the file.
TEST_F(DownloadJobTest, ABodyPastItsBoundStopsTheDownload) {
    const auto size = static_cast<std::int64_t>(plain.size());
    const FileOutcome tooLarge{FileError::tooLarge, fileId};
    struct Case {
        const char* why;
        gwsim::HttpFault shape;
        std::int64_t bound;
        FileOutcome expected;
    };
    // With 40,000 bytes, size - 1 is 39,999, so one byte too many must already fail, while a bound
    // of 40,000 must let the same body through.
    const Case cases[] = {
        {"a length over the bound", {}, size - 1, tooLarge},
        {"a chunked body over the bound", {.chunked = true}, size - 1, tooLarge},
        {"a body without a length over the bound", {.noContentLength = true}, size - 1, tooLarge},
        {"a chunked body far over the bound", {.chunked = true}, 1'000, tooLarge},
        {"a length at the bound", {}, size, {}},
        {"a chunked body at the bound", {.chunked = true}, size, {}},
        {"a body without a length at the bound", {.noContentLength = true}, size, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        statuses.clear();
        last = FileDownloadStatus::downloading;
        mostReceived = 0;
        env.sim().httpFaults().clear();
        gwsim::HttpFault shape = c.shape;
        shape.times = 0;
        env.sim().httpFaults().script({gwsim::HttpRoute::download, fileId}, shape);
        // The cases at the bound leave a finished file behind. If its location stayed known, the
        // next case would find it and transfer nothing.
        reader->invalidateLocation(fileId);
        const auto job = fetch(crypto::md5(plain), c.bound);
        EXPECT_EQ(runTask(job->result()), c.expected);
        // Checks the peak over the whole run, so a failing case must never have reported more than
        // its bound on the way, not just at the end.
        EXPECT_LE(mostReceived, c.bound);
        if (c.expected.ok()) {
            EXPECT_TRUE(reader->fileLocation(fileId));
            continue;
        }
        EXPECT_EQ(statuses, std::vector{FileDownloadStatus::failed});
        EXPECT_FALSE(reader->fileLocation(fileId));
        const auto location =
            files::cacheFilePath(env.cacheRoot(), fileId, QStringLiteral("f.bin"));
        // The partly received file must be gone too, not merely left unrecorded.
        EXPECT_FALSE(QFileInfo::exists(location + QStringLiteral(".tmp.enc")));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
