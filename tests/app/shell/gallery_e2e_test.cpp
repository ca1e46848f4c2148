// The full-screen gallery in the running program against the simulator: Alice, owner of
// "周末徒步", opens the group and clicks Bob's photo; the gallery opens on it with its position in
// either language, pages to her own photo with Right, zooms with a double click and flies back
// on Escape with the tile shown again; More → Reply closes it with the reply in the composer, and
// More → Delete on her own photo asks, then deletes it for Bob too.

#include "app/core/groups/groups_service.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/gallery/gallery_more_sheet.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_photo_page.h"
#include "app/pages/gallery/gallery_video_page.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/message_menu.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "tests/app/shell/shown_gallery.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"
#include "tests/support/read_text.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/media/hidden_media_controller.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr char kHikersSeed[] = R"({
  "users": [
    {"username": "alice", "password": "alice123", "nickname": "Alice"},
    {"username": "bob", "password": "bob12345", "nickname": "Bob"}
  ],
  "contacts": [["alice", "bob"]],
  "groups": [{"name": "周末徒步", "owner": "alice", "members": ["bob"]}],
  "messages": [
    {"from": "alice", "to": "bob", "text": "See you on Saturday"},
    {"from": "bob", "group": "周末徒步", "text": "今天的照片！"},
    {"from": "bob", "group": "周末徒步", "photo": {"width": 1280, "height": 853, "hue": 205},
     "caption": "香山顶上"},
    {"from": "alice", "group": "周末徒步", "photo": {"width": 1200, "height": 900, "hue": 30}},
    {"from": "bob", "group": "周末徒步", "text": "太美了！"}
  ]
})";

