// The file service of a production-wired account graph, end to end against the simulator: it
// joins every bound graph, restarts with it from the account database, keeps its temporary files
// in the private temporary root, and goes with the account at logout.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/db/local_db.h"
#include "app/core/files/download_job.h"
#include "app/core/files/file_service.h"
#include "app/core/files/file_wiring.h"
#include "app/core/platform/data_roots.h"
#include "app/core/platform/private_temp_root.h"
#include "app/net/concurrent_transport.h"
#include "app/shell/account_wiring.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/session/session_test_support.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

constexpr std::uint16_t kUploadFiles = 121;

const QByteArray kKey =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray kIv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");

// Repeatable content that depends on the seed. Without the shift term the bytes would repeat every
// 256 positions and all 64 KiB parts would be alike; with it, neighbouring parts differ, since
// 65536 >> 9 adds 128 to each byte.
QByteArray patterned(qsizetype size, int seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 131 + seed * 17 + (i >> 9)) & 0xFF);
    }
    return bytes;
}

// The expected content on the host, made in one pass over the whole file. An upload matches it
// only if each part was encrypted at its right offset and stored in its right place.
QByteArray encrypted(const QByteArray& plain) {
    return crypto::CtrCipher(kKey, kIv).transform(plain);
}

// Counts the upload requests that reached the host, not the parts it stored, so a part that is
// sent twice counts twice.
int uploadPuts(const gwsim::GatewaySim& sim) {
    int count = 0;
    for (const auto& record : sim.httpRequests()) {
        count += record.route == gwsim::HttpRoute::upload ? 1 : 0;
    }
    return count;
}

// Runs the real account wiring on top of the session fixture, which supplies the simulator, the
// sign-in and the restart. The helpers look up the current graph on each call, so they follow it
// through a restart or a new sign-in.
class FileServiceWiringTest : public SessionTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = SessionTest::simOptions();
        // Small parts let a file of a few hundred kilobytes take several requests.
        options.uploadPartSize = 64 * 1024;
        return options;
    }

    // The reference belongs to the current graph. Fetch it again after a restart or a logout
    // instead of keeping it.
    FileService& files() { return graph().services().get<FileService>(); }
    std::int64_t uid() { return graph().boundUid().value(); }
    // Built here from the temporary root and the uid rather than asked of the service, so that it
    // can check the service's own answer. Each account has its own subfolder, and a bound graph is
    // needed to know the uid.
    QString stagingFolder() {
        return PrivateTempRoot::open().path() + QStringLiteral("/staging/") +
               QString::number(uid());
    }
    // Writes below the test's home folder, which is none of the folders the program owns, so the
    // service has to treat the file as the user's.
    QString userFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(_home.path()).filePath(QStringLiteral("home/Documents/") + name);
        writeFile(path, bytes);
        return path;
    }

    // Registers a file of the user's own for upload.
    void registerUpload(const QString& uploadId, const QString& source,
                        std::optional<bool> isTemporaryCopy = std::nullopt) {
        // The source is already copied or moved when this returns; the transfer itself starts only
        // with `retryUpload`. Leaving `isTemporaryCopy` unset makes no claim about who owns the
        // source.
        runTask(files().persistUploadRow({.uploadId = uploadId,
                                          .source = source,
                                          .fileType = proto::FileType::document,
                                          .name = QStringLiteral("report.pdf"),
                                          .key = kKey,
                                          .iv = kIv,
                                          .isTemporaryCopy = isTemporaryCopy}));
    }

    // Keeps the upload in the outgoing queue, so that the start-up sweep leaves it.
    void queueMessageFor(const QString& uploadId) {
        // The message points at the upload through `uploadId`, and that link is what marks the
        // upload as still wanted. Call this before the restart whose sweep the upload should
        // survive.
        PendingMessage message;
        message.dialogId = QStringLiteral("U-1-2");
        message.clientMessageId = uploadId;
        message.type = PendingMessageType::file;
        message.uploadId = uploadId;
        message.state = PendingSendState::WaitingForNetwork;
        graph().db().upsertPendingMessage(message);
    }

    // XDG folders of this test alone: the file cache and the temporary root are per user.
    TempDataRoot _home;
};

