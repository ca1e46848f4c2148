/*
 * Checks how a share's upload encrypts a file into the staging folder, sends it part by part,
 * reports progress and cleans up after success, failure and cancellation. The fixture signs in and
 * builds an uploader over the link's client, so most tests run against the simulator from end to
 * end. Where a test needs a part layout of its own, ScriptedTransport answers the calls while the
 * parts still go to the simulator's upload route over HTTP. Stalled requests hold an upload open
 * so that it can be cancelled midway.
 */
#include "app/core/files/file_io.h"
#include "app/net/client.h"
#include "app/net/rpc_exceptions.h"
#include "app/share/share_uploader.h"
#include "shared/net/transport.h"
#include "tests/app/share/share_test_support.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// Fixed values, so a test can encrypt the same file again and compare the result with the stored
// bytes.
const QByteArray kKey(32, '\x11');
const QByteArray kIv = QByteArray::fromHex("000102030405060708090a0b0c0dfff0");

// The service's side as a test scripts it: uploadFiles names the given parts, completeFile
// answers as told.
class ScriptedTransport final : public proto::Transport {
public:
    // Returned exactly as set, with no check against the file's size, so a test can name ranges
    // that overlap or run past the end. The client holds the transport by reference, so these may
    // be set after the client is made.
    std::vector<proto::UploadFilesRespPartHttpInstruction> parts;
    std::vector<std::int64_t> askedSizes;

    // Only command 121 is parsed and has its size recorded. Any other command gets an empty answer
    // and leaves no trace here.
    QCoro::Task<proto::Bytes> send(std::uint16_t command, QByteArray payload) override {
        if (command == 121) {
            const auto request = proto::UploadFilesReq::fromBytes(proto::Bytes(payload));
            askedSizes.push_back(request.reqs().front().fileSize());
            proto::UploadFilesRespUploadFileResp entry;
            entry.setFileId(QStringLiteral("scripted"));
            entry.setParts(parts);
            proto::UploadFilesResp answer;
            answer.setResps({entry});
            co_return proto::Bytes(answer.toBytes());
        }
        co_return proto::Bytes();
    }
};

proto::UploadFilesRespPartHttpInstruction part(QString url, std::int64_t pos, std::int64_t size) {
    proto::UploadFilesRespPartHttpInstruction instruction;
    instruction.setUrl(std::move(url));
    instruction.setPos(pos);
    instruction.setSize(size);
    return instruction;
}

class ShareUploaderTest : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        link = connectLink();
        uploader = uploaderFor(link->client());
    }
    // The uploader works through the link's client, so it goes first. The link is null when SetUp
    // stopped before connecting, hence the check. Its close runs to the end before the base
    // fixture is torn down.
    void TearDown() override {
        uploader.reset();
        if (link) {
            runTask(link->close());
        }
        ShareTest::TearDown();
    }

    // Blocks until the upload ends and lets its exception through, which the throw checks below
    // rely on. `reports` may be null when a test has no interest in progress.
    ShareUploadResult upload(const QString& path, std::vector<std::pair<qint64, qint64>>* reports) {
        return runTask(uploader->upload(kKey, kIv, path, proto::FileType::document,
                                        [reports](std::int64_t sent, std::int64_t total) {
                                            if (reports) {
                                                reports->emplace_back(sent, total);
                                            }
                                        }));
    }

    // A part URL on the simulator's upload route; the tests answer it with a scripted fault.
    QString scriptedPartUrl() const {
        return QStringLiteral("https://127.0.0.1:%1/files/upload/ab/0").arg(sim->httpsPort());
    }

    // Without QDir::Hidden a leftover whose name starts with a dot would go unnoticed. A folder
    // that does not exist also counts as empty.
    bool stagingIsEmpty() const {
        return QDir(stagingFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty();
    }

    std::unique_ptr<ShareLink> link;
    std::unique_ptr<ShareUploader> uploader;
};

