// The file card's face, the media disc and where inline previews draw.

#include "app/l10n/app_localizations.h"
#include "app/models/assets/file_card_face.h"
#include "app/models/assets/media_tile_state.h"

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

// The default size reads "8.4 MB". Passing nullopt gives a file of unknown size.
Asset receivedFile(std::optional<std::int64_t> size = 8'808'038) {
    Asset asset;
    asset.type = AssetType::file;
    asset.fileId = QStringLiteral("f1");
    asset.name = QStringLiteral("report.pdf");
    asset.size = size;
    return asset;
}

// Without a total, a fetching state has bytes received but no fraction to draw.
FileResourceState stateOf(FileResourceStatus status, std::int64_t received = 0,
                          std::optional<std::int64_t> total = std::nullopt) {
    FileResourceState state;
    state.status = status;
    state.received = received;
    state.total = total;
    return state;
}

// Both languages are passed to the calls directly, so the tests don't depend on a current
// language.
class FileCardFaceTest : public ::testing::Test {
protected:
    AppLocalizationsEn en;
    AppLocalizationsZh zh;
};

// Walks one asset through the statuses with no upload given, so the face depends on the resource
// state alone.
TEST_F(FileCardFaceTest, AReceivedFileGoesFromDownloadThroughProgressToShowInFolder) {
    const Asset asset = receivedFile();
    const FileCardFace remote =
        fileCardFace(asset, stateOf(FileResourceStatus::remote), std::nullopt, en);
    EXPECT_EQ(remote.secondLine(en), QStringLiteral("8.4 MB - Download"));
    EXPECT_EQ(remote.icon, FileCardIcon::download);
    EXPECT_FALSE(remote.busy);

    const FileCardFace starting =
        fileCardFace(asset, stateOf(FileResourceStatus::fetching), std::nullopt, en);
    // The total in the text comes from the asset's size, as the state has none. Zero received
    // bytes read "0 B" here, although formatFileSize(0) gives an empty text.
    EXPECT_EQ(starting.secondLine(en), QStringLiteral("0 B / 8.4 MB"));
    EXPECT_EQ(starting.icon, FileCardIcon::close);
    EXPECT_TRUE(starting.busy);
    // The ring needs the total of the resource state. The asset's size does not stand in for it,
    // so the fraction stays empty while the card is already busy.
    EXPECT_EQ(starting.ringFraction, std::nullopt);

    const FileCardFace halfway = fileCardFace(
        asset, stateOf(FileResourceStatus::fetching, 1'258'291, 8'808'038), std::nullopt, en);
    EXPECT_EQ(halfway.secondLine(en), QStringLiteral("1.2 MB / 8.4 MB"));
    // Stops the test before the dereference below. 1'258'291 of 8'808'038 bytes is about 0.143.
    ASSERT_TRUE(halfway.ringFraction);
    EXPECT_NEAR(*halfway.ringFraction, 1'258'291.0 / 8'808'038, 1e-9);

    const FileCardFace local =
        fileCardFace(asset, stateOf(FileResourceStatus::local), std::nullopt, en);
    EXPECT_EQ(local.secondLine(en), QStringLiteral("8.4 MB - Show in Folder"));
    // The face was built with English texts and still answers in Chinese, so the second line has
    // to be worded when it is asked for, not when the face is made.
    EXPECT_EQ(local.secondLine(zh), QStringLiteral("8.4 MB - 在文件夹中显示"));
    EXPECT_EQ(local.icon, FileCardIcon::document);

    // A failed or preempted download offers the download again.
    EXPECT_EQ(
        fileCardFace(asset, stateOf(FileResourceStatus::failed), std::nullopt, en).secondLine(en),
        QStringLiteral("8.4 MB - Download"));
}

