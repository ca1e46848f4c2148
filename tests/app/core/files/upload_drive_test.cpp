// The upload drive end to end against the simulator's file host: encrypted parts in parallel,
// resumption after a restart, roll-backs on refused parts, cancellation and the start-up sweep.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/files/file_errors.h"
#include "app/net/rpc_exceptions.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Runs whole uploads through FileService against the simulator and checks each from several sides:
// the bytes the host stored, the request and PUT counts, the stored upload row and the service's
// console lines. A test registers a row, scripts the host's faults, then awaits retryUpload; one
// test hands over bytes through uploadBytes instead. The row carries state from one drive to the
// next, so the resumption tests stop a drive, read the row, restart the service and drive again.
// Faults must be scripted before the drive starts, and a queued message must exist before
// hydratePendingUploads runs.
constexpr std::uint16_t kUploadFiles = 121;
constexpr std::uint16_t kCompleteFile = 123;

// Fixed 32-byte key and 16-byte IV, so that a test can compute the expected ciphertext itself.
const QByteArray kKey =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray kIv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// Encrypts the whole file in one pass. When the stored file equals this, the parts, though sent in
// parallel, join into one continuous cipher stream in the right order.
QByteArray encrypted(const QByteArray& plain, const QByteArray& key = kKey,
                     const QByteArray& iv = kIv) {
    return crypto::CtrCipher(key, iv).transform(plain);
}

// Hidden files are listed too, so a leftover with a leading dot would still fail an emptiness
// check; subfolders are left out.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

class UploadDriveTest : public ::testing::Test {
protected:
    // Registers `plain` as a file of the user's own and answers its upload id.
    QString registerUserFile(const QString& uploadId, const QByteArray& plain,
                             const QByteArray& key = kKey) {
        const QString source = env.userFile(uploadId + QStringLiteral(".bin"), plain);
        // The row must be stored before retryUpload, which is given nothing but the id. An empty
        // key makes the upload a plain one, even though an IV is still passed.
        runTask(env.files().persistUploadRow({.uploadId = uploadId,
                                              .source = source,
                                              .fileType = proto::FileType::document,
                                              .name = QStringLiteral("report.pdf"),
                                              .key = key,
                                              .iv = kIv}));
        // The path of the user's file, for tests that check it is still there after the upload.
        return source;
    }

    // Keeps the upload in the outgoing queue, so that the start-up sweep leaves it.
    void queueMessageFor(const QString& uploadId) {
        PendingMessage message;
        message.dialogId = QStringLiteral("U-1-2");
        message.clientMessageId = uploadId;
        message.type = PendingMessageType::file;
        // This field ties the message to the upload row; the client message id merely happens to
        // be the same.
        message.uploadId = uploadId;
        message.state = PendingSendState::WaitingForNetwork;
        env.db().upsertPendingMessage(message);
    }

    // Every PUT waits a little, so that the parts of a pass are in flight together.
    void slowPuts(std::chrono::milliseconds delay = 150ms) {
        // With times = 0 the script never runs out. Call this after scripting a fault for a single
        // part, or the delay would match that part first.
        env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.delay = delay, .times = 0});
    }

    FileTestEnv env;
};