TEST_F(FileServiceWiringTest, EveryBoundGraphHasAFileServiceThatStagesInThePrivateRoot) {
    start(wireAccountServices);
    // Services are looked up with `find` here, because a signed-out graph has no file service to
    // refer to.
    EXPECT_EQ(graph().services().find<FileService>(), nullptr) << "a signed-out graph has files";
    signIn("alice", "alice123");

    FileService& service = files();
    EXPECT_EQ(service.stagingFolder(), stagingFolder());
    EXPECT_TRUE(QFileInfo(stagingFolder()).isDir());
    // The added slash matters: without it the folder of uid 12 would also match a path in the
    // folder of uid 123.
    EXPECT_TRUE(service.stagingPathFor(QStringLiteral("u-1")).startsWith(stagingFolder() + u'/'));
    EXPECT_TRUE(
        fileServiceSettingsFor(graph()).ownedFolders.contains(PrivateTempRoot::open().path()));

    // 196,708 bytes make three full parts and a fourth of 100 bytes, so the short last part is
    // covered as well.
    const QByteArray plain = patterned(3 * 64 * 1024 + 100, 1);
    registerUpload(QStringLiteral("u-1"), userFile(QStringLiteral("a.bin"), plain));
    const UploadResult result = runTask(service.retryUpload(QStringLiteral("u-1")));
    // The host holds encrypted bytes, while the checksum is taken over the plain ones.
    EXPECT_EQ(sim->storedFile(result.fileId), encrypted(plain));
    EXPECT_EQ(result.checksum, crypto::md5(plain));
    // The staging copy is needed only during the transfer and is gone when the upload has
    // finished.
    EXPECT_FALSE(QFileInfo::exists(service.stagingPathFor(QStringLiteral("u-1"))));
}

TEST_F(FileServiceWiringTest, OnlySourcesInTheProgramsOwnFoldersAreMovedTheRestIsCopied) {
    start(wireAccountServices);
    signIn("alice", "alice123");
    const QString uploads = graph().db().uploads();

    // A drop in the private root is the program's own: it moves into the uploads folder.
    const QString drops =
        PrivateTempRoot::open().folder(PrivateTempRoot::kDrops + QStringLiteral("/job-1"));
    const QString dropped = drops + QStringLiteral("/photo.jpg");
    writeFile(dropped, "dropped");
    // Registering alone moves the file; no transfer is started in this test. The folder of the
    // drop goes too, once it is empty.
    registerUpload(QStringLiteral("own"), dropped, true);
    EXPECT_FALSE(QFileInfo::exists(dropped));
    EXPECT_FALSE(QFileInfo::exists(drops)) << "the emptied drop folder stays";
    // The copy is named after the upload id and not after the file, so two uploads called
    // report.pdf cannot collide.
    EXPECT_EQ(graph().db().getPendingUpload(QStringLiteral("own"))->localPath,
              uploads + QStringLiteral("/own"));

    // A file elsewhere is copied and never deleted, even when said to be a temporary copy.
    const QString outside = userFile(QStringLiteral("b.bin"), "the user's");
    // The flag alone does not allow a move: the source must also lie in one of the owned folders.
    registerUpload(QStringLiteral("theirs"), outside, true);
    EXPECT_EQ(graph().db().getPendingUpload(QStringLiteral("theirs"))->localPath,
              uploads + QStringLiteral("/theirs"));
    // Cancelling deletes the program's copy in the uploads folder and leaves the user's original
    // as it was.
    runTask(files().cancelUpload(QStringLiteral("theirs")));
    EXPECT_EQ(readFile(outside), "the user's");
    EXPECT_FALSE(QFileInfo::exists(uploads + QStringLiteral("/theirs")));
}