// Pairs are offset and length. Sizes sit on either side of a boundary: 4'194'305 gives one full
// window and then a single byte at offset 4'194'304, while size 0 gives no window at all.
TEST(ShareUploaderWindows, FilesAreEncryptedInWindowsOfFourMebibytes) {
    using Windows = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const struct {
        std::int64_t size;
        Windows windows;
    } cases[] = {
        {0, {}},
        {1, {{0, 1}}},
        {4'194'304, {{0, 4'194'304}}},
        {4'194'305, {{0, 4'194'304}, {4'194'304, 1}}},
        {8'388'609, {{0, 4'194'304}, {4'194'304, 4'194'304}, {8'388'608, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ShareUploader::windowsOf(c.size), c.windows) << c.size;
    }
}

// The file is one byte longer than a window, so encryption has to continue across the boundary.
// The expected bytes come from a single call over the whole range, so a wrong offset in the second
// window would show. The checksum is that of the plain file, not of the encrypted copy.
TEST_F(ShareUploaderTest, UploadsTheFileEncryptedUnderItsKeyAndIv) {
    const QString path = writeFile(QStringLiteral("big.bin"), 4'194'305);
    std::vector<std::pair<qint64, qint64>> reports;
    const ShareUploadResult result = upload(path, &reports);

    EXPECT_EQ(result.size, 4'194'305);
    EXPECT_EQ(result.checksum, files::md5OfFileNow(path));
    const QByteArray expected =
        runTask(vexo::XCrypto::encryptRangeFallback(kIv, kKey, path, 0, 4'194'305));
    EXPECT_EQ(sim->storedFile(result.fileId), expected);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::pair<qint64, qint64>{4'194'305, 4'194'305}));
    // Starts at 1 because each report is compared with the one before it; equal neighbours are
    // allowed.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_LE(reports[i - 1].first, reports[i].first);
        EXPECT_LE(reports[i].first, reports[i].second);
    }
    EXPECT_TRUE(stagingIsEmpty());
}

// Size 0 has no windows to encrypt, yet progress must still end with a report of 0 out of 0.
TEST_F(ShareUploaderTest, AnEmptyFileAsksForSizeZeroAndUploads) {
    const QString path = writeFile(QStringLiteral("empty.txt"), 0);
    std::vector<std::pair<qint64, qint64>> reports;
    const ShareUploadResult result = upload(path, &reports);
    EXPECT_EQ(result.size, 0);
    EXPECT_EQ(result.checksum, QByteArray::fromHex("d41d8cd98f00b204e9800998ecf8427e"));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), (std::pair<qint64, qint64>{0, 0}));
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_F(ShareUploaderTest, APartAnsweringAbove299FailsTheUpload) {
    const QString path = writeFile(QStringLiteral("part.bin"), 1000);
    sim->httpFaults().script({gwsim::HttpRoute::upload}, {.status = 299});
    EXPECT_NO_THROW(upload(path, nullptr));

    sim->httpFaults().script({gwsim::HttpRoute::upload}, {.status = 300});
    // Caught by hand rather than with EXPECT_THROW so that the message, which carries the status,
    // can be compared too.
    try {
        upload(path, nullptr);
        ADD_FAILURE() << "status 300 was accepted";
    } catch (const HttpFailure& failure) {
        EXPECT_STREQ(failure.what(), "share upload part failed with 300");
    }
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_F(ShareUploaderTest, PartsPastTheStagingEndFailBeforeAnyByteIsSent) {
    ScriptedTransport transport;
    TovikClient client(transport);
    ShareUploader scripted(client, httpClient(), stagingFolder(), vexo::XCrypto(nullptr));
    const QString url = scriptedPartUrl();
    // The second part ends at 64 + 2 = 66, one byte past the 65 that are staged.
    transport.parts = {part(url, 0, 64), part(url, 64, 2)};
    sim->httpFaults().script({gwsim::HttpRoute::upload}, {.status = 200, .times = 0});
    const QString path = writeFile(QStringLiteral("short.bin"), 65);
    // Drops requests logged so far, so the count below covers this upload alone.
    sim->clearHttpRequests();

    try {
        runTask(scripted.upload(kKey, kIv, path, proto::FileType::document));
        ADD_FAILURE() << "a part past the end was sent";
    } catch (const std::logic_error& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("short staging read: have 65, need 66")))
            << error.what();
    }
    EXPECT_EQ(transport.askedSizes, std::vector<std::int64_t>{65});
    // The first part went; the second failed before its request.
    EXPECT_EQ(sim->httpRequests().size(), 1U);
    EXPECT_TRUE(stagingIsEmpty());
}

