/*
 * Sends shares through a real link to the simulator while uploads are scripted, so that a chosen
 * upload can fail or be held. The sender turns caption, chats and items into a list of jobs and
 * runs them in order, uploading each file before its message goes out. The tests read the result
 * from three sides: the job statuses, the recorded uploads and the messages the simulator stored.
 * A derived fixture swaps in a probe that can read videos, which brings in the poster upload and
 * its temporary file.
 */
#include "app/net/client.h"
#include "app/services/outgoing_media.h"
#include "app/share/share_sender.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/share/share_test_support.h"
#include "tests/support/run_task.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// Uploads as a test scripts them: each call is recorded with what lay at its path, and the calls
// named in `failing` (counted from 1) fail.
class ScriptedUploads final : public ShareUploads {
public:
    struct Call {
        QString path;
        proto::FileType type;
        QByteArray key;
        QByteArray iv;
        // Looked up when the call arrives, because the sender may delete the file once the upload
        // is over.
        bool fileExisted;
    };
    std::vector<Call> calls;
    // Numbers count all uploads of the test, retries included: with {2} the second call fails and
    // the third, its retry, succeeds.
    std::set<std::size_t> failing;
    bool cancelled = false;
    // Set: every upload waits for it before it answers.
    std::optional<vexo::Promise<void>> hold;

    QCoro::Task<ShareUploadResult> upload(QByteArray key, QByteArray iv, QString path,
                                          proto::FileType type, ShareProgress onProgress) override {
        // Recorded before waiting or failing, so a test can see an upload that has started but not
        // answered. It also makes `calls.size()` the number of this very call.
        calls.push_back({path, type, key, iv, QFileInfo(path).isFile()});
        if (hold) {
            // The coroutine keeps its own handle on the promise while suspended, so it does not
            // depend on `hold` staying set.
            auto gate = *hold;
            co_await gate.result();
        }
        // The size is read after the wait, so it names this call only while uploads run one at a
        // time. Overlapping uploads would need the number taken before the wait.
        if (failing.contains(calls.size())) {
            throw std::runtime_error("scripted upload failure");
        }
        const std::int64_t size = QFileInfo(path).size();
        if (onProgress) {
            onProgress(size, size);
        }
        // File ids follow the call number, so the first upload is "file-1" and a message can be
        // traced back to the upload it refers to.
        co_return ShareUploadResult{QByteArray(16, '\x01'),
                                    QStringLiteral("file-%1").arg(calls.size()), size};
    }
    // Does not release a held upload: the test must complete `hold` itself for the run to end.
    void cancel() override { cancelled = true; }
    void close() override {}
};

// The name is left empty and the type unset, so the file names found in the sent messages must
// come from the path.
ShareSendItem sendItem(const QString& path, FileKind kind) {
    return {ShareFileItem{path, QString(), std::nullopt}, kind};
}

// Jobs run chat by chat, with the files in order inside each. Two chats and two files give four
// jobs, and "hi" goes on the second and fourth only, so each chat gets the caption once, on its
// last file. Without files the caption becomes one job per chat, and without either there are
// none.
TEST(ShareSenderJobs, ExpandsTargetsAndFilesWithTheCaptionOnEachChatsLast) {
    const std::vector<ShareSendItem> two{sendItem(QStringLiteral("/a/1.pdf"), FileKind::file),
                                         sendItem(QStringLiteral("/a/2.pdf"), FileKind::file)};
    const QStringList targets{QStringLiteral("U-1-2"), QStringLiteral("G-3")};
    const struct {
        const char* what;
        QString caption;
        std::vector<ShareSendItem> items;
        // (dialog, file or "", text) per job
        std::vector<std::tuple<QString, QString, QString>> jobs;
    } cases[] = {
        {"two chats, two files",
         QStringLiteral("hi"),
         two,
         {{QStringLiteral("U-1-2"), QStringLiteral("/a/1.pdf"), QString()},
          {QStringLiteral("U-1-2"), QStringLiteral("/a/2.pdf"), QStringLiteral("hi")},
          {QStringLiteral("G-3"), QStringLiteral("/a/1.pdf"), QString()},
          {QStringLiteral("G-3"), QStringLiteral("/a/2.pdf"), QStringLiteral("hi")}}},
        {"text only",
         QStringLiteral("hi"),
         {},
         {{QStringLiteral("U-1-2"), QString(), QStringLiteral("hi")},
          {QStringLiteral("G-3"), QString(), QStringLiteral("hi")}}},
        {"nothing at all", QString(), {}, {}},
    };
    for (const auto& c : cases) {
        const auto jobs = ShareSender::jobsFor(c.caption, targets, c.items);
        std::vector<std::tuple<QString, QString, QString>> seen;
        for (const ShareJob& job : jobs) {
            // A job without a file is written down with an empty path, which is how the table
            // marks text-only jobs.
            seen.emplace_back(job.dialogId, job.item ? job.item->file.path : QString(), job.text);
            EXPECT_EQ(job.status, ShareJobStatus::queued);
        }
        EXPECT_EQ(seen, c.jobs) << c.what;
    }
}

