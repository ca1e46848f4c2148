// How pages come in, by window width, in the running program: on a narrow window a pushed page
// slides in from the right; on a window 600 or more wide it fades in where it stands.

#include "app/pages/groups/group_detail_page.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "vexo/src/navi/screen_stack.h"

#include <stdexcept>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class PageTransitionLaunchTest : public test::ChatLaunchTest {
protected:
    // The router's screen stack (a widget without meta-object of its own).
    vexo::ScreenStack& stack() {
        for (QWidget* child : _root->findChildren<QWidget*>()) {
            if (auto* stack = dynamic_cast<vexo::ScreenStack*>(child)) {
                return *stack;
            }
        }
        throw std::logic_error("no screen stack");
    }

    std::optional<QString> groupDialog() {
        for (const auto& dialog : app().session().account().dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*dialog)) {
                return dialog->dialogId();
            }
        }
        return std::nullopt;
    }

    // The left edges of the screen's entry from its first frame for a second (its entrance
    // takes a quarter of that).
    std::vector<int> entryLefts(const std::function<vexo::Screen*()>& screen) {
        std::vector<int> lefts;
        std::optional<std::chrono::steady_clock::time_point> until;
        const auto giveUp = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < until.value_or(giveUp)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            vexo::Screen* shown = screen();
            QWidget* entry = shown ? stack().entryWidget(*shown) : nullptr;
            if (entry && entry->isVisible()) {
                lefts.push_back(entry->x());
                if (!until) {
                    until = std::chrono::steady_clock::now() + 1s;
                }
            }
        }
        return lefts;
    }
};

TEST_F(PageTransitionLaunchTest, PagesSlideInOnNarrowWindowsAndFadeInPlaceOnWideOnes) {
    launchAliceBesideBob({420, 800});
    std::optional<QString> group;
    ASSERT_TRUE(waitUntil([&] { return (group = groupDialog()).has_value(); }, 20s));

    // Narrow: the chat slides in over the list.
    DialogTile* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (tile = home()->chatList()->list().tileOf(*group)) != nullptr; }, 20s));
    test::click(*tile);
    const std::vector<int> narrow = entryLefts([&]() -> vexo::Screen* {
        // On a narrow window the chat covers the home as the Chats tab's hosted screen.
        for (const auto& screen : app().router().hosted()) {
            if (auto* chat = dynamic_cast<ChatPage*>(screen.get()); chat && !chat->popped()) {
                return chat;
            }
        }
        return nullptr;
    });
    ASSERT_FALSE(narrow.empty());
    EXPECT_GT(*std::max_element(narrow.begin(), narrow.end()), narrow.back()) << "it slid in";

    // Wide: the group's details, opened from the chat's title, fade in where they stand.
    _root->resize(1000, 700);
    app().router().popAll();
    ChatView* view = openFromList(*group);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(view->titleAction()); }, 20s));
    QCoreApplication::processEvents();
    test::click(*view, view->titleRect().center());
    const std::vector<int> wide = entryLefts([&]() -> vexo::Screen* {
        for (const auto& screen : app().router().stack().elements()) {
            if (auto* detail = dynamic_cast<GroupDetailPage*>(screen.get())) {
                return detail;
            }
        }
        return nullptr;
    });
    ASSERT_FALSE(wide.empty()) << "the details came";
    for (const int left : wide) {
        EXPECT_EQ(left, wide.back()) << "no slide on a wide window";
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
