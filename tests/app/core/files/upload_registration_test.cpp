// Registering sources, cancelling uploads and the start-up sweep of the uploads folder.

#include "app/core/crypto/crypto_helpers.h"
#include "app/core/files/file_errors.h"
#include "app/core/platform/data_roots.h"
#include "app/core/platform/private_temp_root.h"
#include "shared/proto/messages/file_service.h"
#include "tests/app/core/files/file_test_env.h"
#include "tests/support/file_bytes.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Follows files through the service's bookkeeping: persistUploadRow or uploadBytes takes a source
// in, cancelUpload takes it out again, and hydratePendingUploads and wipeCacheOnLogout clear what
// is left over. The checks look at the disk and the database together, since a row without its
// file, or a file without its row, is what these paths must not leave behind. Whether a file
// survives a sweep depends on the queued messages that refer to it, so the sweep tests fill the
// queue first and sweep afterwards. Files in the user's own folders must survive everything.
constexpr std::uint16_t kUploadFiles = 121;

// Directories are not listed, and a folder that does not exist reads as empty.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

class UploadRegistrationTest : public ::testing::Test {
protected:
    UploadRegistrationTest() {
        // Members are built before this body runs, so the folder already exists. The service made
        // along with the environment does not know it, hence the restart.
        env.settings.ownedFolders = {ownedTemp.path()};
        env.restart();
    }

    QString uploads() { return env.files().uploadsFolder(); }

    // Leaves isTemporaryCopy unset, so the source counts as the user's own file unless a test says
    // otherwise.
    UploadRegistration registration(const QString& id, const QString& source) {
        return {.uploadId = id,
                .source = source,
                .fileType = proto::FileType::document,
                .name = QStringLiteral("notes.txt"),
                .key = QByteArray(32, 'k'),
                .iv = QByteArray(16, 'i')};
    }

    FileTestEnv env;
    QTemporaryDir ownedTemp; // stands in for the program's private temporary root
};

TEST_F(UploadRegistrationTest, TheProgramsOwnTemporaryFilesAreMovedAndOthersOnlyCopied) {
    // Lies in a subfolder of its own, to show that the folder emptied by the move is removed as
    // well.
    const QString dropped = ownedTemp.filePath(QStringLiteral("vexo_drops/42/a.txt"));
    writeFile(dropped, "dropped");
    runTask(env.files().persistUploadRow([&] {
        auto r = registration(QStringLiteral("moved"), dropped);
        r.isTemporaryCopy = true;
        r.bookmark = QByteArray("mark");
        return r;
    }()));
    // The moved file is named after the upload id alone, without its old name or extension.
    const QString owned = uploads() + QStringLiteral("/moved");
    EXPECT_FALSE(QFileInfo::exists(dropped));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dropped).absolutePath())) << "drop folder kept";
    const auto moved = env.db().getPendingUpload(QStringLiteral("moved"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->localPath, owned);
    EXPECT_TRUE(moved->isTemporaryCopy);
    // The bookmark given above is not kept once the file has moved into the uploads folder.
    EXPECT_EQ(moved->bookmark, std::nullopt);
    // Seven bytes, the length of "dropped".
    EXPECT_EQ(moved->fileSize, 7);
    EXPECT_EQ(moved->fileType, QStringLiteral("document"));

    // A file that claims to be a temporary copy but lies outside the program's folders is the
    // user's: copied, never moved.
    const QString mine = env.userFile(QStringLiteral("mine.txt"), "mine");
    runTask(env.files().persistUploadRow([&] {
        auto r = registration(QStringLiteral("copied"), mine);
        r.isTemporaryCopy = true;
        return r;
    }()));
    EXPECT_TRUE(QFileInfo::exists(mine));
    // The row points at the copy, so later changes to the user's file do not reach this upload.
    EXPECT_EQ(env.db().getPendingUpload(QStringLiteral("copied"))->localPath,
              uploads() + QStringLiteral("/copied"));

    // A plain user file is uploaded from where it is.
    runTask(env.files().persistUploadRow(registration(QStringLiteral("direct"), mine)));
    const auto direct = env.db().getPendingUpload(QStringLiteral("direct"));
    // No copy is made this time: the row names the user's file itself, which therefore has to stay
    // readable until the upload is done.
    EXPECT_EQ(direct->localPath, mine);
    EXPECT_FALSE(direct->isTemporaryCopy);
}