class GalleryLaunchTest : public test::ChatLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = test::ChatLaunchTest::simOptions();
        options.seedFile.clear();
        options.seedJson = QByteArray(kHikersSeed);
        return options;
    }

    void TearDown() override {
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        test::ChatLaunchTest::TearDown();
    }

    QString hikersDialog() {
        std::int64_t gid = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& group :
                     bob->graph().services().get<GroupsService>().groupsById()) {
                    if (group.name() == QStringLiteral("周末徒步")) {
                        gid = group.gid();
                    }
                }
                return gid > 0;
            },
            20s));
        return QStringLiteral("G-%1").arg(gid);
    }

    // The photo tiles of the chat, oldest first, once both are built and shown.
    std::vector<ChatMessageRow*> photoRows(ChatView& view) {
        std::vector<ChatMessageRow*> rows;
        waitUntil(
            [&] {
                rows.clear();
                StreamController& stream = view.model().controller();
                for (StreamSlot slot = stream.oldestSlot(); slot <= stream.newestSlot(); ++slot) {
                    auto* row = dynamic_cast<ChatMessageRow*>(view.stream()->childOf(slot));
                    if (row && row->isVisible() && row->section() &&
                        row->section()->message().content.asset &&
                        !row->section()->message().content.asset->fileId.isEmpty()) {
                        rows.push_back(row);
                    }
                }
                return rows.size() == 2;
            },
            20s);
        return rows;
    }

    static MessageAssetView* tileOf(ChatMessageRow* row) {
        return row && row->bubble() ? dynamic_cast<MessageAssetView*>(row->bubble()->media())
                                    : nullptr;
    }

    // Clicks the tile of `row` away from its disc and waits for the gallery to land.
    std::shared_ptr<GalleryScreen> openGalleryOn(ChatMessageRow& row) {
        auto gallery = test::openGalleryOn(app(), row);
        EXPECT_TRUE(gallery) << "the gallery opens and its flight lands";
        return gallery;
    }

    // Shows the chrome (a click on the photo) and clicks More.
    void clickMore(GalleryView& view) {
        const QPoint middle(view.width() / 2, view.height() / 2);
        QWidget* photo = view.childAt(middle);
        ASSERT_NE(photo, nullptr);
        test::click(*photo, photo->mapFrom(&view, QPointF(middle)));
        ASSERT_TRUE(waitUntil([&] { return view.topBar().opacity() >= 1.0; }, 10s));
        GalleryChromeBar& bar = view.topBar();
        test::click(bar, bar.moreRect().center());
    }

    std::shared_ptr<GalleryMoreSheet> moreSheet() {
        std::shared_ptr<GalleryMoreSheet> sheet;
        waitUntil(
            [&] {
                sheet = std::dynamic_pointer_cast<GalleryMoreSheet>(app().router().activeScreen());
                return sheet && sheet->panel() && sheet->panel()->isVisible();
            },
            10s);
        // The sheet takes no clicks while it rises.
        QTest::qWait(400);
        return sheet;
    }

    std::shared_ptr<ActionSheet> question() {
        std::shared_ptr<ActionSheet> sheet;
        waitUntil(
            [&] {
                sheet = std::dynamic_pointer_cast<ActionSheet>(app().router().activeScreen());
                return sheet && sheet->content() && sheet->content()->isVisible();
            },
            10s);
        QTest::qWait(400);
        return sheet;
    }

    // A picture of the window in the build's screens folder, to be looked at.
    void saveWindow(const QString& name) {
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        _root->grab().save(screens.filePath(name + QStringLiteral(".png")));
    }

    static void chooseMoreRow(GalleryMoreSheet& sheet, const QString& label) {
        for (GalleryMoreSheetRow* row : sheet.rows()) {
            if (row->label() == label) {
                test::click(*row);
                return;
            }
        }
        ADD_FAILURE() << label.toStdString() << " is not in the sheet";
    }

    // A click shows the chrome; the pill's pixels are read as a person would, and a second
    // click hides the chrome again.
    void expectPillReads(GalleryView& view, const QString& expected, const QString& language) {
        GalleryPhotoPage* page = view.pager().photoAt(view.centralIndex().value());
        ASSERT_NE(page, nullptr);
        const QPointF middle(page->width() / 2.0, page->height() / 2.0);
        test::click(*page, middle);
        ASSERT_TRUE(waitUntil([&] { return view.topBar().opacity() == 1.0; }, 10s));
        // Drawn at three times the screen's density, as a high-density screen shows it.
        GalleryChromeBar& bar = view.topBar();
        QImage shot(bar.size() * 3, QImage::Format_ARGB32_Premultiplied);
        shot.setDevicePixelRatio(3);
        shot.fill(Qt::black);
        bar.render(&shot);
        const QRect pillRect = bar.pillRect().toAlignedRect();
        QImage pill = shot.copy(QRect(pillRect.topLeft() * 3, pillRect.size() * 3));
        pill.setDevicePixelRatio(1);
        const QString screens = QDir(QCoreApplication::applicationDirPath())
                                    .absoluteFilePath(QStringLiteral("../screens"));
        QDir().mkpath(screens);
        pill.save(screens + QStringLiteral("/gallery-pill-%1.png").arg(language));
        const std::optional<QString> read = test::readText(pill);
        ASSERT_TRUE(read) << "tesseract (scripts/packages.txt) is needed to read the pill";
        // The recogniser is unsure of the spaces around a slash; the characters are what count.
        EXPECT_EQ(QString(*read).remove(QLatin1Char(' ')),
                  QString(expected).remove(QLatin1Char(' ')))
            << read->toStdString();
        test::click(*page, middle);
        ASSERT_TRUE(waitUntil([&] { return view.topBar().opacity() == 0.0; }, 10s));
    }

    static void chooseSheetRow(ActionSheet& sheet, const QString& label) {
        const auto& actions = sheet.level().actions;
        for (std::size_t i = 0; i < actions.size(); ++i) {
            if (actions[i].label == label) {
                test::click(*sheet.content()->rows()[i]);
                return;
            }
        }
        ADD_FAILURE() << label.toStdString() << " is not in the sheet";
    }
};

