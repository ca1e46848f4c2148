// What a group chat offers on its photos and envelopes, in the running program against the
// simulator: once Bob removes Alice from the group, the gallery offers her no reply, delete or
// edit and envelopes no longer open; while she selects messages, an envelope shows its check
// circle and a click selects it rather than opening it.

#include "app/core/design/design_colors.h"
#include "app/core/design/theme_controller.h"
#include "app/core/groups/groups_service.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/chat/chat_envelope_row.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/envelopes/envelope_results_page.h"
#include "app/pages/envelopes/envelope_sheet_page.h"
#include "app/pages/gallery/gallery_more_sheet.h"
#include "app/pages/gallery/gallery_page.h"
#include "app/pages/gallery/gallery_photo_page.h"
#include "app/pages/gallery/gallery_view.h"
#include "app/widgets/action_sheet.h"
#include "app/widgets/message/message_bubble.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/message/message_reply_pill.h"
#include "shared/proto/messages/group_service.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/shell/shown_gallery.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"
#include "tests/app/widgets/secondary_click.h"

#include <QCoreApplication>
#include <QDir>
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
  "groups": [{"name": "Hikers", "owner": "bob", "members": ["alice"]}],
  "messages": [
    {"from": "alice", "to": "bob", "text": "See you on Saturday"},
    {"from": "bob", "group": "Hikers", "text": "Photos from the top"},
    {"from": "bob", "group": "Hikers", "id": "top",
     "photo": {"width": 1200, "height": 900, "hue": 205}},
    {"from": "alice", "group": "Hikers", "text": "What a view", "reply": "top"},
    {"from": "bob", "group": "Hikers", "id": "snacks",
     "envelope": {"title": "Trail snacks", "amount": 500, "shares": 3, "drawnBy": []}},
    {"from": "bob", "group": "Hikers", "text": "Grab a share", "reply": "snacks"},
    {"from": "bob", "pin": "snacks"}
  ]
})";

class ChatMembershipLaunchTest : public test::ChatLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = test::ChatLaunchTest::simOptions();
        options.seedFile.clear();
        options.seedJson = QByteArray(kHikersSeed);
        return options;
    }

    std::int64_t hikers() {
        std::int64_t gid = 0;
        EXPECT_TRUE(waitUntil(
            [&] {
                for (const auto& group :
                     bob->graph().services().get<GroupsService>().groupsById()) {
                    if (group.name() == QStringLiteral("Hikers")) {
                        gid = group.gid();
                    }
                }
                return gid > 0;
            },
            20s));
        return gid;
    }

    ChatView* openHikers() {
        launchAliceBesideBob({900, 900});
        group = QStringLiteral("G-%1").arg(hikers());
        ChatView* chat = openFromList(group);
        if (chat) {
            // The chat slides in before its rows take clicks where they show.
            QTest::qWait(600);
        }
        return chat;
    }

    void bobRemovesAlice() {
        proto::DeleteGroupMembersReq request;
        request.setGid(static_cast<std::int32_t>(hikers()));
        request.setMembers({static_cast<std::int32_t>(uidOf("alice"))});
        test::runTask(bob->graph().client().deleteGroupMembers(request));
    }

    template <typename S> S* active() {
        return dynamic_cast<S*>(app().router().activeScreen().get());
    }

    // The shown row of the group's envelope, once its record is in.
    static ChatEnvelopeRow* envelopeRow(ChatView& view) {
        ChatEnvelopeRow* found = nullptr;
        waitUntil(
            [&] {
                for (auto* row : view.findChildren<ChatEnvelopeRow*>()) {
                    if (row->isVisible() && row->bubble() && row->bubble()->envelope()) {
                        found = row;
                        return true;
                    }
                }
                return false;
            },
            20s);
        return found;
    }

    // The shown row of Bob's photo, once its tile knows its file.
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

    // The shown row of the text message `text`.
    static ChatMessageRow* textRow(ChatView& view, const QString& text) {
        ChatMessageRow* found = nullptr;
        waitUntil(
            [&] {
                for (auto* row : view.findChildren<ChatMessageRow*>()) {
                    const auto& rich = row->isVisible() && row->section()
                                           ? row->section()->message().content.rich
                                           : std::nullopt;
                    if (rich && rich->text() == text) {
                        found = row;
                        return true;
                    }
                }
                return false;
            },
            20s);
        return found;
    }

    // Whatever the envelope's click opened over the chat, if anything.
    bool envelopeOpened() {
        return active<EnvelopeSheetScreen>() != nullptr ||
               active<EnvelopeResultsScreen>() != nullptr;
    }

    QString group;
};