TEST_F(UploadRegistrationTest, ACancelledRegistrationLeavesNothing) {
    const QString temp = ownedTemp.filePath(QStringLiteral("pick.jpg"));
    writeFile(temp, "photo");
    auto r = registration(QStringLiteral("gone"), temp);
    r.isTemporaryCopy = true;
    // Answers true from the first time it is asked, as if the user had cancelled before the
    // registration began.
    r.isCancelled = [] { return true; };
    // A cancelled registration returns normally and just leaves no row, whereas uploadBytes below
    // reports the same thing by throwing, as its caller awaits a result.
    runTask(env.files().persistUploadRow(r));
    EXPECT_FALSE(env.db().getPendingUpload(QStringLiteral("gone")));
    EXPECT_TRUE(filesIn(uploads()).isEmpty());

    EXPECT_THROW(
        runTask(env.files().uploadBytes("bytes", proto::FileType::avatar, QStringLiteral("a.webp"),
                                        QStringLiteral("a1"), [] { return true; })),
        UploadCancelled);
    EXPECT_FALSE(env.db().getPendingUpload(QStringLiteral("a1")));
    EXPECT_TRUE(filesIn(uploads()).isEmpty());
}

TEST_F(UploadRegistrationTest, TwoCallersOfOneUploadShareOneDrive) {
    runTask(env.files().persistUploadRow(registration(
        QStringLiteral("shared"), env.userFile(QStringLiteral("s.bin"), patternedBytes(9000)))));
    auto first = env.files().retryUpload(QStringLiteral("shared"));
    // Asked for before the first task is awaited, so it joins a drive that is already under way
    // instead of finding a finished one.
    auto second = env.files().retryUpload(QStringLiteral("shared"));
    const UploadResult a = runTask(std::move(first));
    const UploadResult b = runTask(std::move(second));
    EXPECT_EQ(a, b);
    // One request for instructions shows that there was a single drive; two drives would have
    // asked twice.
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 1);
}

TEST_F(UploadRegistrationTest, CancellingWhilePartsAreSentLeavesNothingBehind) {
    // The 300,000 bytes make five parts, and the delay holds them in flight long enough for the
    // cancel to arrive in between.
    env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.delay = 300ms, .times = 0});
    auto upload = env.files().uploadBytes(patternedBytes(300'000), proto::FileType::document,
                                          QStringLiteral("doc.pdf"), QStringLiteral("c-9"));
    ASSERT_TRUE(waitUntil([&] { return env.sim().putsInFlight() > 0; }));
    // A copy of the row, taken now because the file id is needed for the checks after the cancel
    // has deleted the row.
    const auto row = env.db().getPendingUpload(QStringLiteral("c-9"));
    ASSERT_TRUE(row && row->fileId);
    // Bytes handed over by the program count as a temporary copy: adopted into the cache.
    ASSERT_TRUE(env.files().fileLocation(*row->fileId));

    runTask(env.files().cancelUpload(QStringLiteral("c-9")));

    // Awaited only after the cancel has finished: the caller still waiting for the upload learns
    // of it through the exception.
    EXPECT_THROW(runTask(std::move(upload)), UploadCancelled);
    EXPECT_FALSE(env.db().getPendingUpload(QStringLiteral("c-9")));
    EXPECT_TRUE(filesIn(uploads()).isEmpty());
    EXPECT_FALSE(env.files().fileLocation(*row->fileId));
    // The cached file lies in a folder named after the file id, and that folder has to go too.
    EXPECT_FALSE(QFileInfo::exists(env.cacheRoot() + u'/' + *row->fileId));
    EXPECT_EQ(env.files().watchUpload(QStringLiteral("c-9"))->value(),
              (UploadProgress{UploadPhase::needsUploadFiles, 0, 0}));
}