TEST(ShareSenderJobs, StatusesHaveTheirTextForms) {
    EXPECT_EQ(toString(ShareJobStatus::queued), QStringLiteral("ShareJobStatus.queued"));
    EXPECT_EQ(toString(ShareJobStatus::failed), QStringLiteral("ShareJobStatus.failed"));
}

// Gives each test a connected link and a sender on it whose uploads are scripted. The sender
// borrows the link's client and owns the uploads, so the link has to outlast the sender and
// `uploads` is valid only while the sender lives.
class ShareSenderTest : public ShareTest {
protected:
    void SetUp() override {
        ShareTest::SetUp();
        link = connectLink();
        auto scripted = std::make_unique<ScriptedUploads>();
        // The pointer is taken before ownership moves into the sender, as `scripted` is empty
        // afterwards.
        uploads = scripted.get();
        // `senderMedia` is called here and not in a constructor, so that a derived fixture's
        // override takes effect.
        sender = std::make_shared<ShareSender>(link->client(), std::move(scripted), senderMedia());
    }
    void TearDown() override {
        // The sender goes first because it still uses the link's client; the link is closed after
        // it, and the simulator's own tear-down comes last.
        sender->dispose();
        sender.reset();
        runTask(link->close());
        ShareTest::TearDown();
    }

    virtual ShareSender::Media senderMedia() { return media(); }

    // Decodes the newest `last` messages of a dialog, oldest first. If there are fewer, it returns
    // them all, so a caller that takes `back()` needs the dialog to hold at least one.
    std::vector<proto::Content> contentsOf(const QString& dialogId, std::size_t last) {
        const auto messages = messagesOf(link->client(), dialogId);
        std::vector<proto::Content> contents;
        // The comparison keeps the unsigned subtraction from wrapping: 5 messages and a `last` of
        // 1 start at index 4, while 0 messages start at 0.
        for (std::size_t i = messages.size() >= last ? messages.size() - last : 0;
             i < messages.size(); ++i) {
            contents.push_back(proto::Content::fromBytes(messages[i].content()));
        }
        return contents;
    }

    std::vector<ShareJobStatus> statuses() const {
        std::vector<ShareJobStatus> all;
        for (const ShareJob& job : sender->jobs()) {
            all.push_back(job.status);
        }
        return all;
    }

    std::unique_ptr<ShareLink> link;
    ScriptedUploads* uploads = nullptr;
    std::shared_ptr<ShareSender> sender;
};

