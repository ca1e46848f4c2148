// Downloads end to end: another account uploads a file to the simulator's file host, this one
// fetches it through the download slot into the shared cache.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_errors.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Runs transfers against the simulator and checks what lands in the cache, how each job ends and
// how often the service is asked for a URL. upload() stores a file through the environment's own
// account and returns what fetch() needs to request it through reader, the second account. Tests
// then wait until settled() holds and look at the status, the error text, the recorded location
// and leftover temporary files. Faults are scripted before the fetch they should affect. Several
// tests replace reader after changing settings or stored rows, so that a new service starts from
// them.
constexpr std::uint16_t kDownloadFiles = 122;

const QByteArray kKey(32, '\x42');
const QByteArray kIv = QByteArray::fromHex("00112233445566778899aabbccddeeff");

// What a message's asset carries about an uploaded file.
struct Uploaded {
    QString fileId;
    // Taken over the plaintext, so it is compared with the bytes after decryption.
    QByteArray checksum;
    // Empty for a file that was uploaded without encryption.
    QByteArray key;
    QByteArray plain;
};

// True for failed, preempted and cancelled jobs as well as finished ones, so a test that waits on
// it still has to check which status it got.
bool settled(const DownloadJob& download) {
    return download.status() != FileDownloadStatus::downloading;
}

// An exception_ptr can't be read directly, so it is rethrown to reach its text. Gives an empty
// string when the job has no error, which lets the success checks append it to their messages
// freely.
std::string errorOf(const DownloadJob& download) {
    try {
        if (download.error()) {
            std::rethrow_exception(download.error());
        }
    } catch (const std::exception& error) {
        return error.what();
    }
    return {};
}

// Searches all folders below root, hidden files included. Both endings are needed, since a name
// ending in .tmp.enc does not end in .tmp.
QStringList leftovers(const QString& root) {
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(u".tmp") || path.endsWith(u".tmp.enc")) {
            found << path;
        }
    }
    return found;
}

class DownloadTest : public ::testing::Test {
protected:
    // The options have to arrive here because env is built from them before any derived
    // constructor body or SetUp runs.
    explicit DownloadTest(FileTestOptions options = {}) : env(options) {}

    void SetUp() override { reader = env.otherAccount(); }

    // Uses the id as upload id, source name and file name at once, and seeds the content with its
    // hash so that files of equal size can differ. Ids must therefore be distinct within a test.
    Uploaded upload(const QString& id, qsizetype size, const QByteArray& key = kKey) {
        const QByteArray plain = patternedBytes(size, static_cast<int>(qHash(id)));
        const QString source = env.userFile(id, plain);
        runTask(env.files().persistUploadRow({.uploadId = id,
                                              .source = source,
                                              .fileType = proto::FileType::document,
                                              .name = id,
                                              .key = key,
                                              .iv = kIv}));
        const UploadResult result = runTask(env.files().retryUpload(id));
        return {result.fileId, crypto::md5(plain), key, plain};
    }

    // Goes through whatever service reader holds at the moment, so a test that replaces reader
    // gets its next download from the new one.
    std::shared_ptr<DownloadJob> fetch(const Uploaded& file, const QString& name,
                                       std::int64_t priority = 0) {
        return reader->downloadFile(file.fileId, file.checksum, kIv, file.key, name, priority);
    }

    FileTestEnv env;
    std::unique_ptr<FileService> reader;
};

TEST_F(DownloadTest, AFileIsDecryptedCheckedAndCachedUnderASafeName) {
    const Uploaded file = upload(QStringLiteral("photo"), 300'000);
    // The requested name tries to climb out of the folder, holds a control character and ends like
    // a script.
    const auto download = fetch(file, QStringLiteral("../../bin/run\x01.sh"));
    ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
    ASSERT_EQ(download->status(), FileDownloadStatus::done) << errorOf(*download);
    EXPECT_EQ(download->received(), file.plain.size());
    EXPECT_EQ(download->total(), file.plain.size());

    // The slashes and the \x01 are dropped and the dots stay: ../../bin/run\x01.sh becomes
    // ....binrun.sh, a plain name inside the file's own folder.
    const QString expected =
        env.cacheRoot() + u'/' + file.fileId + QStringLiteral("/....binrun.sh");
    EXPECT_EQ(reader->fileLocation(file.fileId), (db::FileLocation{expected, std::nullopt}));
    QFile cached(expected);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), file.plain);
    // No execute bit may be set for anyone, even though the name ends in .sh.
    EXPECT_EQ(cached.permissions() &
                  (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser),
              QFile::Permissions());
    EXPECT_TRUE(leftovers(env.cacheRoot()).isEmpty());
    EXPECT_EQ(env.sim().requestCount(kDownloadFiles), 1);

    // Found on disk: done at once, nothing asked of the service.
    const auto again = fetch(file, QStringLiteral("ignored"));
    ASSERT_TRUE(waitUntil([&] { return settled(*again); }));
    // The file is found by its id, so the different name given here has no effect, and the request
    // count below stays at 1.
    EXPECT_EQ(again->status(), FileDownloadStatus::done);
    EXPECT_EQ(again->total(), file.plain.size());
    EXPECT_EQ(env.sim().requestCount(kDownloadFiles), 1);
}