TEST_F(ChatMembershipLaunchTest,
       RemovedFromTheGroupTheGalleryAndTheEnvelopesOfferNothingOfAMember) {
    ChatView* chat = openHikers();
    ASSERT_NE(chat, nullptr);
    bobRemovesAlice();
    ASSERT_TRUE(waitUntil(
        [&] {
            ChatView* open = chatOf(group);
            return open && open->model().removedFromGroup().value();
        },
        20s))
        << "the chat shows that she was removed";
    chat = chatOf(group);

    // The gallery on Bob's photo: no Edit under it, and More offers only Save and Share.
    ChatMessageRow* row = photoRow(*chat);
    ASSERT_NE(row, nullptr);
    // The removal notice joins the stream: the tile takes clicks once its row stays put.
    QPoint last(-1, -1);
    int still = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QPoint now = row->mapTo(row->window(), QPoint(0, 0));
            still = now == last ? still + 1 : 0;
            last = now;
            QTest::qWait(50);
            return still >= 6;
        },
        20s));
    const std::shared_ptr<GalleryScreen> gallery = test::openGalleryOn(app(), *row);
    ASSERT_NE(gallery, nullptr);
    GalleryView& view = *gallery->view();
    GalleryPhotoPage* photo = view.pager().photoAt(view.centralIndex().value());
    ASSERT_NE(photo, nullptr);
    test::click(*photo, QPointF(photo->width() / 2.0, photo->height() / 2.0));
    ASSERT_TRUE(waitUntil([&] { return view.topBar().opacity() >= 1.0; }, 10s));
    EXPECT_TRUE(view.footer().editRect().isEmpty()) << "no Edit";
    test::click(view.topBar(), view.topBar().moreRect().center());
    std::shared_ptr<GalleryMoreSheet> sheet;
    ASSERT_TRUE(waitUntil(
        [&] {
            sheet = std::dynamic_pointer_cast<GalleryMoreSheet>(app().router().activeScreen());
            return sheet && sheet->panel() && sheet->panel()->isVisible();
        },
        10s));
    QStringList labels;
    for (const GalleryMoreSheetRow* row : sheet->rows()) {
        labels << row->label();
    }
    EXPECT_EQ(labels, (QStringList{"Save", "Share"}));
    sheet->pop();
    ASSERT_TRUE(waitUntil([&] { return sheet->popped(); }, 10s));
    test::key(view, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !test::shownGallery(app()); }, 10s));
    QTest::qWait(300);

    // The envelope does not open.
    ChatEnvelopeRow* envelope = envelopeRow(*chat);
    ASSERT_NE(envelope, nullptr);
    test::click(*envelope, envelope->cardRect().center());
    QTest::qWait(500);
    EXPECT_FALSE(envelopeOpened()) << "a removed member's tap opens no envelope";
}

