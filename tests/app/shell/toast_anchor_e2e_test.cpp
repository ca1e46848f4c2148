// Where toasts stand and how a loading page shows it, in the running program against the
// simulator: a toast on the chat list stands above the bottom navigation, one raised in a chat
// (Copy from a message's menu) above its composer, also while the emoji panel holds the composer
// up; the group details page shows its loading line under the header while the members load,
// and hides it once they are in.

#include "app/core/db/local_db.h"
#include "app/models/keyboard.h"
#include "app/pages/chat/chat_message_menu.h"
#include "app/pages/groups/group_detail_page.h"
#include "app/pages/home/home_nav.h"
#include "app/pages/home/home_page.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_glyph_button.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/page_scaffold.h"
#include "app/widgets/toast.h"
#include "app/widgets/top_loading_line.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"
#include "tests/app/widgets/secondary_click.h"
#include "vexo/src/navi/x_route_information_provider.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr std::uint16_t kListGroupMembers = 52;

class ToastPlacementLaunchTest : public test::ChatLaunchTest {
protected:
    // The toast on screen: its bottom edge in window coordinates, once it shows `text`.
    std::optional<int> toastBottom(const QString& text) {
        TovikToast* toast = nullptr;
        waitUntil(
            [&] {
                toast = app().toast().current();
                return toast && toast->text() == text && toast->isVisible();
            },
            10s);
        if (!toast) {
            return std::nullopt;
        }
        QCoreApplication::processEvents();
        return toast->mapTo(toast->window(), QPoint(0, toast->height())).y();
    }

    static int topIn(QWidget& widget) { return widget.mapTo(widget.window(), QPoint(0, 0)).y(); }

    void saveWindow(const QString& name) {
        QTest::qWait(400); // the toast fades in, a page slides in
        const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
        QDir().mkpath(screens.path());
        _root->grab().save(screens.filePath(name + QStringLiteral(".png")));
    }

    template <typename S> S* active() {
        return dynamic_cast<S*>(app().router().activeScreen().get());
    }

    void openRoute(const QString& path) {
        app().router().routeInformationProvider()->pushUrl(QUrl(path));
    }
};

TEST_F(ToastPlacementLaunchTest, ToastsStandAboveTheBottomBarTheComposerAndTheEmojiPanel) {
    RootHost& root = launchAliceBesideBob({420, 800});

    // On the chat list: above the bottom navigation, 16 higher.
    HomeView* list = home();
    ASSERT_NE(list, nullptr);
    app().toast().show(QStringLiteral("On the list"));
    const auto onList = toastBottom(QStringLiteral("On the list"));
    ASSERT_TRUE(onList);
    EXPECT_NEAR(*onList, topIn(list->nav()) - 16, 1) << "above the bottom navigation";
    saveWindow(QStringLiteral("toast-above-nav"));

    // In a chat: Copy from Bob's message's menu says so above the composer, 12 higher.
    const std::int64_t sent = bobSends(QStringLiteral("The kettle is on"));
    ChatView* chat = openFromList(direct);
    ASSERT_NE(chat, nullptr);
    ChatMessageRow* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = rowOf(*chat, sent)) && row->isVisible(); }, 20s));
    QTest::qWait(600); // the chat slides in
    test::secondaryClick(*row, row->bubbleRect().center());
    std::shared_ptr<MessageMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = chat->messageMenu()->shownMenu();
        return menu && menu->rootPanel();
    }));
    QTest::qWait(300); // the menu takes no clicks while it opens
    test::chooseRow(*menu->rootPanel(), QStringLiteral("Copy"));
    const auto inChat = toastBottom(QStringLiteral("Copied"));
    ASSERT_TRUE(inChat);
    EXPECT_NEAR(*inChat, topIn(*chat->bottomDock()) - 12, 1) << "above the composer";
    saveWindow(QStringLiteral("toast-above-composer"));

    // With the emoji panel up (its button clicked), measured while it stays up: the composer
    // stands on the panel and the toast on the composer, clear of the panel; when a click puts
    // the panel down the toast follows the composer down.
    Keyboard& keyboard = app().keyboard();
    ComposerGlyphButton* emoji = chat->composer().emojiButton();
    ASSERT_NE(emoji, nullptr);
    test::click(*emoji);
    double panel = 0;
    ASSERT_TRUE(waitUntil([&] {
        const double now = keyboard.height();
        const bool settled = keyboard.emojiShown() && now > 0 && now == panel;
        panel = now;
        QTest::qWait(50);
        return settled;
    })) << "the emoji panel comes up and stays";
    app().toast().show(QStringLiteral("Over the panel"));
    const auto overPanel = toastBottom(QStringLiteral("Over the panel"));
    ASSERT_TRUE(overPanel);
    ASSERT_TRUE(keyboard.emojiShown()) << "measured with the panel up";
    EXPECT_NEAR(*overPanel, topIn(*chat->bottomDock()) - 12, 1) << "above the composer";
    EXPECT_LE(*overPanel, root.height() - keyboard.height() - 16) << "clear of the panel";
    saveWindow(QStringLiteral("toast-above-emoji-panel"));
    test::click(*emoji);
    EXPECT_TRUE(waitUntil(
        [&] {
            TovikToast* toast = app().toast().current();
            return !keyboard.emojiShown() && toast &&
                   std::abs(toast->mapTo(toast->window(), QPoint(0, toast->height())).y() -
                            (topIn(*chat->bottomDock()) - 12)) <= 1 &&
                   topIn(*chat->bottomDock()) > root.height() - panel;
        },
        5s))
        << "the toast follows the composer down";
}

TEST_F(ToastPlacementLaunchTest, TheGroupDetailsShowTheLoadingLineWhileTheMembersLoad) {
    launchAliceBesideBob({420, 800});
    std::int64_t gid = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (const auto& group : app().session().account().db().getAllGroups()) {
                gid = group.gid();
            }
            return gid > 0;
        },
        20s))
        << "Alice is in a group";
    // The member list takes its time.
    sim->faults().script(kListGroupMembers, {.delay = 3000ms, .times = 0});
    openRoute(QStringLiteral("/g/%1").arg(gid));
    GroupDetailPage* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        detail = active<GroupDetailPage>();
        return detail && detail->view() && detail->view()->isVisible();
    }));
    GroupDetailView& view = *detail->view();
    TopLoadingLine& line = view.loadingLine();
    ASSERT_TRUE(view.model().roster().loading()) << "the members are on their way";
    EXPECT_TRUE(line.isActive());
    ASSERT_TRUE(waitUntil([&] { return line.isVisible() && line.opacity() >= 1.0; }, 5s));
    const PageHeader& header = view.scaffold().header();
    EXPECT_EQ(line.mapTo(&view, QPoint(0, 0)).y(),
              header.mapTo(&view, QPoint(0, header.height())).y())
        << "just under the header";
    EXPECT_EQ(line.width(), view.width());
    saveWindow(QStringLiteral("group-details-loading"));

    ASSERT_TRUE(waitUntil([&] { return !view.model().roster().loading(); }, 20s));
    // The page rebuilds on the next turn of the loop: the line stops then and fades out.
    EXPECT_TRUE(waitUntil([&] { return !line.isActive(); }, 5s));
    EXPECT_TRUE(waitUntil([&] { return line.isHiddenAtRest(); }, 5s)) << "it fades out";
    sim->faults().clear();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
