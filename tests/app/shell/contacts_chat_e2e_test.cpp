// The Contacts tab in the running program on a narrow window: a tap on a contact opens the
// one-to-one chat with them.

#include "app/pages/contacts/contacts_panel.h"
#include "app/pages/home/home_nav.h"
#include "app/widgets/avatar.h"
#include "app/widgets/list_card.h"
#include "tests/app/shell/chat_launch_fixture.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

// The small demo seed, with the official news account among Alice's contacts: a customer
// account such as hers lists only its official contacts.
QByteArray seedWithOfficialContact() {
    QFile file(QStringLiteral(TOVIK_SOURCE_DIR "/tools/gateway-sim/seed/demo.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QJsonObject seed = QJsonDocument::fromJson(file.readAll()).object();
    QJsonArray contacts = seed.value(QStringLiteral("contacts")).toArray();
    contacts.append(QJsonArray{QStringLiteral("alice"), QStringLiteral("news")});
    seed.insert(QStringLiteral("contacts"), contacts);
    return QJsonDocument(seed).toJson();
}

class ContactsChatLaunchTest : public test::ChatLaunchTest {
protected:
    gwsim::GatewaySim::Options simOptions() override {
        auto options = ChatLaunchTest::simOptions();
        options.seedFile.clear();
        options.seedJson = seedWithOfficialContact();
        return options;
    }
};

TEST_F(ContactsChatLaunchTest, OnANarrowWindowAContactOpensTheOneToOneChat) {
    launchAliceBesideBob({420, 800});
    HomeView* view = home();
    ASSERT_NE(view, nullptr);
    test::click(view->nav(), view->nav().cellRect(1).center()); // Contacts

    ContactsPanel* panel = nullptr;
    ListCard* newsCard = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            panel = _root->findChild<ContactsPanel*>();
            if (!panel || !panel->isVisible()) {
                return false;
            }
            for (ListCard* card : panel->findChildren<ListCard*>()) {
                if (card->isVisible() && card->avatar().settings().uid == uidOf("news")) {
                    newsCard = card;
                }
            }
            return newsCard != nullptr;
        },
        20s))
        << "the official account is among the contacts";
    // Bob is a contact too, but not an official one.
    EXPECT_EQ(panel->contactRow(uidOf("bob")), nullptr);

    test::click(*newsCard);
    const QString newsChat = directDialogOf("alice", "news");
    ASSERT_TRUE(waitUntil(
        [&] {
            ChatView* chat = chatOf(newsChat);
            return chat && chat->isVisible();
        },
        20s))
        << "the chat with the news account opens";
}

} // namespace TOVIK_UNITY_ID
} // namespace
