// A member removed from a group while its chat is open, in the running program: the chat shows
// that she is no longer a member, and when she is added back before she closes it, the group and
// everything she kept of it stay. Removed while a banner of the group's message shows, the
// banner goes.

#include "app/core/db/local_db.h"
#include "app/core/groups/groups_service.h"
#include "app/models/keyboard.h"
#include "app/shell/push_banners.h"
#include "app/widgets/back_chevron.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/composer/composer_glyph_button.h"
#include "app/widgets/in_app_banner.h"
#include "shared/proto/messages/group_service.h"
#include "tests/app/shell/chat_launch_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <optional>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

constexpr std::uint16_t kSendMessageCommand = 91;

class GroupRemovalLaunchTest : public test::ChatLaunchTest {
protected:
    // Bob signs in on his own client, then Carol's program launches with her saved sign-in.
    void launchCarolBesideBob() {
        device = runTask(db::DeviceDb::openAt(dataRoot(), keyring));
        useConfig(configWith(1, {gateway}));
        bob = std::make_unique<test::SecondClient>(*sim, *configs, wireAccountServices);
        bob->signIn("bob", "bob12345");
        saveSignIn("carol", "carol123");
        launch();
        ASSERT_TRUE(waitUntil(
            [&] {
                HomeView* view = home();
                return view && view->chatList() && !view->chatList()->model().shownIds().empty();
            },
            20s))
            << "the chat list shows";
        ASSERT_TRUE(waitUntil([&] { return teaRoom() > 0; }, 20s)) << "Bob holds the Tea Room";
    }

    // The Tea Room's gid as Bob's client knows it; 0 until it does.
    std::int64_t teaRoom() {
        for (const auto& group : bob->graph().services().get<GroupsService>().groupsById()) {
            if (group.name() == QStringLiteral("Tea Room")) {
                return group.gid();
            }
        }
        return 0;
    }

    void bobRemovesCarol(std::int64_t gid) {
        proto::DeleteGroupMembersReq request;
        request.setGid(static_cast<std::int32_t>(gid));
        request.setMembers({static_cast<std::int32_t>(uidOf("carol"))});
        runTask(bob->graph().client().deleteGroupMembers(request));
    }

    void bobAddsCarol(std::int64_t gid) {
        proto::AddGroupMembersReq request;
        request.setGid(static_cast<std::int32_t>(gid));
        request.setMembers({static_cast<std::int32_t>(uidOf("carol"))});
        runTask(bob->graph().client().addGroupMembers(request));
    }

    AccountSession& carol() { return app().session().account(); }

    // Whether a banner of `dialogId` is up and not on its way out.
    bool bannerUpFor(const QString& dialogId) {
        const InAppBannerController::Slot* live = app().pushBanners().controller().live();
        return live && !live->dismissed && live->content.groupingKey == dialogId;
    }
};

TEST_F(GroupRemovalLaunchTest, ReAddedWhileHerChatIsOpenSheKeepsTheGroupItsHistoryAndHerQueue) {
    launchCarolBesideBob();
    ASSERT_FALSE(HasFatalFailure());
    const std::int64_t gid = teaRoom();
    const QString group = QStringLiteral("G-%1").arg(gid);
    ChatView* view = openFromList(group);
    ASSERT_NE(view, nullptr);

    // A message the service keeps refusing stays in her queue.
    sim->faults().script(kSendMessageCommand, {.status = 500, .times = 0});
    const QString text = QStringLiteral("still brewing?");
    view->composer().field().setFocus();
    QTest::keyClicks(&view->composer().field(), text);
    QTest::keyClick(&view->composer().field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !carol().db().getPendingMessages(group).empty(); }, 20s))
        << "the message is queued";
    ASSERT_FALSE(carol().db().getMessages(group).empty()) << "the group's history is stored";

    // The chat as it shows now: removed (true), a member (false), or closed (none).
    const auto removedShown = [&]() -> std::optional<bool> {
        ChatView* open = chatOf(group);
        return open ? std::optional<bool>(open->model().removedFromGroup().value()) : std::nullopt;
    };
    bobRemovesCarol(gid);
    ASSERT_TRUE(waitUntil([&] { return removedShown() != false; }, 20s));
    ASSERT_EQ(removedShown(), true) << "the open chat stays and shows she is no longer a member";
    bobAddsCarol(gid);
    EXPECT_TRUE(waitUntil([&] { return removedShown() != true; }, 20s));
    ASSERT_EQ(removedShown(), false) << "back in the group, the chat leaves the notice";

    view = chatOf(group);
    test::click(*view->backControl());
    ASSERT_TRUE(waitUntil([&] { return chatOf(group) == nullptr; }, 5s)) << "the chat closes";
    QTest::qWait(100);
    EXPECT_NE(carol().dialogServices().dialogs.listed(group), nullptr) << "the group stays";
    EXPECT_FALSE(carol().db().getMessages(group).empty()) << "its history stays stored";
    EXPECT_EQ(carol().db().getPendingMessages(group).size(), 1U) << "the queued message stays";
    sim->faults().clear();
}

// Removed while she writes, the composer gives way at once: a draft of only spaces empties, the
// emoji panel she had opened goes down, and no key is left in the composer.
TEST_F(GroupRemovalLaunchTest, RemovedWhileTheEmojiPanelIsUpThePanelGoesDown) {
    launchCarolBesideBob();
    ASSERT_FALSE(HasFatalFailure());
    const std::int64_t gid = teaRoom();
    const QString group = QStringLiteral("G-%1").arg(gid);
    ChatView* view = openFromList(group);
    ASSERT_NE(view, nullptr);
    ComposerField& field = view->composer().field();
    test::click(field);
    ASSERT_TRUE(waitUntil([&] { return field.hasFocus(); }));
    QTest::keyClicks(&field, QStringLiteral("   "));
    Keyboard& keyboard = app().keyboard();
    ComposerGlyphButton* emoji = view->composer().emojiButton();
    ASSERT_NE(emoji, nullptr);
    test::click(*emoji);
    ASSERT_TRUE(waitUntil([&] { return keyboard.emojiShown() && keyboard.height() > 0; }))
        << "the emoji panel comes up";

    bobRemovesCarol(gid);
    ASSERT_TRUE(waitUntil([&] { return view->model().removedFromGroup().value(); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return !keyboard.emojiShown(); }, 5s))
        << "the emoji panel goes down";
    EXPECT_TRUE(view->composerText().text().isEmpty()) << "the draft of spaces is emptied";
    EXPECT_FALSE(field.hasFocus()) << "the composer keeps no key";
}

TEST_F(GroupRemovalLaunchTest, RemovedWhileABannerOfTheGroupShowsTheBannerGoes) {
    launchCarolBesideBob();
    ASSERT_FALSE(HasFatalFailure());
    const std::int64_t gid = teaRoom();
    const QString group = QStringLiteral("G-%1").arg(gid);

    test::sendTextAs(bob->graph(), group, QStringLiteral("last call for the tasting"));
    ASSERT_TRUE(waitUntil([&] { return bannerUpFor(group); }, 20s)) << "the banner comes";
    QElapsedTimer shown;
    shown.start();

    bobRemovesCarol(gid);
    ASSERT_TRUE(waitUntil([&] { return !bannerUpFor(group); }, 20s));
    // A banner leaves by itself after its life; this one went because she was removed.
    EXPECT_LT(
        shown.elapsed(),
        std::chrono::duration_cast<std::chrono::milliseconds>(InAppBannerController::kLife).count())
        << "the banner went with the removal, not at the end of its life";
}

} // namespace TOVIK_UNITY_ID
} // namespace
