// Message links against the simulator: a link handed over by the host opens the chat at the
// message through the chat route, or tells by a toast why it cannot.

#include "app/core/dialogs/dialog_services.h"
#include "app/core/records/record_extensions.h"
#include "app/core/session/account_session.h"
#include "app/core/session/app_session.h"
#include "app/core/session/session_auth.h"
#include "app/pages/chat/chat_page.h"
#include "app/shell/app.h"
#include "app/widgets/toast.h"
#include "tests/app/shell/app_launch_fixture.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/channels/method_codec.h"
#include "vexo/src/navi/x_router.h"

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::runTask;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class MessageLinkLaunchTest : public test::AppLaunchTest {
protected:
    void openLink(const QString& link) {
        vexo::MethodChannel navigation(messengers.host(), QStringLiteral("vexo/navigation"),
                                       vexo::JsonMethodCodec::instance());
        runTask(navigation.invoke(QStringLiteral("pushRoute"), vexo::Value(link)));
    }

    // The account's group dialog, once its messages have arrived.
    std::optional<proto::Dialog> groupDialog() {
        AccountSession& account = app().session().account();
        if (!account.bound()) {
            return std::nullopt;
        }
        for (const auto& dialog : account.dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*dialog) && dialog->lastMessageId() > 0) {
                return *dialog;
            }
        }
        return std::nullopt;
    }

    // The newest chat screen, pushed or hosted in the home's panes.
    ChatPage* topChat() {
        const auto hosted = app().router().hosted();
        for (auto screen = hosted.rbegin(); screen != hosted.rend(); ++screen) {
            if (auto* chat = dynamic_cast<ChatPage*>(screen->get())) {
                return chat;
            }
        }
        return nullptr;
    }

    QString toastText() {
        TovikToast* toast = app().toast().current();
        return toast ? toast->text() : QString();
    }
};

TEST_F(MessageLinkLaunchTest, ALinkOpensTheChatAtItsMessageOrSaysWhyNot) {
    saveSignIn("alice", "alice123");
    launch();
    std::optional<proto::Dialog> group;
    ASSERT_TRUE(waitUntil([&] { return (group = groupDialog()).has_value(); }, 20s));

    openLink(QStringLiteral("tvk://m/%1/%2").arg(group->dialogId()).arg(group->lastMessageId()));
    ASSERT_TRUE(waitUntil([&] { return topChat() != nullptr; }, 20s));
    EXPECT_EQ(topChat()->dialogId(), group->dialogId());
    // The chat scrolls to the message and says so; on a busy machine that can come after the
    // next link's answer, whose toast it would then replace.
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Jumped to message"); }, 20s))
        << "the toast says: " << toastText().toStdString();

    openLink(QStringLiteral("tvk://m/G-999999/1"));
    ASSERT_TRUE(waitUntil([&] { return !toastText().isEmpty(); }, 20s));
    EXPECT_EQ(toastText(), QStringLiteral("You don't have access to this chat"));

    // A message the account does not hold is asked of the service. The chat list shows from the
    // account's database before the saved sign-in has reached the service, and a link followed
    // before that says the service is out of reach: this one waits for the handshake.
    ASSERT_TRUE(waitUntil(
        [&] {
            AccountSession& account = app().session().account();
            return account.bound() && !account.gone() && account.auth().handshakeDone();
        },
        30s));
    openLink(QStringLiteral("https://tovik.test/m/%1/987654").arg(group->dialogId()));
    ASSERT_TRUE(waitUntil([&] { return toastText() == QStringLiteral("Message not found"); }, 20s))
        << "the toast says: " << toastText().toStdString();
}

} // namespace TOVIK_UNITY_ID
} // namespace
