// The media tile's disc and bindings against a scripted file state.

#include "app/widgets/message/assets/message_asset_view.h"
#include "tests/app/widgets/message/message_samples.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// What a tile asked for, kept so that the tests can check the priority and the size limit of a
// download that never runs.
struct DownloadRequest {
    QString fileId;
    std::int64_t priority = 0;
    // Empty when the tile set no limit.
    std::optional<std::int64_t> maxBytes;
};

// One shared state per file id; every hold sees it and notifies with it.
class ScriptedFiles final : public MessageMediaFiles {
public:
    // One caller's handle on a file. It keeps no state of its own but looks it up by file id in
    // the owner, so several holds on one id agree.
    class Hold final : public MediaFile {
    public:
        Hold(ScriptedFiles& files, QString fileId) : _files(files), _fileId(std::move(fileId)) {}
        // An id not scripted yet gets a default state on first look. Map elements keep their
        // address when others are added, so the returned reference and the pointer from
        // `sharedState` stay valid.
        const FileResourceState& state() const override { return _files.states[_fileId]; }
        // Records the request and changes nothing else: the file stays in its old status until the
        // test calls `set`, which lets a test stop at any stage of a download.
        void requestDownload(const QByteArray&, const QByteArray&, const QByteArray&,
                             const QString&, std::int64_t priority,
                             std::optional<std::int64_t> maxBytes) override {
            _files.requests.push_back({_fileId, priority, maxBytes});
        }
        void cancelDownload() override { ++_files.cancels; }
        void release() override { ++_files.releases; }
        const void* sharedState() const override { return &_files.states[_fileId]; }
        using MediaFile::notifyListeners;

    private:
        ScriptedFiles& _files;
        QString _fileId;
    };

    std::map<QString, FileResourceState> states;
    std::vector<DownloadRequest> requests;
    // Plain pointers for notifying; `_kept` owns the same holds, so they stay valid even after the
    // view that asked for them is gone.
    std::vector<Hold*> holds;
    int cancels = 0;
    int releases = 0;
    std::map<QString, std::shared_ptr<vexo::ValueEmitter<UploadProgress>>> uploads;

    std::shared_ptr<MediaFile> fileController(const QString& fileId) override {
        auto hold = std::make_shared<Hold>(*this, fileId);
        holds.push_back(hold.get());
        _kept.push_back(hold);
        return hold;
    }
    std::shared_ptr<vexo::ValueEmitter<UploadProgress>>
    watchUpload(const QString& uploadId) override {
        // Repeated calls for one upload id return the same emitter, so a value the test sets
        // through `uploads` reaches the tile that is watching.
        auto& upload = uploads[uploadId];
        if (!upload) {
            upload = std::make_shared<vexo::ValueEmitter<UploadProgress>>();
        }
        return upload;
    }

    // Moves the file to `status` and tells every hold.
    void set(const QString& fileId, FileResourceStatus status) {
        // The status changes before the holds are told, because listeners read it back through
        // `state`. Holds on other files are notified too and find their state unchanged.
        states[fileId].status = status;
        for (Hold* hold : holds) {
            hold->notifyListeners();
        }
    }

private:
    std::vector<std::shared_ptr<Hold>> _kept;
};

class MediaTileTest : public ::testing::Test {
protected:
    MessageMediaEnvironment environment() {
        MessageMediaEnvironment environment;
        // Gallery, scope and toasts stay unset; a test that needs one adds it to the returned
        // value.
        environment.files = files;
        return environment;
    }

    static Message media(AssetType type, const QString& fileId) {
        Message message = sampleMessage(kSamplePeerUid, {});
        Asset asset = sampleAsset(type, 1200, 900);
        asset.fileId = fileId;
        message.content.asset = asset;
        return message;
    }

