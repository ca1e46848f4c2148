// The file card and the media tile against the simulator's file host, driven with real clicks.

#include "app/core/files/download_job.h"
#include "app/core/files/file_controller.h"
#include "app/l10n/current_l10n.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/assets/media_test_support.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Tests upload an asset to the simulated host, script how its download should answer, show it in a
// bubble and click. Results are read from two sides: what the card or tile says, and what
// `opener`, `toasts` and the host's request log recorded. Fault scripts are keyed by route and
// file id, so they are set before the click, or before the bubble is made when the asset downloads
// by itself.
class MessageAssetViewTest : public ::testing::Test, public MediaFilesFixture {
protected:
    static QString secondLine(MessageAssetView& view) {
        return view.fileCard()->face().secondLine(l10n());
    }

    // Counts rather than asking whether a request came, because a download that is interrupted and
    // asked for again leaves two entries in the log. Each comparison adds 1 or 0.
    int downloadRequests(const QString& fileId) {
        int count = 0;
        for (const auto& request : env.sim().httpRequests()) {
            count += request.route == gwsim::HttpRoute::download && request.fileId == fileId;
        }
        return count;
    }

    // True once the log holds a request for the file. Polling it tells a test that the download
    // has really left the client and is no longer just queued.
    bool downloadReachedHost(const QString& fileId) {
        for (const auto& request : env.sim().httpRequests()) {
            if (request.route == gwsim::HttpRoute::download && request.fileId == fileId) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(MessageAssetViewTest, AFileCardDownloadsShowsProgressAndOpensTheFile) {
    // 8,808,038 bytes divided by 1,048,576 is just under 8.4, which gives the "8.4 MB" expected in
    // each line of the card below.
    const QByteArray plain = patternedBytes(8'808'038, 3);
    const Asset asset = upload(AssetType::file, QStringLiteral("report.pdf"), plain);
    // The held reply gives the test time to see the card in progress: without it the "0 B" line
    // could be gone before it is read.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, asset.fileId}, {.delay = 200ms});
    auto view = bubbleFor(receivedMessage(asset));
    MessageAssetView& media = assetView(*view);
    EXPECT_EQ(secondLine(media), QStringLiteral("8.4 MB - Download"));
    EXPECT_EQ(media.fileCard()->face().icon, FileCardIcon::download);

    click(*view, fileIcon(*view));
    EXPECT_EQ(secondLine(media), QStringLiteral("0 B / 8.4 MB"));
    EXPECT_EQ(media.fileCard()->face().icon, FileCardIcon::close);
    EXPECT_TRUE(media.fileCard()->face().busy);

    ASSERT_TRUE(waitUntil([&] { return !opener->opened.isEmpty(); }));
    // Kept for the end of the test, where the link must reveal this same path and not a second
    // copy.
    const QString path = opener->opened.front();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(path).size(), plain.size());
    EXPECT_TRUE(opener->revealed.isEmpty());
    EXPECT_EQ(secondLine(media), QStringLiteral("8.4 MB - Show in Folder"));
    EXPECT_TRUE(toasts.empty());

    // Here already: a tap opens at once, without a download; the link reveals it.
    click(*view, fileIcon(*view));
    // Two counts the open that followed the download plus the one from this tap; the recorder is
    // never cleared.
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 2; }));
    click(*view, fileLink(*view));
    ASSERT_TRUE(waitUntil([&] { return opener->revealed.size() == 1; }));
    EXPECT_EQ(opener->revealed.front(), path);
}