TEST_F(UploadDriveTest, UploadsTheEncryptionOfTheFileInParallelPartsAndCompletesIt) {
    // That is 326,680 bytes: four parts of 65,536 and a last one of 64,536.
    const QByteArray plain = patternedBytes(5 * 64 * 1024 - 1000); // five parts, the last short
    const QString source = registerUserFile(QStringLiteral("c-1"), plain);
    slowPuts();
    std::vector<UploadProgress> seen;
    const auto progress = env.files().watchUpload(QStringLiteral("c-1"));
    // Listens before the drive starts, so that the earliest phases are recorded as well.
    progress->addListener([&] { seen.push_back(progress->value()); });

    const UploadResult result = runTask(env.files().retryUpload(QStringLiteral("c-1")));

    EXPECT_EQ(result.checksum, crypto::md5(plain));
    EXPECT_EQ(env.sim().storedFile(result.fileId), encrypted(plain));
    // Five parts but a peak of four: the fifth waits until a worker is free. Without the delay the
    // parts might finish too quickly to overlap.
    EXPECT_EQ(env.sim().peakConcurrentPuts(), 4);
    for (int part = 0; part < 5; ++part) {
        EXPECT_EQ(env.sim().putCount(result.fileId, part), 1) << "part " << part;
    }
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 1);
    EXPECT_EQ(env.sim().requestCount(kCompleteFile), 1);

    const auto row = env.db().getPendingUpload(QStringLiteral("c-1"));
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->uploadDone);
    EXPECT_EQ(row->checksum, crypto::md5(plain));
    // The set is present and empty, which says that no part is missing; a row without a set would
    // not compare equal.
    EXPECT_EQ(row->missingChunks, std::set<std::int64_t>{});
    EXPECT_FALSE(QFileInfo::exists(env.files().stagingPathFor(QStringLiteral("c-1"))));
    // The user's own file stays where it is, and is where the file is found from now on.
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_EQ(env.files().fileLocation(result.fileId), (db::FileLocation{source, std::nullopt}));

    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (UploadProgress{UploadPhase::done, plain.size(), plain.size()}));
    // Starts below zero so that a first value of 0 passes. Only values of the needsChunks phase
    // are compared with each other, and repeated values are allowed.
    std::int64_t lastChunks = -1;
    for (const auto& value : seen) {
        if (value.phase == UploadPhase::needsChunks) {
            EXPECT_GE(value.done, lastChunks) << "progress went back";
            lastChunks = value.done;
        }
    }
}

