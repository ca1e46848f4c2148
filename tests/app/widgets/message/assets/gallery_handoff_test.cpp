// The hand-off from a tapped photo or video to the gallery, against a stand-in gallery and a chat
// scope of our own.

#include "app/l10n/current_l10n.h"
#include "app/models/stream/section_kinds.h"
#include "app/widgets/image_cache.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "tests/app/widgets/message/message_samples.h"
#include "tests/support/run_task.h"

#include <QDateTime>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Records what the gallery was asked to do.
class StandInGallery final : public GalleryLauncher {
public:
    // Holds the arguments with their callbacks, so a test can call `topBarFor`, `footerFor` or
    // `more` later, as the gallery would. References into this vector hold until the next
    // `openGallery`, which may move its elements.
    std::vector<GalleryArgs> opened;
    int closed = 0;
    std::vector<GalleryMoreActions> sheets;

    void openGallery(QWidget*, GalleryArgs args) override { opened.push_back(std::move(args)); }
    void closeGallery() override { ++closed; }
    void showMoreSheet(GalleryMoreActions actions) override {
        sheets.push_back(std::move(actions));
    }
};

// A chat reduced to a list of sections and the bubbles a test chooses to register. The callbacks
// such as `onReply` and `onEdit` come from the base class and are set by the tests that need them.
class ChatScopeStandIn final : public ChatGalleryScope {
public:
    std::vector<std::shared_ptr<MessageSection>> sections;
    // Keyed by the address of the section, so two messages carrying the same file stay apart. A
    // section without an entry yields null, like one whose bubble is not on screen.
    std::map<const MessageSection*, MessageAssetView*> bubbles;

    std::vector<std::shared_ptr<MessageSection>> mediaSections() const override { return sections; }
    MessageAssetView* findBubbleForSection(const MessageSection& section) const override {
        const auto found = bubbles.find(&section);
        return found == bubbles.end() ? nullptr : found->second;
    }
};

class StandInAssetActions final : public AssetActions {
public:
    QStringList saved;
    void save(const Asset& asset) override { saved.push_back(asset.fileId); }
    void share(const Asset&) override {}
    QCoro::Task<std::optional<QString>> locateAsset(Asset) override { co_return std::nullopt; }
};

class GalleryHandoffTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The tiles' preview decodes end before the test does: none is left in flight.
        EXPECT_TRUE(waitUntil([] { return imageCache().pendingCount() == 0; }));
        // The image cache and the language are shared by the whole process, so both are reset
        // here; otherwise decoded previews or the Chinese locale of one test would reach the next.
        imageCache().clear();
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    }

    // `index` goes into the caption only. The message id stays the one `sampleMessage` gives, so a
    // test that has to tell two messages apart by id sets it itself.
    static Message mediaMessage(int index, AssetType type, const QString& fileId) {
        Message message = sampleMessage(kSamplePeerUid, QStringLiteral("caption %1").arg(index));
        message.sender = sampleMember(kSamplePeerUid, QStringLiteral("lin"),
                                      {.nickname = QStringLiteral("Lin Wei")});
        Asset asset = sampleAsset(type, 1200, 900);
        asset.fileId = fileId;
        asset.inlinePreview = QByteArray("preview bytes");
        if (type == AssetType::video) {
            // Just under 31 s, which lets the loop test check both sides of the limit.
            asset.duration = 30'900ms;
        }
        message.content.asset = asset;
        return message;
    }

    // Twelve photos and videos, and one photo still without its server file id in second place.
    void fillChat() {
        for (int i = 0; i < 12; ++i) {
            // Indexes 3, 7 and 11 become videos, the other nine photos.
            const AssetType type = i % 4 == 3 ? AssetType::video : AssetType::photo;
            scope.sections.push_back(std::make_shared<MessageSection>(
                mediaMessage(i, type, QStringLiteral("f%1").arg(i)), MessageStatus::seen));
            // The queued photo goes in right after f0, so from f1 on a section sits one place
            // later than its file number: f2 is `sections[3]` and f3 is `sections[4]`.
            if (i == 0) {
                Message queued = mediaMessage(99, AssetType::photo, {});
                queued.clientMessageId = QStringLiteral("c99");
                scope.sections.push_back(
                    std::make_shared<MessageSection>(queued, MessageStatus::made));
            }
        }
    }

    // Passing false leaves `scope` unset, as for a tile shown outside a chat. The lambda hands out
    // the fixture's own scope, so sections and callbacks changed after this call are still seen.
    MessageMediaEnvironment environment(bool inChat = true) {
        MessageMediaEnvironment environment;
        environment.gallery = gallery;
        environment.assetActions = actions;
        if (inChat) {
            environment.scope = [this] { return &scope; };
        }
        return environment;
    }

    // Taps the tile away from its disc.
    static void tapTile(MessageAssetView& view) { view.tap(QPointF(4, 4)); }

    std::shared_ptr<StandInGallery> gallery = std::make_shared<StandInGallery>();
    std::shared_ptr<StandInAssetActions> actions = std::make_shared<StandInAssetActions>();
    ChatScopeStandIn scope;
};