TEST_F(MessageAssetViewTest, ShowInFolderFetchesACopyThatWasDeletedAndThenRevealsIt) {
    const Asset asset =
        upload(AssetType::file, QStringLiteral("slides.pdf"), patternedBytes(30'000, 11));
    auto view = bubbleFor(receivedMessage(asset));
    click(*view, fileIcon(*view));
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    // The file goes behind the card's back, after the card has already reached its downloaded
    // state. The link therefore can't rely on that state and has to fetch the file again before
    // revealing it.
    ASSERT_TRUE(QFile::remove(opener->opened.front()));

    click(*view, fileLink(*view));
    ASSERT_TRUE(waitUntil([&] { return opener->revealed.size() == 1; }));
    EXPECT_TRUE(QFileInfo::exists(opener->revealed.front()));
    EXPECT_EQ(opener->opened.size(), 1) << "revealed, not opened again";
}

TEST_F(MessageAssetViewTest, ASecondTapWhileDownloadingCancels) {
    const Asset asset =
        upload(AssetType::file, QStringLiteral("big.zip"), patternedBytes(300'000, 4));
    // The stalled reply keeps the download unfinished for as long as the test needs, so the second
    // tap can't come too late.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, asset.fileId}, {.stall = true});
    auto view = bubbleFor(receivedMessage(asset));
    MessageAssetView& media = assetView(*view);
    click(*view, fileIcon(*view));
    // Waits for the host to see the request, so that the second tap cancels a transfer under way
    // and not one still waiting to start.
    ASSERT_TRUE(waitUntil([&] { return downloadReachedHost(asset.fileId); }));
    click(*view, fileIcon(*view));
    // The cancel takes effect later than the click, so the checks below wait until the state has
    // left `fetching`.
    ASSERT_TRUE(waitUntil([&] {
        return media.fileCard()->controller()->state().status != FileResourceStatus::fetching;
    }));
    // Two things have to end: the shared download, and this card's own wait for it. The label then
    // returns to its first form, 300,000 / 1024 being about 293 KB.
    EXPECT_FALSE(media.fileCard()->awaitingDownload());
    EXPECT_EQ(secondLine(media), QStringLiteral("293 KB - Download"));
    EXPECT_TRUE(opener->opened.isEmpty());
}

TEST_F(MessageAssetViewTest, AReceivedShellScriptIsRevealedNeverOpened) {
    Asset asset = upload(AssetType::file, QStringLiteral("setup.sh"),
                         QByteArray("#!/bin/sh\necho installing\n"));
    // The sender chose the name: it stays one harmless name inside the cache.
    asset.name = QStringLiteral("../../.config/autostart/setup.sh");
    auto view = bubbleFor(receivedMessage(asset));
    click(*view, fileIcon(*view));
    ASSERT_TRUE(waitUntil([&] { return !opener->revealed.isEmpty(); }));
    EXPECT_TRUE(opener->opened.isEmpty());
    const QFileInfo revealed(opener->revealed.front());
    // The execute bit must be off even though the content starts with a shebang line.
    EXPECT_FALSE(revealed.isExecutable());
    // The canonical path has every ".." and symlink resolved, so a name that climbed out of the
    // cache would show here. The added slash stops a sibling folder whose name merely begins like
    // the cache root from matching. A missing file has an empty canonical path and fails too.
    EXPECT_TRUE(revealed.canonicalFilePath().startsWith(
        QFileInfo(env.cacheRoot()).canonicalFilePath() + u'/'))
        << revealed.filePath().toStdString();
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts.front().text, QStringLiteral("Couldn't open file"));
}

TEST_F(MessageAssetViewTest, AScriptUnderAHarmlessNameIsStillRevealed) {
    // The name has two suffixes; the last one, ".desktop", has to decide, not the ".txt" before
    // it.
    const Asset asset = upload(AssetType::file, QStringLiteral("notes.txt.desktop"),
                               QByteArray("[Desktop Entry]\nType=Application\nExec=sh\n"));
    auto view = bubbleFor(receivedMessage(asset));
    click(*view, fileIcon(*view));
    ASSERT_TRUE(waitUntil([&] { return !opener->revealed.isEmpty(); }));
    EXPECT_TRUE(opener->opened.isEmpty());
}

TEST_F(MessageAssetViewTest, AFileTheHostNoLongerHasSaysSoWithoutRetry) {
    const Asset asset =
        upload(AssetType::file, QStringLiteral("gone.pdf"), patternedBytes(20'000, 5));
    // A 404 means asking again won't help, so the toast carries no action. The 500 in the next
    // test is the counterpart that does offer one.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, asset.fileId}, {.status = 404});
    auto view = bubbleFor(receivedMessage(asset));
    click(*view, fileIcon(*view));
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.front().text, QStringLiteral("File is no longer available"));
    EXPECT_FALSE(toasts.front().hasAction);
    EXPECT_TRUE(opener->opened.isEmpty());
}

TEST_F(MessageAssetViewTest, AnyOtherFailureOffersRetry) {
    const Asset asset =
        upload(AssetType::file, QStringLiteral("flaky.pdf"), patternedBytes(20'000, 6));
    env.sim().httpFaults().script({gwsim::HttpRoute::download, asset.fileId}, {.status = 500});
    auto view = bubbleFor(receivedMessage(asset));
    click(*view, fileIcon(*view));
    ASSERT_TRUE(waitUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts.front().text, QStringLiteral("Download failed"));
    EXPECT_TRUE(toasts.front().hasAction);
}

TEST_F(MessageAssetViewTest, ADownloadStartedElsewhereNeverOpensHere) {
    const Asset asset =
        upload(AssetType::file, QStringLiteral("shared.pdf"), patternedBytes(40'000, 7));
    auto first = bubbleFor(receivedMessage(asset));
    auto second = bubbleFor(receivedMessage(asset));
    MessageAssetView& one = assetView(*first);
    MessageAssetView& two = assetView(*second);
    // Compares identity, not content: both cards must watch one and the same state object, or the
    // second would not follow the first one's download.
    EXPECT_EQ(one.fileCard()->controller()->sharedState(),
              two.fileCard()->controller()->sharedState());

    click(*first, fileIcon(*first));
    // Checked straight after the click, with no wait: the second card shows the cancel icon as
    // soon as the shared state changes.
    EXPECT_EQ(two.fileCard()->face().icon, FileCardIcon::close);
    ASSERT_TRUE(waitUntil([&] { return opener->opened.size() == 1; }));
    // The second card reaches the downloaded label without a click of its own; 40,000 / 1024 is
    // about 39 KB.
    EXPECT_EQ(secondLine(two), QStringLiteral("39 KB - Show in Folder"));
    EXPECT_EQ(opener->opened.size(), 1) << "only the card that asked opens the file";
}

TEST_F(MessageAssetViewTest, TwoBubblesOfOneVideoShareOneController) {
    Asset asset = upload(AssetType::video, QStringLiteral("clip.mp4"), patternedBytes(60'000, 8));
    asset.width = 1080;
    asset.height = 1920;
    asset.duration = 12s;
    // The delay keeps the download running while the first bubble is destroyed below.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, asset.fileId}, {.delay = 300ms});
    auto first = bubbleFor(receivedMessage(asset));
    auto second = bubbleFor(receivedMessage(asset));
    MessageAssetView& one = assetView(*first);
    MessageAssetView& two = assetView(*second);
    ASSERT_NE(one.controller(), nullptr);
    EXPECT_EQ(one.controller()->sharedState(), two.controller()->sharedState());
    // Videos never download by themselves.
    EXPECT_EQ(one.discState(), MediaDiscState::cloud);

    click(*first, mediaCentre(*first));
    EXPECT_EQ(two.discState(), MediaDiscState::fetching);
    // The bubble that started the download goes away in the middle of it. The other bubble still
    // uses the controller, so the download must carry on to the end.
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return two.discState() == MediaDiscState::play; }));
    // Asking the reader again must give the controller the second bubble holds, not a fresh one.
    // This handle belongs to no view, so the test releases it itself.
    const auto again = reader->fileController(asset.fileId);
    EXPECT_EQ(again.get(), two.controller()->sharedState());
    again->release();
}

TEST_F(MessageAssetViewTest, APhotoDownloadsByItselfAndResumesAfterBeingPushedAside) {
    Asset photo = upload(AssetType::photo, QStringLiteral("beach.png"), patternedBytes(150'000, 9));
    photo.width = 4000;
    photo.height = 3000;
    const Asset urgent =
        upload(AssetType::file, QStringLiteral("urgent.bin"), patternedBytes(10'000, 10));
    // Long enough that the photo's first request is still open when the urgent file is asked for.
    env.sim().httpFaults().script({gwsim::HttpRoute::download, photo.fileId}, {.delay = 1500ms});
    auto view = bubbleFor(receivedMessage(photo));
    MessageAssetView& media = assetView(*view);
    // Nothing was clicked: showing the bubble is enough to start a photo's download.
    EXPECT_EQ(media.discState(), MediaDiscState::fetching);
    ASSERT_TRUE(waitUntil([&] { return downloadRequests(photo.fileId) == 1; }));

    // `auto` makes a copy here, so the later check sees the state from before the urgent request
    // and not the finished one.
    const auto pushedAside = media.controller()->state();
    const auto first = reader->downloadFile(urgent.fileId, urgent.checksum, kMediaIv, kMediaKey,
                                            QStringLiteral("urgent.bin"), 200);
    ASSERT_TRUE(waitUntil([&] { return media.discState() == MediaDiscState::play; }));
    EXPECT_EQ(pushedAside.status, FileResourceStatus::fetching);
    // One request was interrupted by the urgent file and one took its place; a count of 1 would
    // mean the photo was never pushed aside.
    EXPECT_EQ(downloadRequests(photo.fileId), 2) << "the photo was asked for again";
    EXPECT_EQ(first->status(), FileDownloadStatus::done);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