TEST_F(ChatMembershipLaunchTest, WhileSelectingAClickOnAnEnvelopeSelectsItAndItsCircleShows) {
    ChatView* chat = openHikers();
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* text = textRow(*chat, QStringLiteral("Grab a share"));
    ASSERT_NE(text, nullptr);
    test::secondaryClick(*text, text->bubbleRect().center());
    std::shared_ptr<MessageMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = chat->messageMenu()->shownMenu();
        return menu && menu->rootPanel();
    }));
    QTest::qWait(300); // the menu takes no clicks while it opens
    test::chooseRow(*menu->rootPanel(), QStringLiteral("Select"));
    ASSERT_TRUE(waitUntil([&] { return chat->model().selection().length() == 1; }, 10s));

    ChatEnvelopeRow* envelope = envelopeRow(*chat);
    ASSERT_NE(envelope, nullptr);
    // The check circle's place: beside the row's margin, level with the card.
    const QPointF circle(ChatEnvelopeRow::kRowMargin + 12, envelope->cardRect().center().y());
    test::click(*envelope, envelope->cardRect().center());
    ASSERT_TRUE(waitUntil([&] { return chat->model().selection().length() == 2; }, 5s))
        << "the click selects the envelope";
    EXPECT_TRUE(chat->model().selection().contains(envelope->section()->message()));
    QTest::qWait(300);
    EXPECT_FALSE(envelopeOpened()) << "and opens nothing";
    const QColor checked = test::pixelAt(*envelope, circle);
    const QColor brand = designColors().palette().brand;
    // The tick is drawn over the fill: the brand colour is near, not exact, at the centre.
    EXPECT_LE(std::abs(checked.red() - brand.red()) + std::abs(checked.green() - brand.green()) +
                  std::abs(checked.blue() - brand.blue()),
              24)
        << "the circle is filled as checked: " << checked.name().toStdString();
    // Pictures of the selection with the envelope in both languages and looks, wide and narrow.
    struct Look {
        const char* language;
        Brightness brightness;
        int width;
    };
    for (const Look look :
         {Look{"en", Brightness::light, 900}, Look{"zh", Brightness::dark, 900},
          Look{"zh", Brightness::light, 420}, Look{"en", Brightness::dark, 420}}) {
        currentLanguage().setLocale(UiLocale{QString::fromLatin1(look.language)});
        theme().setMode(look.brightness);
        _root->resize(look.width, 900);
        QTest::qWait(400);
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        _root->grab().save(
            screens.filePath(QStringLiteral("chat-envelope-selected-%1-%2-%3.png")
                                 .arg(QString::fromLatin1(look.language),
                                      look.brightness == Brightness::dark ? QStringLiteral("dark")
                                                                          : QStringLiteral("light"))
                                 .arg(look.width)));
    }
    currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
    theme().setMode(Brightness::light);
    _root->resize(900, 900);
    QTest::qWait(300);

    // A second click takes it out again.
    envelope = envelopeRow(*chat);
    ASSERT_NE(envelope, nullptr);
    test::click(*envelope, envelope->cardRect().center());
    EXPECT_TRUE(waitUntil([&] { return chat->model().selection().length() == 1; }, 5s));
}

// Jumping to an envelope, from the quote of a reply to it or from the line that says it was
// pinned, centres it and rings its card as a message bubble rings.
TEST_F(ChatMembershipLaunchTest, AJumpToAnEnvelopeRingsItsCard) {
    ChatView* chat = openHikers();
    ASSERT_NE(chat, nullptr);
    const auto ringing = [&] {
        ChatEnvelopeRow* envelope = envelopeRow(*chat);
        return envelope && envelope->bubble()->highlight() > 0;
    };
    ChatEnvelopeRow* envelope = envelopeRow(*chat);
    ASSERT_NE(envelope, nullptr);
    EXPECT_FALSE(ringing());

    // The quote of Bob's reply.
    ChatMessageRow* reply = textRow(*chat, QStringLiteral("Grab a share"));
    ASSERT_NE(reply, nullptr);
    std::optional<QPointF> quote;
    const QRectF bubble = reply->bubbleRect();
    for (double y = 1; y < bubble.height() && !quote; y += 2) {
        for (double x = 1; x < bubble.width() && !quote; x += 2) {
            if (reply->bubble()->hitTest({x, y}).part == MessageBubble::Hit::Part::reply) {
                quote = bubble.topLeft() + QPointF(x, y);
            }
        }
    }
    ASSERT_TRUE(quote) << "the reply quotes the envelope";
    test::click(*reply, *quote);
    EXPECT_TRUE(waitUntil(ringing, 10s)) << "the quote's jump rings the envelope";
    ASSERT_TRUE(waitUntil([&] { return !ringing(); }, 10s)) << "and the ring fades";

    // The line that says Bob pinned it.
    ChatSystemRow* line = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (auto* row : chat->findChildren<ChatSystemRow*>()) {
            if (row->isVisible() && row->text().contains(QStringLiteral("pinned"))) {
                line = row;
                return true;
            }
        }
        return false;
    })) << "the pin's line shows";
    test::click(*line);
    EXPECT_TRUE(waitUntil(ringing, 10s)) << "the pin line's jump rings the envelope";
}