TEST_F(GalleryHandoffTest, TheThirdOfTwelveOpensAtIndexTwoWithItsPosition) {
    fillChat();
    const auto& third = scope.sections[3]; // after the queued photo
    MessageAssetView view(third->message(), environment());
    // The only bubble registered in this test; the other pages have none to fly from.
    scope.bubbles[third.get()] = &view;
    tapTile(view);

    ASSERT_EQ(gallery->opened.size(), 1U);
    const GalleryArgs& args = gallery->opened.front();
    // The queued photo gets no page: 13 sections give 12 items, and the tapped `sections[3]`
    // becomes page 2.
    EXPECT_EQ(args.startIndex, 2);
    ASSERT_EQ(args.items.size(), 12U);
    EXPECT_EQ(args.items[2].sourceId, QStringLiteral("100/f2"));
    EXPECT_EQ(args.items[3].kind, GalleryItem::Kind::video);
    // With several pages the bar is asked for page by page through `topBarFor`, and the fixed
    // `topBar` stays empty.
    EXPECT_FALSE(args.topBar);
    ASSERT_TRUE(args.topBarFor);
    EXPECT_EQ(args.topBarFor(2)->subtitle, QStringLiteral("3 of 12"));
    EXPECT_EQ(args.topBarFor(2)->title, QStringLiteral("Lin Wei"));
    // One past the last page and one before the first give nothing instead of reading outside the
    // list.
    EXPECT_FALSE(args.topBarFor(12));
    EXPECT_FALSE(args.footerFor(-1));
    // The language changes after the gallery was opened, yet the same arguments give the new
    // wording: the subtitle is built when asked for, not at the tap.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    EXPECT_EQ(args.topBarFor(2)->subtitle, QStringLiteral("3 / 12"));

    // The bubble of a page is looked up when the gallery asks, so one that is gone gives none.
    EXPECT_NE(args.items[2].frames, nullptr);
    EXPECT_FALSE(args.items[5].flightSource());
}

TEST_F(GalleryHandoffTest, OneFileSentTwiceOpensAndHidesTheTappedCopyOnly) {
    Message first = mediaMessage(1, AssetType::photo, QStringLiteral("same"));
    // Both messages carry the file id "same", so the message ids are what keeps their pages apart.
    first.id = 201;
    Message again = mediaMessage(2, AssetType::photo, QStringLiteral("same"));
    again.id = 202;
    scope.sections = {std::make_shared<MessageSection>(first, MessageStatus::seen),
                      std::make_shared<MessageSection>(again, MessageStatus::seen)};
    MessageAssetView firstView(first, environment());
    MessageAssetView againView(again, environment());
    scope.bubbles[scope.sections[0].get()] = &firstView;
    scope.bubbles[scope.sections[1].get()] = &againView;
    tapTile(againView);

    ASSERT_EQ(gallery->opened.size(), 1U);
    const GalleryArgs& args = gallery->opened.front();
    ASSERT_EQ(args.items.size(), 2U);
    EXPECT_EQ(args.startIndex, 1) << "the tapped copy opens, not the first one";
    EXPECT_NE(args.items[0].sourceId, args.items[1].sourceId);
    // The tile and its page must share this id, since hiding the tile behind the gallery goes by
    // it.
    EXPECT_EQ(args.items[1].sourceId, againView.galleryPageId());

    // While the gallery shows that page only the tapped tile vanishes, and it takes no taps.
    vexo::HiddenMediaController& hidden = vexo::HiddenMediaController::instance();
    // The controller is one instance for the process, so the slot has to be released below or the
    // page would stay hidden for later code.
    const auto slot = hidden.acquire(args.items[1].sourceId);
    EXPECT_TRUE(againView.hiddenByGallery());
    EXPECT_FALSE(firstView.hiddenByGallery());
    tapTile(againView);
    // The count is still 1 from the first tap, which shows that the tap on the hidden tile opened
    // nothing.
    EXPECT_EQ(gallery->opened.size(), 1U);
    hidden.release(slot);
    EXPECT_FALSE(againView.hiddenByGallery());
}

TEST_F(GalleryHandoffTest, AMessageOutsideTheScopeOpensAloneWithItsDate) {
    fillChat();
    Message lone = mediaMessage(50, AssetType::photo, QStringLiteral("elsewhere"));
    // A zero width gives no usable proportions, so the page falls back to a square of 1080 by
    // 1080.
    lone.content.asset->width = 0;
    MessageAssetView view(lone, environment());
    tapTile(view);
    ASSERT_EQ(gallery->opened.size(), 1U);
    const GalleryArgs& args = gallery->opened.front();
    ASSERT_EQ(args.items.size(), 1U);
    EXPECT_EQ(args.items.front().pixelSize, QSize(1080, 1080));
    // A single page has no position such as "3 of 12" to show, so it gets a fixed bar with the
    // date.
    ASSERT_TRUE(args.topBar);
    const QDate day = QDateTime::fromMSecsSinceEpoch(lone.stamp.timestamp).date();
    EXPECT_TRUE(args.topBar->subtitle.startsWith(QStringLiteral("Mar 7")))
        << args.topBar->subtitle.toStdString();
    // Compares two truths instead of expecting the year outright: it must appear when the message
    // is from another year than today, and must be absent otherwise. That keeps the test valid in
    // whichever year it runs.
    EXPECT_EQ(args.topBar->subtitle.contains(QString::number(day.year())),
              day.year() != QDate::currentDate().year());
    EXPECT_EQ(args.footer->caption, QStringLiteral("caption 50"));
}