TEST_F(FileServiceWiringTest, AnUploadStartedBeforeARestartResumesAfterIt) {
    start(wireAccountServices);
    signIn("alice", "alice123");
    // Five full parts, so that one failure leaves the upload partly done.
    const QByteArray plain = patterned(5 * 64 * 1024, 2);
    registerUpload(QStringLiteral("u-2"), userFile(QStringLiteral("c.bin"), plain));
    queueMessageFor(QStringLiteral("u-2"));
    // A single upload request is answered with 500. That ends the first attempt with an exception,
    // and the second attempt after the restart meets no fault.
    sim->httpFaults().script({gwsim::HttpRoute::upload, {}, 1}, {.status = 500, .times = 1});
    EXPECT_ANY_THROW(runTask(files().retryUpload(QStringLiteral("u-2"))));
    const auto stopped = graph().db().getPendingUpload(QStringLiteral("u-2"));
    // The row must hold the file id and the list of missing parts, since these are what a later
    // run needs to go on with the same file.
    ASSERT_TRUE(stopped && stopped->fileId && stopped->missingChunks);
    ASSERT_FALSE(stopped->missingChunks->empty());
    const QString staging = files().stagingPathFor(QStringLiteral("u-2"));
    EXPECT_TRUE(QFileInfo::exists(staging));

    restart(wireAccountServices);
    // Restoring binds the graph from what is stored on disk, which already brings back the file
    // service and runs its sweep before there is a link.
    ASSERT_TRUE(runTask(session().restoreSession()));
    ASSERT_TRUE(graph().bound());
    // The start-up sweep kept the queued upload and dropped its staging copy.
    EXPECT_TRUE(graph().db().getPendingUpload(QStringLiteral("u-2")));
    // The next attempt cannot lean on the old staging copy and has to encrypt from the copy in the
    // uploads folder again.
    EXPECT_FALSE(QFileInfo::exists(staging));

    // The restored session has no link yet, and the upload needs one, so wait until the transport
    // is open.
    auth().reauthInBackground();
    ASSERT_TRUE(waitUntil([&] { return graph().transport().isOpen(); }));
    const UploadResult result = runTask(files().retryUpload(QStringLiteral("u-2")));
    EXPECT_EQ(sim->storedFile(result.fileId), encrypted(plain));
    EXPECT_EQ(result.checksum, crypto::md5(plain));
    // One request from each of the two attempts, before and after the restart.
    EXPECT_EQ(sim->requestCount(kUploadFiles), 2);
}

// Sets up one of each thing an account can leave behind, logs out in the middle of two transfers,
// and then checks what is gone, what stays and what the next sign-in finds. The order matters:
// both transfers must have reached the host before the logout, or stopping them would prove
// nothing.
TEST_F(FileServiceWiringTest,
       LogoutStopsTheTransfersWipesTheAccountsFilesAndANewSignInStartsClean) {
    start(wireAccountServices);
    signIn("alice", "alice123");
    const std::int64_t alice = uid();
    const QString uploads = graph().db().uploads();
    const QString staging = stagingFolder();

    // A finished upload leaves its copy in the shared file cache, which outlives the account.
    const auto sent =
        runTask(files().uploadBytes(patterned(1000, 3), proto::FileType::document,
                                    QStringLiteral("kept.pdf"), QStringLiteral("u-3")));
    const auto cached = files().fileLocation(sent.fileId);
    ASSERT_TRUE(cached);

    // A download that hangs, and an upload under way.
    sim->httpFaults().script({gwsim::HttpRoute::download}, {.stall = true, .times = 0});
    // The upload left the file in the cache, so its location has to be forgotten first; otherwise
    // the download would have nothing to fetch.
    files().invalidateLocation(sent.fileId);
    const auto download = files().downloadFile(sent.fileId, sent.checksum, sent.iv, sent.key,
                                               QStringLiteral("again.pdf"), 1);
    // Slows each upload request by 100 ms, so the 16 parts of the next file are still on their way
    // at the logout.
    sim->httpFaults().script({gwsim::HttpRoute::upload}, {.delay = 100ms, .times = 0});
    const QByteArray plain = patterned(16 * 64 * 1024, 4);
    registerUpload(QStringLiteral("u-4"), userFile(QStringLiteral("d.bin"), plain));
    queueMessageFor(QStringLiteral("u-4"));
    auto running = files().retryUpload(QStringLiteral("u-4"));
    // The first upload of 1000 bytes fitted in one request, so a count of 2 means that a part of
    // this one has arrived.
    ASSERT_TRUE(waitUntil([&] { return uploadPuts(*sim) >= 2; }, 10s));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& record : sim->httpRequests()) {
            if (record.route == gwsim::HttpRoute::download) {
                return true;
            }
        }
        return false;
    }));
    // Picked files, camera recordings and drawings are made outside the file service but belong to
    // the account's session, so the logout has to remove them too.
    const QString picks = QDir(appCacheRoot()).filePath(QStringLiteral("vexo_pick"));
    writeFile(picks + QStringLiteral("/picked.jpg"), "picked");
    const PrivateTempRoot temp = PrivateTempRoot::open();
    const QString capture =
        temp.folder(PrivateTempRoot::kCamera) + QStringLiteral("/vexo_camera_1.mp4");
    writeFile(capture, "recording");
    const QString drawing = temp.folder(PrivateTempRoot::kCompose) + QStringLiteral("/draw_1.png");
    writeFile(drawing, "drawing");

    // Keeps the old graph alive past the logout, so that `disposed()` can be asked of it
    // afterwards.
    std::shared_ptr<AccountSession> old = session().accountPtr();
    // Kept only to compare addresses; it must not be used after the logout.
    FileService* oldFiles = &files();
    runTask(session().logout());

    // Whoever waits for the upload must get an exception instead of waiting for ever.
    EXPECT_ANY_THROW(runTask(std::move(running)));
    EXPECT_TRUE(waitUntil([&] { return download->status() == FileDownloadStatus::failed; }));
    EXPECT_LT(uploadPuts(*sim), 2 + 16) << "the upload went on after the logout";
    // The baseline for the last check: the new sign-in must not send a single further part.
    const int putsAtLogout = uploadPuts(*sim);
    EXPECT_FALSE(QFileInfo::exists(uploads));
    EXPECT_FALSE(QFileInfo::exists(staging));
    EXPECT_FALSE(QFileInfo::exists(picks));
    EXPECT_FALSE(QFileInfo::exists(capture));
    EXPECT_FALSE(QFileInfo::exists(drawing));
    // Accounts share the file cache, so a logout removes the account's private files but not this
    // one.
    EXPECT_TRUE(QFileInfo::exists(cached->path)) << "the shared file cache was wiped";
    EXPECT_TRUE(old->disposed());

    // The same account signs in again, so the uid is the same and the empty upload list shows that
    // its data was wiped, not that another account's data was opened.
    signIn("alice", "alice123");
    EXPECT_EQ(uid(), alice);
    EXPECT_NE(&files(), oldFiles);
    EXPECT_TRUE(graph().db().getAllPendingUploads().empty());
    // An upload the service does not know reads as the very first phase with 0 of 0, so nothing of
    // u-4 has survived.
    EXPECT_EQ(files().watchUpload(QStringLiteral("u-4"))->value(),
              (UploadProgress{UploadPhase::needsUploadFiles, 0, 0}));
    EXPECT_TRUE(QDir(stagingFolder()).isEmpty());
    EXPECT_EQ(uploadPuts(*sim), putsAtLogout);
    old.reset();
}

