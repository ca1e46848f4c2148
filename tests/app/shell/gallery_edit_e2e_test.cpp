// The gallery's Edit in the running program against the simulator, on what is not a plain photo
// already on this machine: Bob's clip opens the compose page on the clip; Bob's photo whose file
// is still on its way is fetched first and then opens the compose page, and one whose download
// fails says that it couldn't be edited.

#include "app/pages/gallery/gallery_more_sheet.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_photo_page.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/message/message_bubble.h"
#include "tests/app/shell/compose_launch_fixture.h"
#include "tests/app/shell/shown_gallery.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/compose/compose_page.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr char kMediaSeed[] = R"({
  "users": [
    {"username": "alice", "password": "alice123", "nickname": "Alice"},
    {"username": "bob", "password": "bob12345", "nickname": "Bob"}
  ],
  "contacts": [["alice", "bob"]],
  "messages": [
    {"from": "alice", "to": "bob", "text": "Send me the view"},
    {"from": "bob", "to": "alice", "photo": {"width": 800, "height": 600, "hue": 120}},
    {"from": "bob", "to": "alice", "video": {"seconds": 2, "hue": 280}},
    {"from": "bob", "to": "alice", "text": "There it is"}
  ]
})";

class GalleryEditLaunchTest : public test::ComposeLaunchFixture {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = ComposeLaunchFixture::simOptions();
        options.seedFile.clear();
        options.seedJson = QByteArray(kMediaSeed);
        return options;
    }

    // The row of the chat's photo or video once it shows with its file id.
    static ChatMessageRow* mediaRow(ChatView& view, AssetType type) {
        ChatMessageRow* found = nullptr;
        waitUntil(
            [&] {
                StreamController& stream = view.model().controller();
                for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
                    auto* row = dynamic_cast<ChatMessageRow*>(view.stream()->childOf(slot));
                    const auto* asset = row && row->isVisible() && row->section()
                                            ? &row->section()->message().content.asset
                                            : nullptr;
                    if (asset && *asset && (*asset)->type == type && !(*asset)->fileId.isEmpty()) {
                        found = row;
                    }
                }
                return found != nullptr;
            },
            20s);
        return found;
    }

    // Waits until the row stays put (the chat slides in and the first downloads land).
    static void waitStill(ChatView& chat, ChatMessageRow& row) {
        QPoint last(-1, -1);
        int still = 0;
        waitUntil(
            [&] {
                const QPoint now = row.mapTo(row.window(), QPoint(0, 0));
                still = now == last && !chat.stream()->isHidden() ? still + 1 : 0;
                last = now;
                QTest::qWait(50);
                return still >= 6;
            },
            20s);
    }

    static void clickOn(QWidget& widget, QPointF at) {
        QWidget& window = *widget.window();
        test::clickIn(window, widget.mapTo(&window, at.toPoint()));
    }
};

TEST_F(GalleryEditLaunchTest, EditOnAVideoOpensTheComposePageOnTheVideo) {
    launchAliceBesideBob({420, 800});
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* row = mediaRow(*chat, AssetType::video);
    ASSERT_NE(row, nullptr) << "Bob's clip shows in the chat";
    const std::int64_t original = row->section()->message().id.value_or(0);
    waitStill(*chat, *row);
    const std::shared_ptr<GalleryScreen> gallery = test::openGalleryOn(app(), *row);
    ASSERT_NE(gallery, nullptr) << "the gallery opens on the clip";
    GalleryView& view = *gallery->view();
    GalleryVideoPage* page = view.pager().videoAt(view.centralIndex().value());
    ASSERT_NE(page, nullptr);

    // A click on the clip shows its controls; Edit is among its actions.
    clickOn(*page, QPointF(page->width() / 2.0, page->height() / 4.0));
    ASSERT_TRUE(waitUntil([&] { return page->model().autoHide().visible(); }, 10s));
    QTest::qWait(500); // the footer slides in
    VideoActionRow& actions = page->actionRow();
    const auto edit = actions.rowLayout().edit;
    ASSERT_TRUE(edit.has_value()) << "the clip's actions offer Edit";
    clickOn(actions, edit->center());

    std::shared_ptr<vexo::ComposePage> compose;
    ASSERT_TRUE(waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 30s))
        << "Edit opens the compose page";
    ASSERT_EQ(compose->model().entries().size(), 1U);
    EXPECT_TRUE(compose->model().focusedEntry().isVideo()) << "the clip is edited as a clip";
    EXPECT_FALSE(test::shownGallery(app())) << "the gallery closed";
    EXPECT_GT(original, 0);
}