// A switch of language while the chat is open words its system lines again, with the rest,
// the notice of the user's removal among them.
TEST_F(ChatMembershipLaunchTest, ALanguageSwitchRewordsTheSystemLinesOfAnOpenChat) {
    ChatView* chat = openHikers();
    ASSERT_NE(chat, nullptr);
    const auto lineSays = [&](const QString& words) {
        for (auto* row : chat->findChildren<ChatSystemRow*>()) {
            if (row->isVisible() && row->text().contains(words)) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(waitUntil([&] { return lineSays(QStringLiteral("Bob pinned")); }, 10s))
        << "the pin's line shows in English";
    bobRemovesAlice();
    ASSERT_TRUE(waitUntil([&] { return lineSays(QStringLiteral("You were removed")); }, 20s))
        << "the removal notice shows in English";
    struct BackToEnglish {
        ~BackToEnglish() { app.setLocale(UiLocale{QStringLiteral("en"), {}, {}}); }
        App& app;
    } backToEnglish{app()};

    app().setLocale(UiLocale{QStringLiteral("zh"), {}, {}});
    EXPECT_TRUE(waitUntil([&] { return lineSays(QStringLiteral("Bob 置顶了")); }, 10s))
        << "the pin's line speaks the new language";
    EXPECT_TRUE(waitUntil([&] { return lineSays(QStringLiteral("你已被移出此群")); }, 10s))
        << "and so does the removal notice";
    EXPECT_FALSE(lineSays(QStringLiteral("pinned")));
    EXPECT_FALSE(lineSays(QStringLiteral("You were removed")));

    app().setLocale(UiLocale{QStringLiteral("en"), {}, {}});
    EXPECT_TRUE(waitUntil(
        [&] {
            return lineSays(QStringLiteral("Bob pinned")) &&
                   lineSays(QStringLiteral("You were removed"));
        },
        10s))
        << "and the old ones again after a switch back";
}

// A language switch builds the rows of an open chat again: a reply's quote of a photo reads
// "Photo", then "图片", and "Photo" again after a switch back.
TEST_F(ChatMembershipLaunchTest, ALanguageSwitchRewordsTheQuotesOfAnOpenChat) {
    ChatView* chat = openHikers();
    ASSERT_NE(chat, nullptr);
    const auto quoted = [&]() -> QString {
        ChatMessageRow* row = textRow(*chat, QStringLiteral("What a view"));
        const MessageReplyPill* pill = row && row->bubble() ? row->bubble()->replyPill() : nullptr;
        return pill ? pill->row().text() : QString();
    };
    ASSERT_TRUE(waitUntil([&] { return quoted() == QStringLiteral("Photo"); }, 10s))
        << "the quote reads " << quoted().toStdString();
    struct BackToEnglish {
        ~BackToEnglish() { app.setLocale(UiLocale{QStringLiteral("en"), {}, {}}); }
        App& app;
    } backToEnglish{app()};
    const struct {
        const char* language;
        QString quote;
    } switches[] = {{"zh", QStringLiteral("图片")}, {"en", QStringLiteral("Photo")}};
    for (const auto& to : switches) {
        app().setLocale(UiLocale{QString::fromLatin1(to.language), {}, {}});
        EXPECT_TRUE(waitUntil([&] { return quoted() == to.quote; }, 10s))
            << to.language << ": the quote reads " << quoted().toStdString();
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