    // Paints the tile once, as the bubble would, so that its disc can be hit.
    static void paintOnce(MessageAssetView& view) {
        QImage canvas(400, 400, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        // `centreOf` measures with the same width of 300. The two must agree, or taps would miss
        // the disc that was painted here.
        const QSizeF size = view.measure(300);
        view.paint(painter, QRectF(QPointF(), size), {}, BubbleForeground::incoming());
    }

    static QPointF centreOf(MessageAssetView& view) {
        const QSizeF size = view.measure(300);
        return {size.width() / 2, size.height() / 2};
    }

    std::shared_ptr<ScriptedFiles> files = std::make_shared<ScriptedFiles>();
};

TEST_F(MediaTileTest, APhotoAsksForItsFileOnceAndAgainWhenPushedAside) {
    MessageAssetView view(media(AssetType::photo, QStringLiteral("p1")), environment());
    // The request is made while the view is built, without painting or a tap.
    ASSERT_EQ(files->requests.size(), 1U);
    EXPECT_EQ(files->requests.front().priority, 0);
    files->set(QStringLiteral("p1"), FileResourceStatus::fetching);
    EXPECT_EQ(files->requests.size(), 1U);
    files->set(QStringLiteral("p1"), FileResourceStatus::preempted);
    // Being pushed aside makes the tile ask once more, whereas the change to fetching did not. The
    // script leaves the file preempted, so the disc shows the cloud and no progress.
    ASSERT_EQ(files->requests.size(), 2U);
    EXPECT_EQ(files->requests.back().priority, 0);
    EXPECT_EQ(view.discState(), MediaDiscState::cloud);
}

// A tile fetches no more than its message declares, and a photo no more than a picture file may
// be, whatever it declares.
TEST_F(MediaTileTest, ATileAsksForNoMoreThanItsMessageDeclares) {
    // 64 MiB, or 67,108,864 bytes. The second case declares 16 times that, 1 GiB, and must be cut
    // back to it.
    constexpr std::int64_t kPictureLimit = 64LL * 1024 * 1024;
    struct Case {
        const char* why;
        AssetType type;
        std::int64_t declared;
        std::optional<std::int64_t> maxBytes;
    };
    // A photo gets the smaller of its declared size and the picture limit, and the limit itself
    // when it declares 0. A video gets what it declares, even 128 MiB, and no limit when it
    // declares 0.
    const Case cases[] = {
        {"a photo", AssetType::photo, 50'000, 50'000},
        {"a photo declaring more than a picture may be", AssetType::photo, kPictureLimit * 16,
         kPictureLimit},
        {"a photo declaring nothing", AssetType::photo, 0, kPictureLimit},
        {"a video", AssetType::video, kPictureLimit * 2, kPictureLimit * 2},
        {"a video declaring nothing", AssetType::video, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The scripted files are shared by the cases, so requests of the one before would
        // otherwise be counted here.
        files->requests.clear();
        Message message = media(c.type, QStringLiteral("m1"));
        message.content.asset->size = c.declared;
        MessageAssetView view(message, environment());
        paintOnce(view);
        // Photos have asked by now; videos wait for a tap on the disc, which can be hit because
        // the tile was painted first.
        if (files->requests.empty()) {
            view.tap(centreOf(view));
        }
        ASSERT_EQ(files->requests.size(), 1U);
        EXPECT_EQ(files->requests.front().maxBytes, c.maxBytes);
    }
}

TEST_F(MediaTileTest, AVideoDownloadsOnlyWhenAskedAndItsDiscCancels) {
    MessageAssetView view(media(AssetType::video, QStringLiteral("v1")), environment());
    EXPECT_TRUE(files->requests.empty());
    paintOnce(view);
    EXPECT_TRUE(view.discShown());
    view.tap(centreOf(view));
    ASSERT_EQ(files->requests.size(), 1U);
    // A download the user asked for goes out at 200, while the photo that loads by itself uses 0.
    EXPECT_EQ(files->requests.front().priority, 200);
    // The script has to move the file to fetching, since the request was only recorded. The same
    // tap in the same place then means cancel.
    files->set(QStringLiteral("v1"), FileResourceStatus::fetching);
    view.tap(centreOf(view));
    EXPECT_EQ(files->cancels, 1);
    files->set(QStringLiteral("v1"), FileResourceStatus::local);
    EXPECT_EQ(view.discState(), MediaDiscState::play);
    EXPECT_TRUE(view.discShown()) << "a video keeps its play disc";
}

TEST_F(MediaTileTest, AnOutgoingPhotoShowsItsUploadThenBindsToItsNewFile) {
    Message outgoing = media(AssetType::photo, {});
    outgoing.clientMessageId = QStringLiteral("c1");
    std::vector<Message> cancelled;
    ChatGalleryScope* scopePointer = nullptr;
    // The upload test needs nothing from the chat but its cancel callback, so the lookups return
    // empty results.
    struct Scope final : ChatGalleryScope {
        std::vector<std::shared_ptr<MessageSection>> mediaSections() const override { return {}; }
        MessageAssetView* findBubbleForSection(const MessageSection&) const override {
            return nullptr;
        }
    } scope;
    scope.onCancelUpload = [&](const Message& m) { cancelled.push_back(m); };
    scopePointer = &scope;
    MessageMediaEnvironment env = environment();
    // Captures a local by reference, so the pointer and the scope must outlive the view. They do,
    // being declared before it and so destroyed after it.
    env.scope = [&] { return scopePointer; };
    MessageAssetView view(outgoing, env);
    EXPECT_TRUE(view.isUploading());
    EXPECT_EQ(view.discState(), MediaDiscState::uploading);
    // Without a file id no controller is requested; the tile watches the upload "c1" instead.
    EXPECT_TRUE(files->holds.empty()) << "no file to follow yet";
    EXPECT_FALSE(view.canOpenGallery());

    paintOnce(view);
    view.tap(centreOf(view));
    ASSERT_EQ(cancelled.size(), 1U);
    EXPECT_EQ(cancelled.front().clientMessageId, QStringLiteral("c1"));

    // Relies on the view having called `watchUpload`: on an unknown id the map would add a null
    // pointer, and this line would dereference it.
    files->uploads[QStringLiteral("c1")]->setValue({UploadPhase::done, 10, 10});
    EXPECT_FALSE(view.discShown());

    outgoing.content.asset->fileId = QStringLiteral("p9");
    // Set before the message is swapped, so that the tile finds the file present as it binds and
    // has no reason to request it.
    files->states[QStringLiteral("p9")].status = FileResourceStatus::local;
    view.setMessage(outgoing);
    EXPECT_FALSE(view.isUploading());
    ASSERT_EQ(files->holds.size(), 1U);
    // Play is the state of a file that is here, even for a photo; whether a disc is drawn is a
    // separate question, answered by `discShown`.
    EXPECT_EQ(view.discState(), MediaDiscState::play);
    EXPECT_TRUE(files->requests.empty()) << "a local photo asks for nothing";
    EXPECT_TRUE(view.canOpenGallery());
}

TEST_F(MediaTileTest, ASoundHereHasNeitherDiscNorGalleryTap) {
    // The sound has to be local before the view is built, otherwise the test would look at a file
    // still to be fetched.
    files->states[QStringLiteral("s1")].status = FileResourceStatus::local;
    MessageAssetView view(media(AssetType::sound, QStringLiteral("s1")), environment());
    paintOnce(view);
    EXPECT_FALSE(view.discShown());
    EXPECT_FALSE(view.clickableAt(centreOf(view)));
    EXPECT_TRUE(files->requests.empty());
}

TEST_F(MediaTileTest, UnbindingReleasesTheHoldWithoutCancelling) {
    {
        MessageAssetView view(media(AssetType::photo, QStringLiteral("p2")), environment());
        files->set(QStringLiteral("p2"), FileResourceStatus::fetching);
    }
    // The view is destroyed at the end of the block and lets go of its hold once. The running
    // download goes on, because cancelling is left to an explicit tap on the disc.
    EXPECT_EQ(files->releases, 1);
    EXPECT_EQ(files->cancels, 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