TEST_F(GalleryLaunchTest, AliceOpensPagesZoomsClosesRepliesAndDeletesFromTheGallery) {
    launchAliceBesideBob({420, 800});
    const QString group = hikersDialog();
    app().openChatById(group);
    ChatView* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        chat = chatOf(group);
        return chat && chat->isVisible();
    }));
    std::vector<ChatMessageRow*> rows = photoRows(*chat);
    ASSERT_EQ(rows.size(), 2U);
    MessageAssetView* bobsTile = tileOf(rows[0]);
    MessageAssetView* alicesTile = tileOf(rows[1]);
    ASSERT_TRUE(bobsTile && alicesTile);
    // Both photos have come: the tiles show their full pictures.
    ASSERT_TRUE(waitUntil(
        [&] { return bobsTile->showsFullPicture() && alicesTile->showsFullPicture(); }, 20s));
    const std::int64_t bobsPhoto = *rows[0]->section()->message().id;
    const std::int64_t alicesPhoto = *rows[1]->section()->message().id;

    // In Chinese and in English the pill counts the chat's photos.
    for (const auto& [language, first, second] :
         {std::tuple{"zh", "1 / 2", "2 / 2"}, std::tuple{"en", "1 of 2", "2 of 2"}}) {
        // A language switch builds the chat's rows again at the next layout, tiles and all.
        const auto wordedBefore = vexo::weak(bobsTile);
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(language)});
        ASSERT_TRUE(waitUntil([&] { return !wordedBefore; }));
        rows = photoRows(*chat);
        ASSERT_EQ(rows.size(), 2U);
        bobsTile = tileOf(rows[0]);
        alicesTile = tileOf(rows[1]);
        ASSERT_TRUE(bobsTile && alicesTile);
        const auto gallery = openGalleryOn(*rows[0]);
        ASSERT_TRUE(gallery);
        GalleryView& view = *gallery->view();
        EXPECT_EQ(view.topBar().topBar()->title, QStringLiteral("Bob"));
        EXPECT_EQ(view.topBar().topBar()->subtitle, QString::fromUtf8(first));
        expectPillReads(view, QStringLiteral("Bob %1").arg(QString::fromUtf8(first)),
                        QString::fromLatin1(language));
        EXPECT_TRUE(bobsTile->hiddenByGallery()) << "the tile it flew from is hidden";
        EXPECT_FALSE(alicesTile->hiddenByGallery());

        test::key(view, Qt::Key_Right);
        ASSERT_TRUE(waitUntil([&] { return view.centralIndex().value() == 1; }, 10s));
        EXPECT_EQ(view.topBar().topBar()->subtitle, QString::fromUtf8(second));
        EXPECT_TRUE(alicesTile->hiddenByGallery());
        EXPECT_FALSE(bobsTile->hiddenByGallery());

        // A double click zooms the photo to 3×.
        GalleryPhotoPage* page = view.pager().photoAt(1);
        ASSERT_NE(page, nullptr);
        const QPointF middle(page->width() / 2.0, page->height() / 2.0);
        test::click(*page, middle);
        QTest::qWait(60);
        test::click(*page, middle);
        ASSERT_TRUE(waitUntil([&] { return page->zoom().scale() == 3.0; }, 10s));
        EXPECT_TRUE(view.zoomed().value());

        // Escape flies back; once the gallery is gone the tile shows again.
        test::key(view, Qt::Key_Escape);
        ASSERT_TRUE(
            waitUntil([&] { return !vexo::HiddenMediaController::instance().hidden(); }, 10s));
        EXPECT_FALSE(alicesTile->hiddenByGallery());
        EXPECT_EQ(test::shownGallery(app()), nullptr);
    }

    // More → Reply: the gallery closes and the composer replies to Bob's photo.
    {
        const auto gallery = openGalleryOn(*photoRows(*chat)[0]);
        ASSERT_TRUE(gallery);
        clickMore(*gallery->view());
        const auto sheet = moreSheet();
        ASSERT_TRUE(sheet);
        QStringList labels;
        QStringList destructive;
        for (GalleryMoreSheetRow* row : sheet->rows()) {
            labels << row->label();
            if (row->destructive()) {
                destructive << row->label();
            }
        }
        EXPECT_EQ(labels, (QStringList{"Save", "Share", "Reply", "Delete"}));
        EXPECT_EQ(destructive, QStringList{"Delete"});
        // One panel across the bottom of the window, with no card of its own to cancel.
        const QRect panel(sheet->panel()->mapTo(_root.get(), QPoint(0, 0)), sheet->panel()->size());
        EXPECT_EQ(panel.left(), 0);
        EXPECT_EQ(panel.width(), _root->width());
        EXPECT_EQ(panel.bottom(), _root->height() - 1);
        saveWindow(QStringLiteral("gallery-more-sheet"));
        chooseMoreRow(*sheet, QStringLiteral("Reply"));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto& reply = chat->composerText().reply.value();
                return reply && reply->id == bobsPhoto;
            },
            10s))
            << "the reply is in the composer";
        ASSERT_TRUE(waitUntil([&] { return gallery->popped(); }, 10s));
    }

    // More → Delete on her own photo asks, then Bob's client loses it.
    {
        const auto gallery = openGalleryOn(*photoRows(*chat)[1]);
        ASSERT_TRUE(gallery);
        EXPECT_EQ(gallery->view()->centralIndex().value(), 1);
        clickMore(*gallery->view());
        const auto sheet = moreSheet();
        ASSERT_TRUE(sheet);
        chooseMoreRow(*sheet, QStringLiteral("Delete"));
        // The question is an action sheet of its own, over the gallery.
        std::shared_ptr<ActionSheet> question;
        ASSERT_TRUE(waitUntil([&] {
            question = this->question();
            return question != nullptr;
        }));
        EXPECT_EQ(question->level().title.value_or(QString()),
                  QStringLiteral("Delete this message"));
        QStringList choices;
        for (const MenuAction& action : question->level().actions) {
            choices << action.label;
        }
        EXPECT_EQ(choices, (QStringList{"Delete for me", "Delete for everyone"}));
        chooseSheetRow(*question, QStringLiteral("Delete for everyone"));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto copy =
                    bob->graph().dialogServices().dialogs.blocFor(group).held(alicesPhoto);
                return !copy || copy->deleted();
            },
            20s))
            << "Bob's copy goes";
    }
}