// Without a size the second line is the action alone, with no " - " before it. The name falls back
// to the localized word for a file and is fixed when the face is built, here in Chinese.
TEST_F(FileCardFaceTest, NamesAndSizesFallBack) {
    Asset asset = receivedFile(std::nullopt);
    asset.name.reset();
    const FileCardFace face =
        fileCardFace(asset, stateOf(FileResourceStatus::remote), std::nullopt, zh);
    EXPECT_EQ(face.name, QStringLiteral("文件"));
    EXPECT_EQ(face.secondLine(zh), QStringLiteral("下载"));
    EXPECT_EQ(fileCardName(asset, en), QStringLiteral("File"));
}

// One outgoing file and the card expected for it.
struct UploadCase {
    const char* what;
    UploadProgress upload;
    std::optional<std::int64_t> size;
    const char* line;
    // Each row has to set this, because the loop dereferences it without a check.
    std::optional<double> ring;
};

// With a total of 0 there is nothing to divide by, so the ring shows 0.027 and the preparing text
// drops its percentage. With 0 of 100 the card's ring is a true 0.0. A waiting upload reads
// "Pending" without the size, and a missing size leaves just "50%".
TEST_F(FileCardFaceTest, AnOutgoingFileShowsItsUpload) {
    const UploadCase cases[] = {
        {"waiting", {UploadPhase::needsUploadFiles, 0, 0}, 12'582'912, "Pending", 0.027},
        {"sending", {UploadPhase::needsChunks, 3, 100}, 12'582'912, "3% \u2022 12.0 MB", 0.03},
        {"preparing",
         {UploadPhase::preparing, 0, 100},
         12'582'912,
         "Preparing 0% \u2022 12.0 MB",
         0.0},
        {"preparing without a total",
         {UploadPhase::preparing, 0, 0},
         12'582'912,
         "Preparing \u2022 12.0 MB",
         0.027},
        {"no size", {UploadPhase::needsChunks, 50, 100}, std::nullopt, "50%", 0.5},
    };
    for (const UploadCase& c : cases) {
        Asset asset = receivedFile(c.size);
        // An outgoing file has no file id yet; the call below accordingly passes no resource
        // state.
        asset.fileId.clear();
        const FileCardFace face = fileCardFace(asset, std::nullopt, c.upload, en);
        EXPECT_EQ(face.secondLine(en), QString::fromUtf8(c.line)) << c.what;
        EXPECT_TRUE(face.busy) << c.what;
        EXPECT_EQ(face.icon, FileCardIcon::close) << c.what;
        // A missing ring ends the whole test here, before the value is read, so later rows are not
        // tried.
        ASSERT_TRUE(face.ringFraction) << c.what;
        EXPECT_NEAR(*face.ringFraction, *c.ring, 1e-9) << c.what;
    }
    Asset sent = receivedFile();
    // A finished upload no longer decides the face: the local status does, and the card stops
    // being busy.
    const FileCardFace done = fileCardFace(sent, stateOf(FileResourceStatus::local),
                                           UploadProgress{UploadPhase::done, 1, 1}, en);
    EXPECT_EQ(done.secondLine(en), QStringLiteral("8.4 MB - Show in Folder"));
    EXPECT_FALSE(done.busy);
}

// A running upload wins even over a local file. Failed, preempted and unknown statuses all look
// like a file not fetched yet.
TEST(MediaDiscState, FollowsTheUploadThenTheFileStatus) {
    EXPECT_EQ(mediaDiscState(true, FileResourceStatus::local), MediaDiscState::uploading);
    EXPECT_EQ(mediaDiscState(false, FileResourceStatus::local), MediaDiscState::play);
    EXPECT_EQ(mediaDiscState(false, FileResourceStatus::fetching), MediaDiscState::fetching);
    for (const auto status :
         {FileResourceStatus::remote, FileResourceStatus::failed, FileResourceStatus::preempted}) {
        EXPECT_EQ(mediaDiscState(false, status), MediaDiscState::cloud);
    }
    EXPECT_EQ(mediaDiscState(false, std::nullopt), MediaDiscState::cloud);
    EXPECT_DOUBLE_EQ(fetchingRingFraction(std::nullopt), 0.027);
    EXPECT_DOUBLE_EQ(fetchingRingFraction(0.5), 0.5);
    // Unlike the card's ring above, the disc raises 0 of 100 to 0.027, the same value it uses when
    // there is no total.
    EXPECT_DOUBLE_EQ(uploadDiscFraction({UploadPhase::needsChunks, 0, 100}), 0.027);
    EXPECT_DOUBLE_EQ(uploadDiscFraction({UploadPhase::needsChunks, 0, 0}), 0.027);
    EXPECT_DOUBLE_EQ(uploadDiscFraction({UploadPhase::needsChunks, 60, 100}), 0.6);
}

