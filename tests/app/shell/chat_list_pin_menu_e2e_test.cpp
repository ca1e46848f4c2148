// The chat list's pin menu in the running program against the simulator's demo world: inside
// Alice's "Work" folder a secondary click on a row opens the one-entry menu at the pointer (the
// message menu, not a sheet), and choosing Pin pins the chat in the folder.

#include "app/core/folders/folder_store.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_list_panel.h"
#include "app/pages/home/chat_list_view.h"
#include "app/pages/home/dialog_tile.h"
#include "app/pages/home/home_nav.h"
#include "app/pages/home/home_page.h"
#include "app/widgets/message/message_menu.h"
#include "tests/app/shell/demo_world_fixture.h"
#include "tests/app/widgets/kit_test_support.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using test::waitUntil;

class ChatListPinMenuLaunchTest : public test::DemoWorldLaunchFixture {};

TEST_F(ChatListPinMenuLaunchTest, InAFolderASecondaryClickOpensThePinMenuAtThePointer) {
    saveSignIn("alice", "alice123");
    launch().resize(1200, 800);
    HomeView* home = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            home = _root->findChild<HomeView*>();
            return home && home->chatList() &&
                   home->chatList()->model().chipLabels(l10n()).contains("Work");
        },
        30s))
        << "the Work chip shows";
    ChatListPanel& panel = *home->chatList();
    const int work = static_cast<int>(panel.model().chipLabels(l10n()).indexOf("Work"));
    test::click(panel.chips(), panel.chips().chipRect(work).center());
    std::optional<QString> aurora;
    ASSERT_TRUE(waitUntil([&] { return (aurora = groupDialog("Project Aurora")).has_value(); }));
    DialogTile* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            tile = panel.list().tileOf(*aurora);
            return tile && tile->isVisible() && panel.model().selectedFolder().has_value();
        },
        20s));
    ASSERT_FALSE(panel.model().pinnedInFolder(*aurora));

    const QPointF at(tile->width() * 0.3, tile->height() / 2.0);
    const QPoint global = tile->mapToGlobal(at.toPoint());
    // A secondary click, as the window system delivers it to the row.
    QContextMenuEvent click(QContextMenuEvent::Mouse, at.toPoint(), global);
    QApplication::sendEvent(tile, &click);
    MessageMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        menu = dynamic_cast<MessageMenu*>(app().router().activeScreen().get());
        return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
    })) << "the message menu opens";
    EXPECT_EQ(test::labelsOf(*menu->rootPanel()), QStringList{"Pin"});
    const QRect shown(menu->rootPanel()->mapToGlobal(QPoint(0, 0)), menu->rootPanel()->size());
    // The panel opens at the pointer (beside it by its margin), not as a sheet at the bottom.
    EXPECT_LE((shown.topLeft() - global).manhattanLength(), 64) << "at the pointer";
    QTest::qWait(300); // the menu takes no clicks while it opens
    test::chooseRow(*menu->rootPanel(), QStringLiteral("Pin"));
    EXPECT_TRUE(waitUntil([&] { return panel.model().pinnedInFolder(*aurora); }, 20s))
        << "the chat is pinned in the folder";
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
