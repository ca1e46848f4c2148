// The gallery's Edit in the running program against the simulator: Alice opens Bob's photo in
// the gallery, clicks Edit under it, captions the photo on the compose page and sends it with
// Enter; Bob receives a photo that replies to his own, while what Alice's composer was replying
// to stays as it was.

#include "app/models/message.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_photo_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/message/message_bubble.h"
#include "tests/app/shell/compose_launch_fixture.h"
#include "tests/app/shell/photo_chat_seed.h"
#include "tests/app/shell/shown_gallery.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/media/compose/compose_page.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;
using test::widgetsOf;

class ComposeReplyLaunchTest : public test::ComposeLaunchFixture {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = ComposeLaunchFixture::simOptions();
        options.seedFile.clear();
        options.seedJson = QByteArray(test::kPhotoChatSeed);
        return options;
    }

    // The row of the chat's one photo once it shows with its file.
    static ChatMessageRow* photoRow(ChatView& view) {
        ChatMessageRow* found = nullptr;
        waitUntil(
            [&] {
                StreamController& stream = view.model().controller();
                for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
                    auto* row = dynamic_cast<ChatMessageRow*>(view.stream()->childOf(slot));
                    if (row && row->isVisible() && row->section() &&
                        row->section()->message().content.asset &&
                        !row->section()->message().content.asset->fileId.isEmpty()) {
                        found = row;
                    }
                }
                return found != nullptr;
            },
            20s);
        return found;
    }
};

TEST_F(ComposeReplyLaunchTest, TheGallerysEditSendsTheEditedPhotoAsAReplyToIt) {
    launchAliceBesideBob({420, 800});
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* row = photoRow(*chat);
    ASSERT_NE(row, nullptr) << "Bob's photo shows in the chat";
    const std::int64_t original = row->section()->message().id.value_or(0);
    ASSERT_GT(original, 0);

    // Alice was answering something else in the composer: the edit leaves that alone.
    MessageReply elsewhere;
    elsewhere.id = original - 1;
    chat->composerText().reply.setValue(elsewhere);

    // The chat slides in and its first download lands: the tile takes clicks once the row
    // stays put.
    QPoint last(-1, -1);
    int still = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QPoint now = row->mapTo(row->window(), QPoint(0, 0));
            still = now == last && !chat->stream()->isHidden() ? still + 1 : 0;
            last = now;
            QTest::qWait(50);
            return still >= 6;
        },
        20s));
    const std::shared_ptr<GalleryScreen> gallery = test::openGalleryOn(app(), *row);
    ASSERT_NE(gallery, nullptr) << "the gallery opens on the photo";
    GalleryView& view = *gallery->view();
    GalleryPhotoPage* photo = view.pager().photoAt(view.centralIndex().value());
    ASSERT_NE(photo, nullptr);
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& top = photo->image().top();
            return top && top->quality == PhotoQuality::full;
        },
        20s))
        << "the whole photo has arrived";

    // A click on the photo shows the chrome; the footer offers Edit under the photo.
    test::click(*photo, QPointF(photo->width() / 2.0, photo->height() / 2.0));
    GalleryChromeBar& footer = view.footer();
    ASSERT_TRUE(waitUntil([&] { return footer.opacity() >= 1.0; }, 10s));
    const QRectF edit = footer.editRect();
    ASSERT_FALSE(edit.isEmpty()) << "the footer shows Edit";
    saveWindow(QStringLiteral("gallery-photo-edit"));
    EXPECT_NEAR(edit.center().x(), footer.width() / 2.0, 1.0) << "centred";
    // Clicked in the window, so that it reaches whatever shows there.
    test::clickIn(*footer.window(), footer.mapTo(footer.window(), edit.center().toPoint()));

    std::shared_ptr<vexo::ComposePage> page;
    ASSERT_TRUE(waitUntil([&] { return (page = active<vexo::ComposePage>()) != nullptr; }, 20s))
        << "Edit opens the compose page on the photo";
    ASSERT_TRUE(waitUntil([&] { return page->model().focusedEntry().isCameraPlaced(); }, 20s));
    EXPECT_FALSE(test::shownGallery(app())) << "the gallery closed";

    QWidget* caption = named(QStringLiteral("ComposeCaption"));
    ASSERT_NE(caption, nullptr);
    auto fields = widgetsOf<ComposerField>(*caption);
    ASSERT_EQ(fields.size(), 1U);
    fields.front()->setFocus();
    QTest::keyClicks(fields.front(), QStringLiteral("the hills"));
    QTest::keyClick(fields.front(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page->popped(); }, 20s)) << "Enter sends";

    std::vector<std::pair<proto::Message, proto::ContentContentImage>> photos;
    ASSERT_TRUE(waitUntil([&] { return (photos = bobsPhotoRecords()).size() == 2; }, 60s))
        << "Bob receives the edited photo";
    const auto& [sent, received] = photos.back();
    EXPECT_EQ(received.image.caption().text(), QStringLiteral("the hills"));
    EXPECT_EQ(sent.repliedMessageId(), original) << "a reply to Bob's photo";
    EXPECT_EQ(received.image.file().width(), 800);
    ASSERT_TRUE(chat->composerText().reply.value().has_value());
    EXPECT_EQ(chat->composerText().reply.value()->id, elsewhere.id);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