TEST_F(ShareUploaderTest, ProgressNeverPassesTheSizeWhenPartsOverlap) {
    ScriptedTransport transport;
    TovikClient client(transport);
    ShareUploader scripted(client, httpClient(), stagingFolder(), vexo::XCrypto(nullptr));
    const QString url = scriptedPartUrl();
    // The ranges 0 to 100 and 50 to 150 add up to 200 bytes for a file of 150, so a plain sum of
    // the bytes sent would pass the total.
    transport.parts = {part(url, 0, 100), part(url, 50, 100)};
    sim->httpFaults().script({gwsim::HttpRoute::upload}, {.status = 200, .times = 0});
    const QString path = writeFile(QStringLiteral("overlap.bin"), 150);
    std::vector<std::pair<qint64, qint64>> reports;
    runTask(scripted.upload(
        kKey, kIv, path, proto::FileType::document,
        [&](std::int64_t sent, std::int64_t total) { reports.emplace_back(sent, total); }));
    ASSERT_FALSE(reports.empty());
    for (const auto& [sent, total] : reports) {
        EXPECT_LE(sent, 150);
        EXPECT_EQ(total, 150);
    }
    EXPECT_EQ(reports.back(), (std::pair<qint64, qint64>{150, 150}));
}

TEST_F(ShareUploaderTest, CancellingDuringAPutFailsTheUploadAndLeavesNoStagingFile) {
    const QString path = writeFile(QStringLiteral("slow.bin"), 2'000'000);
    sim->httpFaults().script({gwsim::HttpRoute::upload}, {.stall = true});
    auto running = launch(uploader->upload(kKey, kIv, path, proto::FileType::document));
    // Also stops waiting if the upload ends early; the next assertion then tells that apart from a
    // request really in flight.
    ASSERT_TRUE(waitUntil([&] { return sim->putsInFlight() > 0 || running.finished(); }));
    ASSERT_FALSE(running.finished());

    uploader->cancel();
    ASSERT_TRUE(waitUntil([&] { return running.finished(); }));
    ASSERT_TRUE(running.outcome->error);
    EXPECT_THROW(std::rethrow_exception(running.outcome->error), ShareUploadCancelled);
    EXPECT_TRUE(stagingIsEmpty());
    // Once cancelled, an uploader stays cancelled.
    EXPECT_THROW(upload(writeFile(QStringLiteral("next.bin"), 10), nullptr), ShareUploadCancelled);
}

TEST_F(ShareUploaderTest, TheEncryptedCopyGoesAtOnceWhenTheShareLetsGoOfTheUpload) {
    const QString path = writeFile(QStringLiteral("slow.bin"), 2'000'000);
    const struct {
        const char* name;
        std::function<void(ShareUploader&)> letGo;
    } cases[] = {
        {"cancel", [](ShareUploader& uploader) { uploader.cancel(); }},
        {"close", [](ShareUploader& uploader) { uploader.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh uploader for each case, since a cancelled one refuses further uploads.
        uploader = uploaderFor(link->client());
        sim->httpFaults().script({gwsim::HttpRoute::upload}, {.stall = true});
        auto running = launch(uploader->upload(kKey, kIv, path, proto::FileType::document));
        ASSERT_TRUE(waitUntil([&] { return sim->putsInFlight() > 0 || running.finished(); }));
        ASSERT_FALSE(running.finished());
        // Proves there is a staged copy to remove; otherwise the check after letting go would pass
        // without meaning anything.
        ASSERT_FALSE(stagingIsEmpty());

        // The share may end right here (its window closed): no later turn of the loop comes
        // to let the upload clean up after itself.
        c.letGo(*uploader);
        EXPECT_TRUE(stagingIsEmpty());
        // Ends the upload in the close case too, and the wait lets the task finish before the next
        // round replaces the uploader it runs on.
        uploader->cancel();
        ASSERT_TRUE(waitUntil([&] { return running.finished(); }));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
