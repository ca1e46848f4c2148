// The contract of one upload drive: it runs once however often it is started, its result
// settles exactly once, and a failure carries a code and the detail it is about.

#include "app/core/files/file_errors.h"
#include "app/core/files/upload_job.h"
#include "app/core/http/http_client.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/support/run_task.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Builds UploadJob directly on the file service, without retryUpload, to test its life cycle. A
// row is registered first, the job is made from its id, start sets the drive going, and result and
// outcome report how it ended. Failing tests compare the exception that result throws with the
// stored outcome, since both must tell the same story.
constexpr std::uint16_t kUploadFiles = 121;

const QByteArray kKey(32, '\x17');
const QByteArray kIv(16, '\x29');

class UploadJobTest : public ::testing::Test {
protected:
    std::shared_ptr<UploadJob> registeredJob(const QString& uploadId, qsizetype size) {
        const QString source =
            env.userFile(uploadId + QStringLiteral(".bin"), patternedBytes(size));
        runTask(env.files().persistUploadRow({.uploadId = uploadId,
                                              .source = source,
                                              .fileType = proto::FileType::document,
                                              .name = QStringLiteral("a.pdf"),
                                              .key = kKey,
                                              .iv = kIv}));
        // The job is returned unstarted, so that a test can still script faults or damage the row
        // before the drive begins.
        return std::make_shared<UploadJob>(env.files(), uploadId);
    }

    // The failure the result settled with; what it threw must agree with the job's outcome.
    FileOutcome failureOf(const UploadJob& job) {
        try {
            runTask(job.result());
        } catch (...) {
            const FileOutcome thrown = outcomeOf(std::current_exception());
            // An outcome that is not set yet differs from any value, so this also fails if result
            // threw before the job had settled.
            EXPECT_EQ(job.outcome(), thrown);
            return thrown;
        }
        // FAIL cannot be used here, because it returns without a value and this function must
        // return one.
        ADD_FAILURE() << "the drive went through";
        return {};
    }

    FileTestEnv env;
};

TEST_F(UploadJobTest, StartingTwiceDrivesOnceAndTheResultSettlesOnce) {
    const auto job = registeredJob(QStringLiteral("once"), 70'000);
    EXPECT_FALSE(job->outcome());
    job->start();
    job->start();
    const UploadResult first = runTask(job->result());
    // A default FileOutcome means success, as opposed to the unset outcome checked before the
    // start.
    EXPECT_EQ(job->outcome(), FileOutcome{});
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 1);
    // A later waiter gets the same result; nothing runs again.
    EXPECT_EQ(runTask(job->result()), first);
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 1);
    EXPECT_EQ(job->progress()->value().phase, UploadPhase::done);
}

TEST_F(UploadJobTest, ACancelledDriveSettlesOnceWithTheCancelCode) {
    env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.delay = 200ms, .times = 0});
    // Six parts with at most four in flight leave at least two untaken when the cancel comes,
    // which is why the row must still list missing parts below.
    const auto job = registeredJob(QStringLiteral("stop"), 6 * 64 * 1024);
    job->start();
    ASSERT_TRUE(waitUntil([&] { return env.sim().putsInFlight() > 0; }));
    job->cancel();
    // A second cancel must neither change the outcome nor settle the result again.
    job->cancel();
    EXPECT_EQ(failureOf(*job), (FileOutcome{FileError::cancelled, {}}));
    EXPECT_EQ(failureOf(*job), (FileOutcome{FileError::cancelled, {}}));
    const auto row = env.db().getPendingUpload(QStringLiteral("stop"));
    ASSERT_TRUE(row && row->missingChunks);
    EXPECT_FALSE(row->missingChunks->empty()) << "the drive ran on after the cancel";
    EXPECT_EQ(job->progress()->value(), (UploadProgress{UploadPhase::needsUploadFiles, 0, 0}));
}

TEST_F(UploadJobTest, FailuresCarryTheirCodeAndWhatTheyAreAbout) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        FileOutcome expected;
    };
    // The refusals scripted by the first case stay in force for the others. Those still expect
    // codes of their own, because they fail before any part is sent.
    const Case cases[] = {
        {"parts always refused",
         [&] {
             env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.status = 403, .times = 0});
         },
         {FileError::partsRefused, QStringLiteral("refused")}},
        {"row gone",
         [&] { env.db().deletePendingUpload(QStringLiteral("gone")); },
         {FileError::uploadRowMissing, QStringLiteral("gone")}},
        // The upload's id, never the path of the user's file: the text reaches the logs.
        {"source gone",
         [&] { QFile::remove(env.db().getPendingUpload(QStringLiteral("unread"))->localPath); },
         {FileError::unreadable, QStringLiteral("unread")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected detail doubles as the upload id. The row has to exist before arrange runs,
        // since two of the cases delete the row or its source.
        const auto job = registeredJob(c.expected.detail, 10'000);
        c.arrange();
        job->start();
        EXPECT_EQ(failureOf(*job), c.expected);
    }
}

TEST_F(UploadJobTest, AFailureOfTheFileHostKeepsItsOwnTypeForTheQueue) {
    env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.status = 500, .times = 0});
    const auto job = registeredJob(QStringLiteral("host"), 10'000);
    job->start();
    // Waiters get the original exception type, while the outcome reduces it to the network code
    // plus its text. At 10,000 bytes there is one part, hence chunk 0.
    EXPECT_THROW(runTask(job->result()), HttpFailure);
    ASSERT_TRUE(job->outcome());
    EXPECT_EQ(job->outcome()->code, FileError::network);
    EXPECT_EQ(job->outcome()->detail, QStringLiteral("chunk 0 failed with 500"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