TEST_F(UploadRegistrationTest, CancellingWhileStagingStopsAtTheNextWindow) {
    // An upload can be watched before it exists, which lets the listener be in place when staging
    // starts.
    const auto progress = env.files().watchUpload(QStringLiteral("big"));
    // Cancelled as the first window is written, so that staging is surely underway: a busy test
    // loop that waited to see it might come back only once every window was written.
    std::optional<QCoro::Task<void>> cancelling;
    progress->addListener([&] {
        // Progress is reported repeatedly; the check on the optional keeps later reports from
        // starting a second cancel.
        if (!cancelling && progress->value().phase == UploadPhase::preparing) {
            cancelling.emplace(env.files().cancelUpload(QStringLiteral("big")));
        }
    });
    auto upload = env.files().uploadBytes(patternedBytes(9 * 1024 * 1024), proto::FileType::video,
                                          QStringLiteral("clip.mp4"), QStringLiteral("big"));
    ASSERT_TRUE(waitUntil([&] { return cancelling.has_value(); }));
    // Moving the task out leaves the optional engaged, so the listener still sees that the cancel
    // was made.
    runTask(std::move(*cancelling));
    try {
        runTask(std::move(upload));
        FAIL() << "the upload went through";
    } catch (const UploadCancelled& cancelled) {
        EXPECT_STREQ(cancelled.what(), "upload cancelled");
    }
    EXPECT_TRUE(filesIn(uploads()).isEmpty());
    EXPECT_FALSE(env.db().getPendingUpload(QStringLiteral("big")));
    // The drive stopped during staging, before it asked the gateway for upload instructions.
    EXPECT_EQ(env.sim().requestCount(kUploadFiles), 0);
}

TEST_F(UploadRegistrationTest, TheStartUpSweepKeepsOnlyWhatQueuedMessagesNeed) {
    // A queued upload with a stray staging copy, an upload nobody needs any more, a stray file,
    // a user's file behind an unneeded row, and a picker copy.
    const QString kept = uploads() + QStringLiteral("/queued");
    writeFile(kept, "queued");
    writeFile(uploads() + QStringLiteral("/queued.enc"), "stale staging");
    runTask(env.files().persistUploadRow(registration(QStringLiteral("queued"), kept)));
    PendingMessage message;
    message.dialogId = QStringLiteral("U-1-2");
    message.clientMessageId = QStringLiteral("queued");
    // The link that saves the upload: the sweep keeps a row that a queued message refers to.
    message.uploadId = QStringLiteral("queued");
    env.db().upsertPendingMessage(message);

    const QString orphan = uploads() + QStringLiteral("/thumb:x:1");
    writeFile(orphan, "thumb");
    runTask(env.files().persistUploadRow(registration(QStringLiteral("thumb:x:1"), orphan)));
    writeFile(uploads() + QStringLiteral("/stray"), "stray");
    // Its row goes in the sweep like any unneeded one, but the file lies outside the program's
    // folders and must stay.
    const QString users = env.userFile(QStringLiteral("keep-me.txt"), "user's");
    auto flagged = registration(QStringLiteral("old"), users);
    runTask(env.files().persistUploadRow(flagged));
    // The picker's copies lie under the cache root and not in the uploads folder, yet the same
    // sweep clears them.
    const QString picks = QDir(appCacheRoot()).filePath(QStringLiteral("vexo_pick"));
    writeFile(picks + QStringLiteral("/p1.jpg"), "pick");

    runTask(env.files().hydratePendingUploads());

    // The stale staging copy goes even though its upload is kept, as a later drive can write it
    // again from the source.
    EXPECT_EQ(filesIn(uploads()), QStringList{QStringLiteral("queued")});
    EXPECT_TRUE(env.db().getPendingUpload(QStringLiteral("queued")));
    EXPECT_FALSE(env.db().getPendingUpload(QStringLiteral("thumb:x:1")));
    EXPECT_FALSE(env.db().getPendingUpload(QStringLiteral("old")));
    EXPECT_TRUE(QFileInfo::exists(users));
    EXPECT_TRUE(filesIn(picks).isEmpty());
}

TEST_F(UploadRegistrationTest, TheStartUpSweepEmptiesTheCaptureFoldersButForQueuedUploads) {
    // What closed camera and compose pages left, and a capture that a queued upload still reads.
    const PrivateTempRoot root = PrivateTempRoot::open();
    const QString compose = root.folder(PrivateTempRoot::kCompose);
    const QString camera = root.folder(PrivateTempRoot::kCamera);
    writeFile(compose + QStringLiteral("/capture_1.webp"), "photo");
    writeFile(compose + QStringLiteral("/draw_1.png"), "drawing");
    writeFile(camera + QStringLiteral("/recording.mp4"), "movie");
    const QString queued = camera + QStringLiteral("/queued.mp4");
    writeFile(queued, "queued movie");
    // Stored directly instead of through persistUploadRow, so that the row names a file still in
    // the camera folder.
    PendingUpload row;
    row.uploadId = QStringLiteral("queued");
    row.localPath = queued;
    row.fileType = QStringLiteral("video");
    env.db().upsertPendingUpload(row);
    PendingMessage message;
    message.dialogId = QStringLiteral("U-1-2");
    message.clientMessageId = QStringLiteral("queued");
    message.uploadId = QStringLiteral("queued");
    env.db().upsertPendingMessage(message);
    // Other temporary folders are not the sweep's.
    const QString pasted = root.folder(PrivateTempRoot::kPaste) + QStringLiteral("/paste.png");
    writeFile(pasted, "pasted");

    runTask(env.files().hydratePendingUploads());

    EXPECT_TRUE(filesIn(compose).isEmpty());
    // Kept because the queued message leads to the upload row, and the row's localPath names this
    // file.
    EXPECT_EQ(filesIn(camera), QStringList{QStringLiteral("queued.mp4")});
    EXPECT_TRUE(QFileInfo::exists(pasted));
}