TEST_F(GalleryHandoffTest, ShortVideosLoopAndEditSitsInPhotoFootersOnly) {
    fillChat();
    // An empty handler is enough, because the test looks at whether edit is offered and does not
    // run it.
    scope.onEdit = [](const Message&) {};
    Message longer = mediaMessage(60, AssetType::video, QStringLiteral("f3"));
    longer.content.asset->duration = 31s;
    // Replaces f3, which is page 3, by a 31 s video. Page 7 keeps the 30.9 s of `mediaMessage`, so
    // the two lie on either side of the loop limit.
    scope.sections[4] = std::make_shared<MessageSection>(longer, MessageStatus::seen);
    MessageAssetView view(scope.sections[0]->message(), environment());
    tapTile(view);
    ASSERT_EQ(gallery->opened.size(), 1U);
    const GalleryArgs& args = gallery->opened.front();
    EXPECT_FALSE(args.items[3].loop) << "31 s does not loop";
    EXPECT_TRUE(args.items[7].loop) << "30.9 s loops";
    // A video carries its edit action on the item itself, while a photo has it in the footer.
    EXPECT_TRUE(args.items[7].edit);
    EXPECT_FALSE(args.footerFor(7)->edit);
    EXPECT_TRUE(args.footerFor(0)->edit);
}

TEST_F(GalleryHandoffTest, ReplyClosesTheGalleryFirstAndDeleteRunsOverIt) {
    fillChat();
    std::vector<QString> replies;
    std::vector<QString> deletions;
    scope.onReply = [&](const Message& m) { replies.push_back(m.content.asset->fileId); };
    scope.onDelete = [&](const Message& m) { deletions.push_back(m.content.asset->fileId); };
    MessageAssetView view(scope.sections[0]->message(), environment());
    tapTile(view);
    const GalleryArgs& args = gallery->opened.front();
    args.topBarFor(0)->more();
    ASSERT_EQ(gallery->sheets.size(), 1U);
    const GalleryMoreActions& more = gallery->sheets.front();
    ASSERT_TRUE(more.reply && more.remove && more.save && more.share);

    // Closing happens within this call, but the reply is put off: `onReply` has not run when
    // `reply` returns and comes while `waitUntil` lets events through.
    more.reply();
    EXPECT_EQ(gallery->closed, 1);
    EXPECT_TRUE(replies.empty()) << "the reply waits until the gallery is gone";
    ASSERT_TRUE(waitUntil([&] { return !replies.empty(); }));
    EXPECT_EQ(replies.front(), QStringLiteral("f0"));

    more.remove();
    EXPECT_EQ(deletions, std::vector<QString>{QStringLiteral("f0")});
    // Still 1 from the reply: delete called its handler at once and left the gallery open.
    EXPECT_EQ(gallery->closed, 1);
    more.save();
    EXPECT_EQ(actions->saved, QStringList{QStringLiteral("f0")});
}

TEST_F(GalleryHandoffTest, WithoutAChatOnlySaveAndShareRemain) {
    Message lone = mediaMessage(70, AssetType::photo, QStringLiteral("solo"));
    MessageAssetView view(lone, environment(false));
    tapTile(view);
    ASSERT_EQ(gallery->opened.size(), 1U);
    gallery->opened.front().topBar->more();
    ASSERT_EQ(gallery->sheets.size(), 1U);
    EXPECT_TRUE(gallery->sheets.front().save);
    EXPECT_FALSE(gallery->sheets.front().reply);
    EXPECT_FALSE(gallery->sheets.front().remove);

    // Not on the service yet: nothing opens.
    Message queued = mediaMessage(71, AssetType::photo, {});
    // It has a client id but no file id from the service, so there is nothing a page could load.
    // The count stays at the 1 of the first tap.
    queued.clientMessageId = QStringLiteral("c71");
    MessageAssetView pending(queued, environment(false));
    tapTile(pending);
    EXPECT_EQ(gallery->opened.size(), 1U);
}

TEST_F(GalleryHandoffTest, APhotoPageStartsWithItsBlurredPreview) {
    Message lone = mediaMessage(80, AssetType::photo, {});
    std::vector<PhotoFrame> frames;
    // Without a file id and with null for both other arguments, the inline preview is the one
    // picture the stream can give. It arrives during `start`, so the test does not wait.
    PhotoFrameStream stream(*lone.content.asset, nullptr, nullptr);
    stream.start([&](const PhotoFrame& frame) { frames.push_back(frame); });
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames.front().quality, PhotoQuality::blurred);
    EXPECT_EQ(frames.front().previewBytes, QByteArray("preview bytes"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