// Two chats and two files make four jobs, and the second upload fails. The jobs behind it must
// stay queued, and the retry must pick up at the failed one without sending the first again.
TEST_F(ShareSenderTest, AFailedJobStopsTheRunAndRetryResumesThereUnderTheSameId) {
    const QString bob = directDialogOf("alice", "bob");
    const QString carol = directDialogOf("alice", "carol");
    const std::vector<ShareSendItem> items{
        sendItem(writeFile(QStringLiteral("one.pdf"), 100), FileKind::file),
        sendItem(writeFile(QStringLiteral("two.pdf"), 200), FileKind::file)};
    uploads->failing = {2};
    const auto before = messagesOf(link->client(), bob).size();

    runTask(sender->send(QStringLiteral("both"), {bob, carol}, items));
    using S = ShareJobStatus;
    EXPECT_EQ(statuses(), (std::vector<S>{S::sent, S::failed, S::queued, S::queued}));
    ASSERT_NE(sender->failedJob(), nullptr);
    EXPECT_FALSE(sender->done());
    // Copied before the retry changes the jobs. Keeping this id lets the retried message be
    // recognised as the same one.
    const QString keptId = sender->jobs()[1].clientMessageId;
    const QByteArray firstKey = uploads->calls[1].key;

    runTask(sender->retry());
    EXPECT_EQ(statuses(), (std::vector<S>{S::sent, S::sent, S::sent, S::sent}));
    EXPECT_TRUE(sender->done());
    EXPECT_EQ(sender->jobs()[1].clientMessageId, keptId);
    // One upload succeeded and one failed before the retry, which then made three more. Index 2 is
    // therefore the second file's new upload, to be compared with index 1.
    ASSERT_EQ(uploads->calls.size(), 5U); // the failed upload, then a whole new one
    EXPECT_NE(uploads->calls[2].key, firstKey);

    const auto toBob = messagesOf(link->client(), bob);
    // Exactly two more messages for Bob: the retry neither repeated the first file nor sent the
    // second twice.
    ASSERT_EQ(toBob.size(), before + 2);
    EXPECT_EQ(toBob.back().clientMessageId(), keptId);
    const auto last = proto::Content::fromBytes(toBob.back().content());
    const auto& file = std::get<proto::ContentContentFile>(last.content()).file;
    EXPECT_EQ(file.caption().text(), QStringLiteral("both"));
    EXPECT_EQ(file.file().file().name(), QStringLiteral("two.pdf"));
    EXPECT_EQ(file.file().file().size(), 200);
}

TEST_F(ShareSenderTest, ATextOnlyShareSendsTheCaptionAndAnEmptyOneSendsNothing) {
    const QString bob = directDialogOf("alice", "bob");
    runTask(sender->send(QStringLiteral("just text"), {bob}, {}));
    ASSERT_TRUE(sender->done());
    const auto contents = contentsOf(bob, 1);
    EXPECT_EQ(std::get<proto::ContentContentText>(contents.back().content()).text.text(),
              QStringLiteral("just text"));

    // The second send replaces the finished job of the first. An empty list does not count as
    // done, so a caller can't take a share of nothing for a sent one.
    runTask(sender->send(QString(), {bob}, {}));
    EXPECT_TRUE(sender->jobs().empty());
    EXPECT_FALSE(sender->done());
}

TEST_F(ShareSenderTest, AnImageGoesAsAPhotoWithItsPreview) {
    const QString bob = directDialogOf("alice", "bob");
    runTask(
        sender->send(QString(), {bob},
                     {sendItem(writeJpeg(QStringLiteral("pic.jpg"), 320, 200), FileKind::image)}));
    ASSERT_TRUE(sender->done());
    // Only the picture itself is uploaded; the preview causes no upload of its own.
    ASSERT_EQ(uploads->calls.size(), 1U);
    EXPECT_EQ(uploads->calls[0].type, proto::FileType::image);
    const auto image = std::get<proto::ContentContentImage>(contentsOf(bob, 1).back().content());
    EXPECT_EQ(image.image.file().file().name(), QStringLiteral("pic.jpg"));
}

// The file is a video by kind only, and the probe gets nothing from its content. The upload still
// goes out with the video type, while the message falls back to a plain file, so nothing fails for
// the user.
TEST_F(ShareSenderTest, AVideoTheProbeCannotReadGoesAsAFileUploadedAsVideo) {
    const QString bob = directDialogOf("alice", "bob");
    runTask(sender->send(QString(), {bob},
                         {sendItem(writeFile(QStringLiteral("clip.mp4"), 500), FileKind::video)}));
    ASSERT_TRUE(sender->done());
    ASSERT_EQ(uploads->calls.size(), 1U);
    EXPECT_EQ(uploads->calls[0].type, proto::FileType::video);
    const auto file = std::get<proto::ContentContentFile>(contentsOf(bob, 1).back().content());
    EXPECT_EQ(file.file.file().file().name(), QStringLiteral("clip.mp4"));
}