// A queued video made from `source`, parked until the account is back.
PendingMessage queuedFrom(const QString& cid, PendingSource source) {
    PendingMessage message;
    message.dialogId = QStringLiteral("U-1-2");
    message.clientMessageId = cid;
    message.type = PendingMessageType::video;
    message.uploadId = cid;
    message.state = PendingSendState::WaitingForNetwork;
    // No upload row is written with it, so this field alone tells the sweeps which file the
    // message needs.
    message.source = std::move(source);
    return message;
}

// Tries both sweeps against both queues, with two files in each of four folders: one that a queued
// message names and one that nothing refers to. The named file has to survive as long as the queue
// naming it does.
TEST_F(UploadRegistrationTest, NoSweepDeletesWhatAQueuedMessageIsMadeFrom) {
    const PrivateTempRoot root = PrivateTempRoot::open();
    const struct Folder {
        const char* name;
        QString folder;
        QString file; // "%1" stands for "named" or "loose"
        // False for the uploads folder: a sign-out leaves even its unnamed files in place, and
        // only the sweep at start removes them.
        bool sweptAtSignOut;
    } folders[] = {
        {"the compose page's drawings", root.folder(PrivateTempRoot::kCompose),
         QStringLiteral("draw_%1.png"), true},
        {"the camera's recordings", root.folder(PrivateTempRoot::kCamera),
         QStringLiteral("vexo_camera_%1.mp4"), true},
        {"the drops, each in a folder of its own", root.folder(PrivateTempRoot::kDrops),
         QStringLiteral("job-%1/picture.png"), true},
        {"the account's uploads", uploads(), QStringLiteral("trim_%1.mp4"), false},
    };
    // Fills in the pattern: for the compose folder and "named" it gives draw_named.png, for the
    // drops job-named/picture.png.
    const auto fileIn = [](const Folder& folder, const char* which) {
        return folder.folder + u'/' + folder.file.arg(QLatin1String(which));
    };
    const struct {
        const char* name;
        std::function<void()> sweep;
        bool signOut;
    } sweeps[] = {
        {"at start",
         [&] {
             // A new service over the same database, so that nothing remembered from before can
             // protect a file; only the stored queue can.
             env.restart();
             runTask(env.files().hydratePendingUploads());
         },
         false},
        {"at sign-out", [&] { runTask(env.files().wipeCacheOnLogout()); }, true},
    };
    const struct {
        const char* name;
        std::function<db::LocalDb&()> queue;
        // A sign-out deletes the account's database, and its queue with it.
        bool outlivesSignOut;
    } namers[] = {
        {"named by this account", [&]() -> db::LocalDb& { return env.db(); }, false},
        // The temporary folders are the device's; its accounts sign in and out in turn.
        {"named by another account of this device",
         [&]() -> db::LocalDb& {
             // Must come before otherDb, which dereferences the second account's database. The
             // service it returns is not needed and is dropped at once.
             env.otherAccount();
             return env.otherDb();
         },
         true},
    };
    // The share host's own folder, which it sweeps itself.
    const QString shared = folders[2].folder + QStringLiteral("/share-1/album.zip");
    writeFile(shared, "a share under way");
    for (const auto& sweep : sweeps) {
        for (const auto& namer : namers) {
            SCOPED_TRACE(sweep.name);
            SCOPED_TRACE(namer.name);
            db::LocalDb& queue = namer.queue();
            int made = 0;
            for (const Folder& folder : folders) {
                // Written anew in each round, because the sweep of the round before may have
                // removed them.
                writeFile(fileIn(folder, "named"), "what the user sends");
                writeFile(fileIn(folder, "loose"), "what nothing sends");
                PendingSource source{fileIn(folder, "named"), true, std::nullopt, std::nullopt};
                if (folder.folder == folders[0].folder) {
                    // A drawing is named as the edit of the video it lies over.
                    vexo::VideoEditValues drawn;
                    // The drawing appears only inside the edit, while the message's own source
                    // path is the user's clip. A sweep that looked at source paths alone would
                    // delete it.
                    drawn.overlay = vexo::VideoDrawOverlay{source.path, 16, 9};
                    source = PendingSource{env.userFile(QStringLiteral("clip.mp4"), "clip"), false,
                                           std::nullopt, drawn};
                }
                queue.upsertPendingMessage(
                    queuedFrom(QStringLiteral("m%1").arg(made++), std::move(source)));
            }

            sweep.sweep();

            // False in just one combination: a sign-out with the files named by the account that
            // signs out, whose queue goes with it. The other account's queue still protects its
            // files.
            const bool stillNamed = !sweep.signOut || namer.outlivesSignOut;
            for (const Folder& folder : folders) {
                SCOPED_TRACE(folder.name);
                const bool swept = !sweep.signOut || folder.sweptAtSignOut;
                // For that one combination the compose, camera and drop files go, while the
                // uploads folder, which is not swept then, keeps both of its files.
                EXPECT_EQ(QFileInfo::exists(fileIn(folder, "named")), stillNamed || !swept);
                // Nothing names this file, so its fate depends on the folder being swept and on
                // nothing else.
                EXPECT_EQ(QFileInfo::exists(fileIn(folder, "loose")), !swept);
            }
            // The folder job-loose is missing from both lists because its only file is always
            // swept. The listing is sorted by name, which puts job-named before share-1.
            const QStringList jobs =
                stillNamed ? QStringList{QStringLiteral("job-named"), QStringLiteral("share-1")}
                           : QStringList{QStringLiteral("share-1")};
            EXPECT_EQ(QDir(folders[2].folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot), jobs)
                << "an emptied drop's folder goes with it";
            EXPECT_TRUE(QFileInfo::exists(shared));
            // Empties the queue for the next round. Messages left in the other account's database
            // would otherwise still name the same paths, and would keep them through the sign-out
            // round that expects them gone.
            for (const auto& dialog : queue.getAllPendingMessages()) {
                for (const auto& message : dialog.messages) {
                    queue.deletePendingMessage(message.dialogId, message.clientMessageId);
                }
            }
        }
    }
}