// The second argument is the fallback id, used while the asset has no file id; with neither there
// is no source. The gallery needs both a file id and a fitting type, so each is changed
// separately.
TEST(MediaSourceId, PrefersTheFileIdAndOpensTheGalleryOnlyForServedPicturesAndVideos) {
    Asset asset;
    asset.type = AssetType::photo;
    EXPECT_EQ(mediaSourceId(asset, QStringLiteral("c1")), QStringLiteral("c1"));
    EXPECT_EQ(mediaSourceId(asset, std::nullopt), std::nullopt);
    EXPECT_FALSE(mediaOpensGallery(asset));
    asset.fileId = QStringLiteral("f9");
    EXPECT_EQ(mediaSourceId(asset, QStringLiteral("c1")), QStringLiteral("f9"));
    EXPECT_TRUE(mediaOpensGallery(asset));
    // The file id stays set, so the type alone now keeps the gallery shut.
    asset.type = AssetType::sound;
    EXPECT_FALSE(mediaOpensGallery(asset));
}

// The sigma is twice the scale: 300 / 100 = 3 gives 6, and 1200 / 100 = 12 gives 24. At the same
// size or smaller there is no blur at all, not a sigma of 2 or less.
TEST(PlacePreview, BlursByTwiceTheEnlargement) {
    const PreviewPlacement tile = placePreview({100, 75}, {300, 225}, PreviewFit::cover);
    // Picture and box have the same proportions, so cover cuts nothing off.
    EXPECT_EQ(tile.source, QRectF(0, 0, 100, 75));
    EXPECT_EQ(tile.destination, QSizeF(300, 225));
    ASSERT_TRUE(tile.blurSigma);
    EXPECT_DOUBLE_EQ(*tile.blurSigma, 6);

    const PreviewPlacement page = placePreview({100, 75}, {1200, 900}, PreviewFit::fill);
    ASSERT_TRUE(page.blurSigma);
    EXPECT_DOUBLE_EQ(*page.blurSigma, 24);

    EXPECT_EQ(placePreview({100, 75}, {100, 75}, PreviewFit::cover).blurSigma, std::nullopt);
    EXPECT_EQ(placePreview({100, 75}, {50, 30}, PreviewFit::contain).blurSigma, std::nullopt);
}

TEST(PlacePreview, CoverCropsTheCentreAndContainLetterboxes) {
    // A square picture in a wide box: only its middle band shows.
    const PreviewPlacement cover = placePreview({100, 100}, {300, 150}, PreviewFit::cover);
    // Cover takes the larger scale, max(300 / 100, 150 / 100) = 3. The box then shows 150 / 3 = 50
    // units of height, starting at (100 - 50) / 2 = 25.
    EXPECT_EQ(cover.source, QRectF(0, 25, 100, 50));
    EXPECT_EQ(cover.destination, QSizeF(300, 150));
    EXPECT_DOUBLE_EQ(*cover.blurSigma, 6);

    const PreviewPlacement contain = placePreview({100, 100}, {300, 150}, PreviewFit::contain);
    EXPECT_EQ(contain.source, QRectF(0, 0, 100, 100));
    // Contain takes the smaller scale, 1.5, so the picture fills 150x150 of the box and its blur
    // is 2 * 1.5 = 3.
    EXPECT_EQ(contain.destination, QSizeF(150, 150));
    EXPECT_DOUBLE_EQ(*contain.blurSigma, 3);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