// A chat in which Bob's clip lies forty messages above his photo, far from the stream's built
// rows.
class GalleryPosterLaunchTest : public test::ChatLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = test::ChatLaunchTest::simOptions();
        QJsonArray messages{QJsonObject{{"from", "bob"},
                                        {"to", "alice"},
                                        {"video", QJsonObject{{"seconds", 3}, {"hue", 120}}}}};
        for (int i = 1; i <= 40; ++i) {
            messages.append(QJsonObject{{"from", i % 2 ? "alice" : "bob"},
                                        {"to", i % 2 ? "bob" : "alice"},
                                        {"text", QStringLiteral("Line %1").arg(i)}});
        }
        messages.append(
            QJsonObject{{"from", "bob"},
                        {"to", "alice"},
                        {"photo", QJsonObject{{"width", 800}, {"height", 600}, {"hue", 30}}}});
        const QJsonObject seed{
            {"users",
             QJsonArray{
                 QJsonObject{
                     {"username", "alice"}, {"password", "alice123"}, {"nickname", "Alice"}},
                 QJsonObject{{"username", "bob"}, {"password", "bob12345"}, {"nickname", "Bob"}}}},
            {"contacts", QJsonArray{QJsonArray{"alice", "bob"}}},
            {"messages", messages}};
        options.seedFile.clear();
        options.seedJson = QJsonDocument(seed).toJson();
        return options;
    }

    // The file id of the chat's clip as Alice's program holds it; empty until it does.
    QString clipFileId() {
        for (const proto::Message& held :
             app().session().account().dialogServices().dialogs.blocFor(direct).messages()) {
            const auto content = proto::contentOf(held.content().toByteArray());
            if (const auto* video =
                    content ? std::get_if<proto::ContentContentVideo>(&content->content())
                            : nullptr) {
                return video->video.file().file().fileId();
            }
        }
        return {};
    }
};

// The clip's page, turned to from the photo with Left while the clip's tile is not built, shows
// the clip's own picture (its blurred preview) until the first frame, not a dark page.
TEST_F(GalleryPosterLaunchTest, AClipWhoseTileIsNotBuiltShowsItsPictureUntilItsFirstFrame) {
    launchAliceBesideBob({420, 800});
    QString clip;
    ASSERT_TRUE(waitUntil([&] { return !(clip = clipFileId()).isEmpty(); }, 20s));
    // The clip's file never comes: its page stays before its first frame.
    sim->httpFaults().script({gwsim::HttpRoute::download, clip}, {.stall = true, .times = 0});
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* photo = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            photo = test::shownAssetRow(*chat, AssetType::photo);
            return photo && test::shownAssetTile(*photo).gallerySource().has_value();
        },
        20s))
        << "the photo's tile shows";
    ASSERT_EQ(test::shownAssetRow(*chat, AssetType::video), nullptr)
        << "the clip's row is not built";
    const auto gallery = test::openGalleryOn(app(), *photo);
    ASSERT_NE(gallery, nullptr);
    GalleryView& view = *gallery->view();
    test::key(view, Qt::Key_Left);
    GalleryVideoPage* page = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            page = view.centralIndex().value() == 0 ? view.pager().videoAt(0) : nullptr;
            return page && page->isVisible();
        },
        10s))
        << "Left turns to the clip";
    // Around the disc in the middle, the page shows the picture, not the dark backdrop.
    int lit = 0;
    int looked = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = page->grab().toImage();
            const QRectF media = page->mediaRect();
            lit = looked = 0;
            for (const double fx : {0.15, 0.3, 0.7, 0.85}) {
                for (const double fy : {0.25, 0.75}) {
                    const QPoint at(qRound(media.left() + fx * media.width()),
                                    qRound(media.top() + fy * media.height()));
                    ++looked;
                    lit += qGray(shot.pixel(at * shot.devicePixelRatio())) > 40 ? 1 : 0;
                }
            }
            return lit == looked;
        },
        10s))
        << lit << " of " << looked << " points show the clip's picture";
    EXPECT_FALSE(page->video().isInitialized()) << "before the first frame";
    const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
    QDir().mkpath(screens.path());
    _root->grab().save(screens.filePath(QStringLiteral("gallery-video-poster.png")));
    sim->httpFaults().clear();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