// Has the simulator serve files over plain http, with port 0 leaving the choice of a free port to
// the system.
class PlainFileHostTest : public FileServiceWiringTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = FileServiceWiringTest::simOptions();
        options.httpPort = 0;
        options.plainFileUrls = true; // as the simulator that the local environment runs
        return options;
    }
};

// Plain http reaches the local environment's file host; production graphs keep to https.
TEST_F(PlainFileHostTest, OnlyTheLocalEnvironmentTransfersFilesOverPlainHttpOnLoopback) {
    start(wireAccountServices);
    signIn("alice", "alice123");
    // The production wiring must refuse plain http even to loopback, so this is checked before the
    // local session exists.
    EXPECT_FALSE(fileServiceSettingsFor(graph()).http.allowPlainHttpToLoopback);
    // The next session opens the same data root for the same account, so the first one has to be
    // closed before it.
    stop();

    // These settings differ from the production start in that the session connects to a port on
    // this machine.
    SessionSettings settings;
    settings.dataRoot = dataRoot();
    settings.localPort = sim->tcpPort();
    settings.wireBoundServices = wireAccountServices;
    std::unique_ptr<AppSession> local = AppSession::local(*configs, *device, settings);
    runTask(local->account().auth().submitAuth(QStringLiteral("alice"), QStringLiteral("alice123"),
                                               {}));
    ASSERT_TRUE(local->account().auth().signedIn());
    FileService& service = local->account().services().get<FileService>();
    EXPECT_TRUE(fileServiceSettingsFor(local->account()).http.allowPlainHttpToLoopback);

    // 131,079 bytes make two full parts and a third of 7 bytes.
    const QByteArray plain = patterned(2 * 64 * 1024 + 7, 5);
    runTask(service.persistUploadRow({.uploadId = QStringLiteral("u-local"),
                                      .source = userFile(QStringLiteral("l.bin"), plain),
                                      .fileType = proto::FileType::document,
                                      .name = QStringLiteral("l.bin"),
                                      .key = kKey,
                                      .iv = kIv}));
    const UploadResult result = runTask(service.retryUpload(QStringLiteral("u-local")));
    EXPECT_EQ(sim->storedFile(result.fileId), encrypted(plain));
    // Shows that the bytes went through the simulator's file host.
    EXPECT_GT(uploadPuts(*sim), 0);

    // A weak pointer watches the graph without keeping it alive, so it shows whether anything
    // still holds on after the session is gone.
    std::weak_ptr<AccountSession> graph = local->accountPtr();
    local.reset();
    EXPECT_TRUE(waitUntil([&] { return graph.expired(); }));
    // Objects given to `deleteLater` wait for an event loop. Sending these events by hand deletes
    // them now, before the fixture takes down the simulator they may be connected to.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