TEST_F(DownloadTest, AMoreUrgentRequestPreemptsTheTransferInTheSlot) {
    const Uploaded slow = upload(QStringLiteral("slow"), 200'000);
    const Uploaded urgent = upload(QStringLiteral("urgent"), 50'000);
    const Uploaded patient = upload(QStringLiteral("patient"), 50'000);
    // Three seconds without an answer keep this transfer in the slot while the other two requests
    // are made.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, slow.fileId}, {.delay = 3s});

    const auto first = fetch(slow, QStringLiteral("slow.bin"));
    // The transfer is under way once its request reached the file host.
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : env.sim().httpRequests()) {
            if (request.route == gwsim::HttpRoute::download && request.fileId == slow.fileId) {
                return true;
            }
        }
        return false;
    }));
    // An equal priority waits its turn.
    const auto second = fetch(patient, QStringLiteral("patient.bin"));
    waitUntil([] { return false; }, 100ms); // lets the loop run a while
    // Both have priority 0, and only a higher one may take the slot from a running transfer.
    EXPECT_EQ(first->status(), FileDownloadStatus::downloading);

    // 200 against 0 ends the slow transfer instead of waiting for it.
    const auto third = fetch(urgent, QStringLiteral("urgent.bin"), 200);
    ASSERT_TRUE(waitUntil([&] { return settled(*first) && settled(*second) && settled(*third); }));
    EXPECT_EQ(first->status(), FileDownloadStatus::preempted);
    EXPECT_EQ(errorOf(*first), "FileDownloadPreempted");
    EXPECT_EQ(third->status(), FileDownloadStatus::done) << errorOf(*third);
    // The patient request was not lost when the slot changed hands: it still gets its turn and
    // finishes.
    EXPECT_EQ(second->status(), FileDownloadStatus::done) << errorOf(*second);
    // A preempted job records nothing and removes its partial file. It is not resumed by itself;
    // it has settled for good.
    EXPECT_FALSE(reader->fileLocation(slow.fileId));
    EXPECT_TRUE(leftovers(env.cacheRoot()).isEmpty());
}