TEST_F(UploadDriveTest, AnEmptyFileAndAPlainFileNeedNoStagingOrNoPart) {
    registerUserFile(QStringLiteral("empty"), {});
    const UploadResult empty = runTask(env.files().retryUpload(QStringLiteral("empty")));
    // No part is sent for an empty file, yet it still gets a checksum and is still completed.
    EXPECT_EQ(empty.checksum, crypto::md5({}));
    // Has to be checked before the second upload, whose PUTs go into the same request log.
    EXPECT_TRUE(env.sim().httpRequests().empty());
    EXPECT_EQ(env.sim().requestCount(kCompleteFile), 1);

    const QByteArray plain = patternedBytes(100'000);
    registerUserFile(QStringLiteral("plain"), plain, QByteArray());
    const UploadResult sent = runTask(env.files().retryUpload(QStringLiteral("plain")));
    // Without a key the result carries no checksum and the host stores the bytes as they are. The
    // 100,000 bytes make two parts, 65,536 and 34,464.
    EXPECT_EQ(sent.checksum, QByteArray());
    EXPECT_EQ(env.sim().storedFile(sent.fileId), plain);
    EXPECT_FALSE(env.consoleHas(QStringLiteral("drive(plain) phase=Preparing")));
}

TEST_F(UploadDriveTest, BytesUploadedByTheServiceLandInTheCacheAndLeaveTheUploadsFolder) {
    const QByteArray plain = patternedBytes(150'000);
    const auto result = runTask(env.files().uploadBytes(plain, proto::FileType::avatar,
                                                        QStringLiteral("avatar.webp"),
                                                        QStringLiteral("avatar:user:1:7")));
    EXPECT_EQ(result.key.size(), 32);
    EXPECT_EQ(result.iv.size(), 16);
    // uploadBytes supplies the key and IV itself, so the expected ciphertext must be computed from
    // the ones in the result.
    EXPECT_EQ(env.sim().storedFile(result.fileId), encrypted(plain, result.key, result.iv));
    const auto location = env.files().fileLocation(result.fileId);
    ASSERT_TRUE(location);
    // The added slash keeps a sibling folder whose name merely begins like the cache root from
    // passing.
    EXPECT_TRUE(location->path.startsWith(env.cacheRoot() + u'/'));
    EXPECT_TRUE(location->path.endsWith(u"/avatar.webp"));
    QFile cached(location->path);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    // The cache holds the plain bytes; only the host's copy is encrypted.
    EXPECT_EQ(cached.readAll(), plain);
    EXPECT_TRUE(filesIn(env.files().uploadsFolder()).isEmpty());
}

TEST_F(UploadDriveTest, ARefusedPartRollsBackAndEveryPartIsSentAgainWithoutRestaging) {
    for (const int refusal : {403, 404}) {
        SCOPED_TRACE(refusal);
        // Both rounds share one environment, so each needs an upload id of its own.
        const QString id = QStringLiteral("r-%1").arg(refusal);
        const QByteArray plain = patternedBytes(4 * 64 * 1024, refusal);
        registerUserFile(id, plain);
        // The delay scripted by the previous round never runs out. Left in place, it would match
        // part 2 before the new refusal, and the 404 round would see no refusal at all.
        env.sim().httpFaults().clear();
        // The first script that matches a request applies to it.
        env.sim().httpFaults().script({gwsim::HttpRoute::upload, {}, 2},
                                      {.status = refusal, .times = 1});
        slowPuts(50ms);
        // The simulator counts over both rounds, so the test compares the difference: one request
        // for the first pass and one for the pass after the roll-back.
        const int asked = env.sim().requestCount(kUploadFiles);

        const UploadResult result = runTask(env.files().retryUpload(id));

        EXPECT_EQ(env.sim().storedFile(result.fileId), encrypted(plain));
        EXPECT_EQ(env.sim().requestCount(kUploadFiles) - asked, 2);
        for (int part = 0; part < 4; ++part) {
            // Counted under the final file id, so the PUTs of the refused pass do not add to it if
            // they went to another id.
            EXPECT_EQ(env.sim().putCount(result.fileId, part), 1);
        }
        // The staging copy is written once and serves both passes.
        EXPECT_EQ(env.consoleCount(QStringLiteral("drive(%1) phase=Preparing").arg(id)), 1);
    }
}

TEST_F(UploadDriveTest, AHostThatKeepsRefusingFailsTheUploadAfterThreeRollBacks) {
    registerUserFile(QStringLiteral("refused"), patternedBytes(70'000));
    env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.status = 403, .times = 0});
    EXPECT_THROW(runTask(env.files().retryUpload(QStringLiteral("refused"))), std::runtime_error);
    // One request for the first pass and one after each of the three roll-backs.
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 4);
    EXPECT_EQ(env.files().watchUpload(QStringLiteral("refused"))->value(),
              (UploadProgress{UploadPhase::needsUploadFiles, 0, 0}));
    // The row outlives the failure, so the upload can be tried again.
    EXPECT_TRUE(env.db().getPendingUpload(QStringLiteral("refused")));
}

TEST_F(UploadDriveTest, ASilentFileHostFailsThePartAsAnUnavailableService) {
    // Takes effect only through the restart below, because the service gets its settings when it
    // is made. The short limit keeps the test from waiting long on a host that never answers.
    env.settings.stallLimit = 300ms;
    env.restart();
    registerUserFile(QStringLiteral("silent"), patternedBytes(10'000));
    env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.stall = true, .times = 0});
    try {
        runTask(env.files().retryUpload(QStringLiteral("silent")));
        FAIL() << "the drive went through";
    } catch (const RpcUnavailableException& unavailable) {
        // The failure comes from an HTTP PUT and not from an RPC, so there is no command to report
        // and the value is 0.
        EXPECT_EQ(unavailable.command(), 0);
        EXPECT_TRUE(unavailable.causeText().contains(QStringLiteral("no byte moved")));
    }
}

TEST_F(UploadDriveTest, OtherFailuresFailTheDriveAndARestartResumesFromTheStoredRow) {
    const QByteArray plain = patternedBytes(5 * 64 * 1024, 7);
    registerUserFile(QStringLiteral("c-2"), plain);
    queueMessageFor(QStringLiteral("c-2"));
    // A 500 ends the drive at once, where a 403 or 404 would roll it back. Workers take parts 0 to
    // 3; part 1 fails without delay, parts 0, 2 and 3 still finish, and part 4 is never taken.
    env.sim().httpFaults().script({gwsim::HttpRoute::upload, {}, 1}, {.status = 500, .times = 1});
    // Long enough that the refusal of part 1 is in before any part in flight finishes, even on
    // a machine loaded with twice as many test processes as cores.
    slowPuts(2s);

    try {
        runTask(env.files().retryUpload(QStringLiteral("c-2")));
        FAIL() << "the drive went through";
    } catch (const HttpFailure& failure) {
        EXPECT_STREQ(failure.what(), "chunk 1 failed with 500");
    }
    const auto stopped = env.db().getPendingUpload(QStringLiteral("c-2"));
    // Stops here if the row or its file id is absent, since the lines below dereference both.
    ASSERT_TRUE(stopped && stopped->fileId);
    // Parts in flight finished; no worker took the fifth after the failure.
    EXPECT_EQ(stopped->missingChunks, (std::set<std::int64_t>{1, 4}));

    // After a restart the sweep drops the staging copy; the drive writes it again, rolls back
    // (the instructions were never stored) and sends every part under a new file id.
    env.restart();
    runTask(env.files().hydratePendingUploads());
    EXPECT_FALSE(QFileInfo::exists(env.files().stagingPathFor(QStringLiteral("c-2"))));
    const UploadResult result = runTask(env.files().retryUpload(QStringLiteral("c-2")));
    EXPECT_NE(result.fileId, *stopped->fileId);
    EXPECT_EQ(env.sim().storedFile(result.fileId), encrypted(plain));
    // Counts both drives: one request before the restart and one for the roll-back after it.
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 2);
    EXPECT_TRUE(env.consoleHas(QStringLiteral("drive(c-2) URLs stale, rolling back")));
}