// Bob's photo file is not on Alice's machine when she clicks Edit: it is fetched first, and the
// compose page opens once it is here; when it can't be had she is told.
TEST_F(GalleryEditLaunchTest, EditBeforeThePhotoIsHereFetchesItFirstOrSaysItCouldnt) {
    struct Case {
        const char* name;
        gwsim::HttpFault fault;
        bool opens;
    };
    gwsim::HttpFault slow;
    slow.bytesPerSecond = 4'000;
    slow.times = 0;
    gwsim::HttpFault failing;
    failing.status = 500;
    failing.times = 0;
    // The failing case first: the photo's file is still not here for the slow one.
    const Case cases[] = {{"failing", failing, false}, {"slow", slow, true}};
    launchAliceBesideBob({420, 800});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatView* chat = chatOf(direct) ? chatOf(direct) : openFromList(direct);
        ASSERT_NE(chat, nullptr);
        ChatMessageRow* row = mediaRow(*chat, AssetType::photo);
        ASSERT_NE(row, nullptr);
        const QString fileId = row->section()->message().content.asset->fileId;
        sim->httpFaults().clear();
        sim->httpFaults().script({gwsim::HttpRoute::download, fileId}, c.fault);
        waitStill(*chat, *row);
        const std::shared_ptr<GalleryScreen> gallery = test::openGalleryOn(app(), *row);
        ASSERT_NE(gallery, nullptr);
        GalleryView& view = *gallery->view();
        GalleryPhotoPage* photo = view.pager().photoAt(view.centralIndex().value());
        ASSERT_NE(photo, nullptr);
        test::click(*photo, QPointF(photo->width() / 2.0, photo->height() / 2.0));
        GalleryChromeBar& footer = view.footer();
        ASSERT_TRUE(waitUntil([&] { return footer.opacity() >= 1.0; }, 10s));
        const QRectF edit = footer.editRect();
        ASSERT_FALSE(edit.isEmpty()) << "the footer shows Edit";
        const auto& top = photo->image().top();
        ASSERT_FALSE(top && top->quality == PhotoQuality::full) << "the photo is not here yet";
        test::clickIn(*footer.window(), footer.mapTo(footer.window(), edit.center().toPoint()));

        if (c.opens) {
            std::shared_ptr<vexo::ComposePage> compose;
            ASSERT_TRUE(
                waitUntil([&] { return (compose = active<vexo::ComposePage>()) != nullptr; }, 60s))
                << "the compose page opens once the photo is here";
            EXPECT_TRUE(compose->model().focusedEntry().isImage());
            EXPECT_FALSE(test::shownGallery(app())) << "the gallery closed";
        } else {
            ASSERT_TRUE(waitUntil(
                [&] { return toastText() == QStringLiteral("Couldn't edit, please try again"); },
                30s))
                << "she is told the edit failed";
            EXPECT_EQ(active<vexo::ComposePage>(), nullptr);
            // Escape closes the gallery for the next case.
            test::key(view, Qt::Key_Escape);
            ASSERT_TRUE(waitUntil([&] { return !test::shownGallery(app()); }, 10s));
            // The toast leaves before the next case clicks where it stood.
            ASSERT_TRUE(waitUntil([&] { return app().toast().current() == nullptr; }, 10s));
            QTest::qWait(300);
        }
    }
    sim->httpFaults().clear();
}

// Save from the gallery's More when the desktop denies the storage access: the question whether
// to open the settings comes up, and confirming it opens them.
TEST_F(GalleryEditLaunchTest, ADeniedSaveAsksToOpenTheSettings) {
    QStringList calls;
    vexo::MethodChannel(messengers.host(), QStringLiteral("vexo/file"))
        .setMethodCallHandler([&calls](const vexo::MethodCall& call, vexo::MethodResult result) {
            calls << call.method;
            if (call.method == QStringLiteral("saveCopy")) {
                result.success(vexo::Value(QStringLiteral("denied")));
            } else {
                result.notImplemented();
            }
        });
    vexo::MethodChannel(messengers.host(), QStringLiteral("vexo/gallery"))
        .setMethodCallHandler([&calls](const vexo::MethodCall& call, vexo::MethodResult result) {
            calls << call.method;
            result.success(vexo::Value());
        });
    launchAliceBesideBob({420, 800});
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* row = mediaRow(*chat, AssetType::photo);
    ASSERT_NE(row, nullptr);
    waitStill(*chat, *row);
    const std::shared_ptr<GalleryScreen> gallery = test::openGalleryOn(app(), *row);
    ASSERT_NE(gallery, nullptr);
    GalleryView& view = *gallery->view();
    GalleryPhotoPage* photo = view.pager().photoAt(view.centralIndex().value());
    ASSERT_NE(photo, nullptr);
    test::click(*photo, QPointF(photo->width() / 2.0, photo->height() / 2.0));
    ASSERT_TRUE(waitUntil([&] { return view.topBar().opacity() >= 1.0; }, 10s));
    test::click(view.topBar(), view.topBar().moreRect().center());
    std::shared_ptr<GalleryMoreSheet> sheet;
    ASSERT_TRUE(waitUntil([&] {
        sheet = active<GalleryMoreSheet>();
        return sheet && sheet->panel() && sheet->panel()->isVisible();
    }));
    QTest::qWait(400); // the sheet takes no clicks while it rises
    for (GalleryMoreSheetRow* row : sheet->rows()) {
        if (row->label() == QStringLiteral("Save")) {
            test::click(*row);
        }
    }
    std::shared_ptr<TovikDialog> question;
    ASSERT_TRUE(waitUntil([&] { return (question = active<TovikDialog>()) != nullptr; }, 20s))
        << "the question comes up; calls: " << calls.join(", ").toStdString()
        << "; toast: " << toastText().toStdString();
    EXPECT_EQ(question->title(), QStringLiteral("Allow storage access in Settings to save files"));
    ASSERT_TRUE(waitUntil([&] { return question->confirmButton() != nullptr; }));
    EXPECT_EQ(question->confirmButton()->label(), QStringLiteral("Open Settings"));
    QTest::qWait(400); // the sheet goes and the question fades in
    saveWindow(QStringLiteral("gallery-save-denied"));
    test::click(*question->confirmButton());
    EXPECT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("openSettings")); }, 10s))
        << "confirming opens the settings: " << calls.join(", ").toStdString();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