TEST_F(DownloadTest, AnExpiredUrlIsDroppedAndTheNextRequestAsksTheServiceAgain) {
    const Uploaded file = upload(QStringLiteral("doc"), 10'000);
    auto download = fetch(file, QStringLiteral("doc.pdf"));
    ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
    // Forgets the file but not its URL, so the next request has to transfer again and tries the
    // URL it already has.
    reader->invalidateLocation(file.fileId);
    env.sim().expireFileUrls();

    download = fetch(file, QStringLiteral("doc.pdf"));
    ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
    EXPECT_EQ(download->status(), FileDownloadStatus::failed);
    EXPECT_EQ(errorOf(*download), "FileUrlExpiredException(" + file.fileId.toStdString() + ")");
    // The count is still the 1 of the first download: the failed attempt went straight to the host
    // with the stored URL.
    EXPECT_EQ(env.sim().requestCount(kDownloadFiles), 1) << "the cached URL was not used";

    download = fetch(file, QStringLiteral("doc.pdf"));
    ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
    EXPECT_EQ(download->status(), FileDownloadStatus::done) << errorOf(*download);
    // The refusal dropped the URL, so this attempt had to ask for a new one, which raises the
    // count from 1 to 2.
    EXPECT_EQ(env.sim().requestCount(kDownloadFiles), 2);
}

TEST_F(DownloadTest, ACachedUrlServesFor167Hours) {
    const Uploaded file = upload(QStringLiteral("aged"), 10'000);
    auto download = fetch(file, QStringLiteral("aged.bin"));
    ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
    const QString url = env.otherDb().getAllFileUrls().at(file.fileId).url;
    const QDateTime now = QDateTime::currentDateTime();
    // Pairs an age in hours with the number of service requests expected. 166 hours (597,600
    // seconds) still uses the stored URL, and 167 hours (601,200 seconds) is already too old. The
    // real clock only moves on from now, so the second age can't fall short of the limit.
    for (const auto& [hours, asks] : {std::pair{166, 0}, std::pair{167, 1}}) {
        SCOPED_TRACE(hours);
        // Writes the same working URL back with an older time, so that age is the only thing that
        // differs between the two turns.
        env.otherDb().putFileUrl(file.fileId, url, now.addSecs(-hours * 3600));
        // A new service loaded from the database sees the changed row, while the previous one
        // could still hold the URL in memory.
        reader = env.otherAccount();
        reader->hydrateFromDb();
        // Without this the file of the earlier download would be found on disk and neither turn
        // would need a URL.
        reader->invalidateLocation(file.fileId);
        // The counter runs on through the whole test, so each turn compares the difference.
        const int before = env.sim().requestCount(kDownloadFiles);
        download = fetch(file, QStringLiteral("aged.bin"));
        ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
        EXPECT_EQ(download->status(), FileDownloadStatus::done) << errorOf(*download);
        EXPECT_EQ(env.sim().requestCount(kDownloadFiles) - before, asks);
    }
}

TEST_F(DownloadTest, AFileTheServiceNoLongerHasFails) {
    // This id was never uploaded, so the failure comes from the service's answer and not from the
    // transfer.
    const auto download = reader->downloadFile(QStringLiteral("00ff00ff00ff00ff"), {}, kIv, kKey,
                                               QStringLiteral("x"), 0);
    ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
    EXPECT_EQ(download->status(), FileDownloadStatus::failed);
    EXPECT_EQ(errorOf(*download), "FileNoLongerAvailable(00ff00ff00ff00ff)");
}

TEST_F(DownloadTest, AWrongChecksumFailsAndDropsTheUrlWithEncryptionOrWithout) {
    const Uploaded encrypted = upload(QStringLiteral("enc"), 40'000);
    const Uploaded plain = upload(QStringLiteral("plain"), 40'000, QByteArray());
    for (const Uploaded& file : {encrypted, plain}) {
        SCOPED_TRACE(file.key.isEmpty() ? "plain" : "encrypted");
        Uploaded wrong = file;
        // Changes only the copy. Writing through operator[] detaches it from the shared bytes, so
        // file keeps the right checksum for the second attempt.
        wrong.checksum[0] = static_cast<char>(wrong.checksum[0] ^ 1);
        const auto download = fetch(wrong, QStringLiteral("f.bin"));
        ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
        EXPECT_EQ(errorOf(*download),
                  "ChecksumMismatchException(" + file.fileId.toStdString() + ")");
        // Bytes that fail the check must be neither recorded nor left under a temporary name.
        EXPECT_FALSE(reader->fileLocation(file.fileId));
        EXPECT_TRUE(leftovers(env.cacheRoot()).isEmpty());

        // The same file with its right checksum goes through, so a mismatch does not block later
        // attempts.
        const auto good = fetch(file, QStringLiteral("f.bin"));
        ASSERT_TRUE(waitUntil([&] { return settled(*good); }));
        EXPECT_EQ(good->status(), FileDownloadStatus::done) << errorOf(*good);
    }
    // Each mismatch dropped the URL, so every attempt asked the service.
    EXPECT_EQ(env.sim().requestCount(kDownloadFiles), 4);
}

TEST_F(DownloadTest, BrokenAndLengthlessBodiesAreToldApart) {
    const Uploaded file = upload(QStringLiteral("body"), 120'000);
    struct Case {
        const char* name;
        gwsim::HttpFault fault;
        bool succeeds;
    };
    // A host that goes silent or closes early must fail the download, while a body that merely
    // lacks a declared length is complete when it ends.
    const Case cases[] = {
        {"silent host", {.stall = true}, false},
        {"cut mid-body", {.closeMidBody = true}, false},
        {"chunked", {.chunked = true}, true},
        {"no length", {.noContentLength = true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the silent host needs a short stall limit; a body that flows must not be cut
        // for a pause of a busy machine.
        env.settings.stallLimit = c.fault.stall ? 300ms : 60s;
        // Made after the stall limit is set, so that the service starts out with the limit of this
        // case.
        reader = env.otherAccount();
        // The chunked case leaves a finished file, which would otherwise answer the request of the
        // case after it.
        reader->invalidateLocation(file.fileId);
        env.sim().httpFaults().script({gwsim::HttpRoute::download, file.fileId}, c.fault);
        const auto download = fetch(file, QStringLiteral("body.bin"));
        std::vector<std::optional<std::int64_t>> totals;
        // Notes the total at each notification, so that the first one can be told from the final
        // one.
        download->addListener([&] { totals.push_back(download->total()); });
        ASSERT_TRUE(waitUntil([&] { return settled(*download); }));
        EXPECT_EQ(download->status() == FileDownloadStatus::done, c.succeeds) << errorOf(*download);

        EXPECT_TRUE(leftovers(env.cacheRoot()).isEmpty());
        if (c.succeeds) {
            // Without a length the total stays unknown until the end.
            EXPECT_EQ(totals.front(), std::nullopt);
            // Once the body has ended, the total is known from what arrived.
            EXPECT_EQ(download->total(), file.plain.size());
        }
    }
}

TEST_F(DownloadTest, AfterClearNoDownloadOfTheOldGenerationRecordsAFile) {
    const Uploaded running = upload(QStringLiteral("running"), 50'000);
    const Uploaded waiting = upload(QStringLiteral("waiting"), 50'000);
    // Half a second of delay keeps the first download in its transfer until clear() is called.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, running.fileId}, {.delay = 500ms});
    const auto first = fetch(running, QStringLiteral("r.bin"));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& request : env.sim().httpRequests()) {
            if (request.route == gwsim::HttpRoute::download) {
                return true;
            }
        }
        return false;
    }));
    // Asked for once the first transfer holds the slot, so this one is still waiting when the
    // service is cleared.
    const auto second = fetch(waiting, QStringLiteral("w.bin"));

    reader->clear();
    ASSERT_TRUE(waitUntil([&] { return settled(*first); }));
    // The running transfer is ended by clear() although its delayed answer would have been a good
    // one.
    EXPECT_EQ(first->status(), FileDownloadStatus::failed);
    // The waiting one runs on and fetches its bytes, but its commit is refused.
    ASSERT_TRUE(waitUntil([&] {
        // This console line shows that the second download received its bytes and got as far as
        // the checksum, the last step before a commit could happen.
        return env.consoleHas(QStringLiteral("[download] checksum fileId=") + waiting.fileId);
    }));
    // Leaves time for a commit to show up, so that the checks below do not pass just because they
    // ran too early.
    waitUntil([] { return false; }, 100ms);
    EXPECT_FALSE(reader->fileLocation(running.fileId));
    EXPECT_FALSE(reader->fileLocation(waiting.fileId));
    EXPECT_TRUE(leftovers(env.cacheRoot()).isEmpty());
    // Looks at the disk as well as at the record: a file moved into place without being recorded
    // would also be wrong.
    EXPECT_FALSE(
        QFileInfo::exists(env.cacheRoot() + u'/' + waiting.fileId + QStringLiteral("/w.bin")));
}

TEST_F(DownloadTest, ClosingTheServiceEndsItsDownloadsWhereverTheyWait) {
    const Uploaded running = upload(QStringLiteral("running"), 200'000);
    const Uploaded waiting = upload(QStringLiteral("waiting"), 20'000);
    struct Case {
        const char* name;
        gwsim::HttpFault fault;
    };
    // The trickling body would need about 20 seconds for 200,000 bytes at 10,000 a second, far
    // more than the 5 seconds allowed below, so the job can't settle in time by simply running to
    // its end.
    const Case cases[] = {
        {"host silent", {.stall = true}},
        {"body trickling", {.bytesPerSecond = 10'000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The turn before destroyed its reader, so each case needs a new one.
        reader = env.otherAccount();
        env.sim().httpFaults().script({gwsim::HttpRoute::download, running.fileId}, c.fault);
        // Requests logged by the previous case would satisfy the wait below before this transfer
        // had started.
        env.sim().clearHttpRequests();
        auto first = fetch(running, QStringLiteral("r.bin"));
        // Once the host was asked, the transfer is under way and the other one waits its turn.
        ASSERT_TRUE(waitUntil([&] {
            for (const auto& request : env.sim().httpRequests()) {
                if (request.route == gwsim::HttpRoute::download &&
                    request.fileId == running.fileId) {
                    return true;
                }
            }
            return false;
        }));
        auto second = fetch(waiting, QStringLiteral("w.bin"));
        // Gives the second download time to reach the queue, so that closing the service meets one
        // job in transfer and one waiting.
        waitUntil([] { return false; }, 100ms);

        // Destroys the service while the test still holds both jobs, which must then settle
        // without it.
        reader.reset();
        ASSERT_TRUE(waitUntil([&] { return settled(*first) && settled(*second); }, 5s));
        EXPECT_EQ(first->status(), FileDownloadStatus::failed);
        EXPECT_EQ(second->status(), FileDownloadStatus::failed);
        // Nothing of their runs keeps them: the last holder frees them.
        const std::weak_ptr<DownloadJob> firstLeft = first;
        const std::weak_ptr<DownloadJob> secondLeft = second;
        // Drops the last known references. A suspended run or a queue entry still holding a job
        // would keep its weak pointer from expiring.
        first.reset();
        second.reset();
        EXPECT_TRUE(firstLeft.expired());
        EXPECT_TRUE(secondLeft.expired());
        // Keeps this case's fault from reaching the next one.
        env.sim().httpFaults().clear();
    }
}

// Gives the file host a name in place of a bare address, so that a download has to resolve it
// first.
class NamedFileHostTest : public DownloadTest {
protected:
    NamedFileHostTest() : DownloadTest({.fileHostName = QStringLiteral("files.tovik.test")}) {}

    // The uploading account reaches the named host through a fixed mapping; the reader has to
    // resolve it, and its system resolver knows nothing.
    std::shared_ptr<DownloadJob> downloadThroughAnUnknownHost(bool withDohResolver) {
        env.settings.http.loopbackHosts.insert(
            QStringLiteral("files.tovik.test"),
            QStringLiteral("127.0.0.1:%1").arg(env.sim().httpsPort()));
        // The environment's own account has to come up again with the mapping before it can upload
        // to the named host.
        env.restart();
        const Uploaded file = upload(QStringLiteral("named"), 30'000);
        // Only after the upload: from here on a new service has no shortcut to the host.
        env.settings.http.loopbackHosts.clear();
        // An empty DoH host leaves the reader with the system resolver alone.
        if (!withDohResolver) {
            env.settings.dohHost.clear();
        }
        env.settings.systemResolver = [](QString host) -> QCoro::Task<QString> {
            throw std::runtime_error("no such host " + host.toStdString());
            // Never reached, but a co_return is what makes this lambda a coroutine. The exception
            // then comes out when the task is awaited and not at the call itself.
            co_return QString();
        };
        // Created last, so that it starts with the cleared mapping, the failing resolver and the
        // chosen DoH setting.
        reader = env.otherAccount();
        auto download = fetch(file, QStringLiteral("named.bin"));
        EXPECT_TRUE(waitUntil([&] { return settled(*download); }));
        return download;
    }
};

TEST_F(NamedFileHostTest, AHostTheSystemCannotResolveIsAskedOfTheDnsOverHttpsResolver) {
    const auto download = downloadThroughAnUnknownHost(true);
    EXPECT_EQ(download->status(), FileDownloadStatus::done) << errorOf(*download);
    // Together the two console lines show the route: the system lookup was tried and failed, and
    // DoH then gave the address.
    EXPECT_TRUE(env.consoleHas(QStringLiteral("[dns] native lookup failed for files.tovik.test")));
    EXPECT_TRUE(
        env.consoleHas(QStringLiteral("[dns] resolved files.tovik.test -> 127.0.0.1 (DoH)")));
}

TEST_F(NamedFileHostTest, WithoutADnsOverHttpsResolverAnUnresolvableHostFailsAndNothingIsAsked) {
    const auto download = downloadThroughAnUnknownHost(false);
    EXPECT_NE(download->status(), FileDownloadStatus::done);
    // Looks through the simulator's request log, so a query that was sent and ignored would be
    // noticed too.
    for (const auto& request : env.sim().httpRequests()) {
        EXPECT_NE(request.route, gwsim::HttpRoute::resolve) << "a resolver was asked";
    }
    // The fallback must not even be announced when there is no resolver to fall back on.
    EXPECT_FALSE(env.consoleHas(QStringLiteral("trying DoH")));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
