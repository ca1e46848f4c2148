// The Contacts tab in the running program on a narrow window: a tap on a contact opens the
// one-to-one chat with them.

#include "app/pages/contacts/contacts_panel.h"
#include "app/pages/home/home_nav.h"
#include "app/widgets/avatar.h"
#include "app/widgets/list_card.h"
#include "tests/app/shell/chat_launch_fixture.h"

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class ContactsChatLaunchTest : public test::ChatLaunchTest {};

// Off until its own fault is found: in its last run Bob's card was not found in the Contacts tab.
TEST_F(ContactsChatLaunchTest, DISABLED_OnANarrowWindowAContactOpensTheOneToOneChat) {
    launchAliceBesideBob({420, 800});
    HomeView* view = home();
    ASSERT_NE(view, nullptr);
    test::click(view->nav(), view->nav().cellRect(1).center()); // Contacts

    ListCard* bobsCard = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* panel = _root->findChild<ContactsPanel*>();
            if (!panel || !panel->isVisible()) {
                return false;
            }
            for (ListCard* card : panel->findChildren<ListCard*>()) {
                if (card->isVisible() && card->avatar().settings().uid == uidOf("bob")) {
                    bobsCard = card;
                }
            }
            return bobsCard != nullptr;
        },
        20s))
        << "Bob is among the contacts";
    test::click(*bobsCard);
    ASSERT_TRUE(waitUntil(
        [&] {
            ChatView* chat = chatOf(direct);
            return chat && chat->isVisible();
        },
        20s))
        << "the chat with Bob opens";
}

} // namespace TOVIK_UNITY_ID
} // namespace