QByteArray pngOf(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The probe reads every video as 4 s of 160 x 90 with a poster.
class ShareSenderVideoTest : public ShareSenderTest {
protected:
    // Replaces only the video probe and keeps the rest of the usual media functions.
    ShareSender::Media senderMedia() override {
        ShareSender::Media probing = media();
        // The lambda captures nothing, so its coroutine does not depend on the closure object
        // staying alive.
        probing.probeVideo = [](QString) -> QCoro::Task<std::optional<vexo::XVideoProbeResult>> {
            co_return vexo::XVideoProbeResult{160, 90, 4000, pngOf(160, 90)};
        };
        return probing;
    }
};

TEST_F(ShareSenderVideoTest, AVideoUploadsItsPosterFirstAndDeletesTheWebP) {
    const QString bob = directDialogOf("alice", "bob");
    runTask(sender->send(QString(), {bob},
                         {sendItem(writeFile(QStringLiteral("clip.mp4"), 500), FileKind::video)}));
    ASSERT_TRUE(sender->done());
    ASSERT_EQ(uploads->calls.size(), 2U);
    EXPECT_EQ(uploads->calls[0].type, proto::FileType::image);
    EXPECT_TRUE(uploads->calls[0].path.endsWith(QStringLiteral(".webp")));
    // Together these two show the poster's whole life: it lay on disk when its upload began and is
    // gone once the send is over.
    EXPECT_TRUE(uploads->calls[0].fileExisted);
    EXPECT_FALSE(QFileInfo::exists(uploads->calls[0].path));
    const auto video = std::get<proto::ContentContentVideo>(contentsOf(bob, 1).back().content());
    EXPECT_TRUE(video.video.thumbnail().hasThumbFile());
    // The poster was the first upload, so this id shows that the thumbnail points to it and not to
    // the video.
    EXPECT_EQ(video.video.thumbnail().thumbFile().file().fileId(), QStringLiteral("file-1"));
}

TEST_F(ShareSenderVideoTest, AFailedPosterUploadSendsTheVideoWithoutAThumbnail) {
    const QString bob = directDialogOf("alice", "bob");
    // The first call is the poster's. Its failure is tolerated, unlike that of a shared file,
    // which would stop the run.
    uploads->failing = {1};
    runTask(sender->send(QString(), {bob},
                         {sendItem(writeFile(QStringLiteral("clip.mp4"), 500), FileKind::video)}));
    ASSERT_TRUE(sender->done());
    // The video's own upload still follows the failed one, and the poster's temporary file is
    // removed on this path as well.
    ASSERT_EQ(uploads->calls.size(), 2U);
    EXPECT_FALSE(QFileInfo::exists(uploads->calls[0].path));
    const auto video = std::get<proto::ContentContentVideo>(contentsOf(bob, 1).back().content());
    // The inline preview stays; only the uploaded thumbnail file is missing.
    EXPECT_FALSE(video.video.thumbnail().hasThumbFile());
    EXPECT_FALSE(video.video.thumbnail().thumbData().toByteArray().isEmpty());
    EXPECT_EQ(video.video.file().file().name(), QStringLiteral("clip.mp4"));
}

TEST_F(ShareSenderVideoTest, CancellingDuringThePostersUploadDeletesThePosterAtOnce) {
    const QString bob = directDialogOf("alice", "bob");
    // Must be set before the send starts, or the first upload could answer without waiting.
    uploads->hold.emplace();
    auto running = launch(sender->send(
        QString(), {bob}, {sendItem(writeFile(QStringLiteral("clip.mp4"), 500), FileKind::video)}));
    // The call is recorded before it waits, so from here on the poster's upload is known to be
    // under way and held.
    ASSERT_TRUE(waitUntil([&] { return !uploads->calls.empty(); }));
    const QString poster = uploads->calls[0].path;
    // Without this the checks below would also pass if the poster had never been written.
    ASSERT_TRUE(QFileInfo(poster).isFile());

    // The share may end right here: no later turn of the loop lets the upload clean up.
    sender->cancel();
    // Checked with no wait in between, so the deletion has to happen inside `cancel` itself.
    EXPECT_FALSE(QFileInfo::exists(poster));
    // Lets the held upload answer so that the run can finish before the sender and its link are
    // torn down.
    uploads->hold->complete();
    ASSERT_TRUE(waitUntil([&] { return running.finished(); }));
    // The upload's own clean-up has run by now too; it must cope with a file that is already gone
    // and not leave a new one.
    EXPECT_FALSE(QFileInfo::exists(poster));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