TEST_F(UploadDriveTest, ARowWhosePartsAllArrivedOnlyCompletesAfterARestart) {
    const QByteArray plain = patternedBytes(3 * 64 * 1024, 9);
    registerUserFile(QStringLiteral("c-3"), plain);
    queueMessageFor(QStringLiteral("c-3"));
    // Fails the upload at its very last step, after every part has arrived, so that only the
    // completion is left to do.
    env.sim().faults().script(kCompleteFile, {.dropLink = true});
    EXPECT_THROW(runTask(env.files().retryUpload(QStringLiteral("c-3"))), RpcException);

    const auto stopped = env.db().getPendingUpload(QStringLiteral("c-3"));
    ASSERT_TRUE(stopped && stopped->fileId);
    EXPECT_EQ(stopped->missingChunks, std::set<std::int64_t>{});
    const auto putsBefore = env.sim().httpRequests().size();

    env.restart();
    runTask(env.files().hydratePendingUploads());
    const UploadResult result = runTask(env.files().retryUpload(QStringLiteral("c-3")));
    // The same file id shows that nothing was rolled back, although the upload instructions were
    // lost with the restart here too.
    EXPECT_EQ(result.fileId, *stopped->fileId);
    EXPECT_EQ(result.checksum, crypto::md5(plain));
    EXPECT_EQ(env.sim().httpRequests().size(), putsBefore) << "parts were sent again";
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 1);
    EXPECT_EQ(env.sim().requestCount(kCompleteFile), 2);
    // The drive after the restart goes through staging again, even though it sends no part.
    EXPECT_EQ(env.consoleCount(QStringLiteral("drive(c-3) phase=Preparing")), 2);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
