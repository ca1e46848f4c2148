// The program against the simulator's demo world: the chat's media tiles draw the media kit's
// play glyph and transfer ring (the ones the gallery and the compose page draw), pictured in
// build/<preset>/screens.

#include "app/core/db/local_db.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/models/stream/section_kinds.h"
#include "app/models/stream/stream_controller.h"
#include "app/pages/chat/chat_page.h"
#include "app/pages/chat/chat_section_views.h"
#include "app/shell/app.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/stream/stream_view.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "vexo/src/navi/x_router.h"

#include <QApplication>
#include <QDir>
#include <QTest>

using namespace tovik;
using tovik::test::waitUntil;
using namespace std::chrono_literals;

namespace {
namespace TOVIK_UNITY_ID {

class MediaGlyphsLaunchTest : public test::DemoWorldLaunchFixture {
protected:
    // The tile's disc in the row's coordinates.
    static QRectF discIn(ChatMessageRow& row) {
        const QRectF media = row.bubble()->layout().asset->translated(row.bubbleRect().topLeft());
        const double side = MessageAssetView::kDiscSize;
        return {media.left() + (media.width() - side) / 2,
                media.top() + (media.height() - side) / 2, side, side};
    }

    // Whether the row's pixel at `at` (relative to the disc) is the glyph's light colour.
    static bool lit(const QImage& row, const QRectF& disc, QPointF at) {
        const QColor colour = row.pixelColor((disc.topLeft() + at).toPoint());
        return colour.lightness() > 200;
    }

    void settle() {
        for (int i = 0; i < 30; ++i) {
            QApplication::processEvents();
        }
    }
};

TEST_F(MediaGlyphsLaunchTest, AVideoTileShowsThePlayGlyphAndADownloadingPhotoTheRing) {
    const ShownChat shown = aliceOpensGroup(QStringLiteral("Project Aurora"), AssetType::video);
    const QString aurora = shown.dialog;
    ChatMessageRow* video = shown.row;
    ASSERT_NE(video, nullptr);
    RootHost& root = *_root;
    if (tileOf(*video).discState() == MediaDiscState::cloud) {
        QTest::mouseClick(video, Qt::LeftButton, Qt::NoModifier,
                          discIn(*video).center().toPoint()); // downloads the clip
    }
    ASSERT_TRUE(waitUntil(
        [&] {
            video = rowWith(chatOf(aurora), AssetType::video);
            return video && tileOf(*video).discState() == MediaDiscState::play;
        },
        30s));
    settle();
    {
        const QImage row = video->grab().toImage();
        const QRectF disc = discIn(*video);
        // The kit's triangle: 15 × 18 from x0 = (50 - 15) / 2 + 1.5 = 19, y0 = 16; its tip at
        // x 34, well inside the disc (a larger private triangle reached past x 37).
        EXPECT_TRUE(lit(row, disc, {22, 25}));
        EXPECT_TRUE(lit(row, disc, {31, 25}));
        EXPECT_FALSE(lit(row, disc, {17, 25}));
        EXPECT_FALSE(lit(row, disc, {36.5, 25}));
        EXPECT_FALSE(lit(row, disc, {22, 14}));
    }
    ASSERT_TRUE(root.grab().save(screensFolder() + QStringLiteral("/media-play-glyph.png")));

    // From now on every download stalls, so a photo's tile keeps its ring.
    gwsim::HttpFault stall;
    stall.stall = true;
    stall.times = 0;
    sim->httpFaults().script({gwsim::HttpRoute::download}, stall);
    std::optional<QString> teaRoom;
    ASSERT_TRUE(waitUntil([&] { return (teaRoom = groupDialog("Tea Room")).has_value(); }, 30s));
    app().openChatById(*teaRoom);
    ChatMessageRow* photo = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            photo = rowWith(chatOf(*teaRoom), AssetType::photo);
            return photo && tileOf(*photo).discState() == MediaDiscState::fetching;
        },
        30s));
    settle();
    {
        const QImage row = photo->grab().toImage();
        const QRectF disc = discIn(*photo);
        // The kit's ring: radius 50 / 2 - 4.75 = 20.25 about the disc's centre, starting at the
        // top; the disc's own edge (where a private ring ran) stays dark.
        EXPECT_TRUE(lit(row, disc, {25, 25 - 20.25}));
        EXPECT_FALSE(lit(row, disc, {25, 1.2}));
    }
    ASSERT_TRUE(root.grab().save(screensFolder() + QStringLiteral("/media-transfer-ring.png")));
    sim->httpFaults().clear();
}

} // namespace TOVIK_UNITY_ID
} // namespace