TEST_F(UploadRegistrationTest, AQueueThatCannotBeReadLeavesTheTemporaryFoldersToTheNextStart) {
    const PrivateTempRoot root = PrivateTempRoot::open();
    const QString recording = root.folder(PrivateTempRoot::kCamera) + QStringLiteral("/v.mp4");
    writeFile(recording, "movie");
    env.db().upsertPendingMessage(
        queuedFrom(QStringLiteral("m"), PendingSource{recording, true, {}, {}}));
    // Breaks the stored edit behind the database layer's back, so that reading the queue fails
    // while the message is still in it.
    env.db().connection().exec(
        QStringLiteral("UPDATE pending_messages SET source_video_edit = 'not json'"));

    env.restart();
    // The failure does not reach the caller: the start goes on, and only the sweep is left out.
    runTask(env.files().hydratePendingUploads());

    EXPECT_TRUE(QFileInfo::exists(recording)) << "nothing tells whether a send still reads it";
    // Tells a skipped sweep from one that ran and happened to keep the recording.
    EXPECT_TRUE(env.consoleHas(QStringLiteral("hydratePendingUploads skipped")));
}

TEST_F(UploadRegistrationTest, TheStartUpSweepNeverPullsFilesFromUnderARunningDrive) {
    // Six parts with at most four at a time need a second wave, so the sweep below falls in the
    // middle of the drive.
    env.sim().httpFaults().script({gwsim::HttpRoute::upload}, {.delay = 200ms, .times = 0});
    const QByteArray plain = patternedBytes(6 * 64 * 1024, 3);
    // No queued message refers to this upload, so by the queue alone its row and files would be
    // swept; the running drive is what has to protect them.
    auto upload = env.files().uploadBytes(plain, proto::FileType::document,
                                          QStringLiteral("doc.pdf"), QStringLiteral("busy"));
    ASSERT_TRUE(waitUntil([&] { return env.sim().putsInFlight() > 0; }));
    // Called without a restart, on the same service that is running the drive.
    runTask(env.files().hydratePendingUploads());
    const auto result = runTask(std::move(upload));
    EXPECT_EQ(result.checksum, crypto::md5(plain));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
