// Links in messages in the running program: a click opens them by the launcher's rules (at once
// when the text reads as the address, after a question when it does not or the host may imitate
// another), a secondary click offers "Copy link", a message link opens its chat at the message,
// and the chat peek's bubbles do the same.

#include "app/core/records/record_extensions.h"
#include "app/pages/peek/chat_peek_page.h"
#include "app/pages/peek/chat_peek_view.h"
#include "app/shell/chat_peek_opener.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"
#include "vexo/src/channels/method_channel.h"
#include "vexo/src/channels/method_codec.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class ChatLinksLaunchTest : public test::ChatLaunchTest {
protected:
    void SetUp() override {
        ChatLaunchTest::SetUp();
        // The host's link opener: it records what it was handed and says it opened it.
        vexo::MethodChannel(messengers.host(), QStringLiteral("vexo/url"))
            .setMethodCallHandler([this](const vexo::MethodCall& call, vexo::MethodResult result) {
                const vexo::ValueMap* arguments = vexo::toMap(call.arguments);
                const vexo::Value* url =
                    arguments ? arguments->find(QStringLiteral("url")) : nullptr;
                launched << (url ? vexo::toString(*url).value_or(QString()) : QString());
                result.success(vexo::Value(true));
            });
    }

    // A click on the first link of a message's bubble in the chat.
    void clickLink(ChatView& view, std::int64_t messageId,
                   Qt::MouseButton button = Qt::LeftButton) {
        view.model().scrollToMessage(messageId);
        ChatMessageRow* row = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (row = rowOf(view, messageId)) != nullptr; }, 20s));
        const std::optional<QPointF> at = linkPoint(*row->bubble(), row->bubbleRect());
        ASSERT_TRUE(at.has_value()) << "the message shows a link";
        if (button == Qt::RightButton) {
            test::secondaryClick(*row, *at);
        } else {
            test::click(*row, *at);
        }
    }

    // The question dialog once it shows; null when none came.
    std::shared_ptr<TovikDialog> shownQuestion() {
        std::shared_ptr<TovikDialog> question;
        waitUntil(
            [&] {
                question = std::dynamic_pointer_cast<TovikDialog>(app().router().activeScreen());
                return question && question->confirmButton() &&
                       question->confirmButton()->isVisible();
            },
            5s);
        return question && question->confirmButton() && question->confirmButton()->isVisible()
                   ? question
                   : nullptr;
    }

    // A group of Alice's with a message, for a message link.
    std::optional<proto::Dialog> groupWithMessages() {
        for (const auto& dialog : app().session().account().dialogServices().dialogs.dialogs()) {
            if (proto::isGroup(*dialog) && dialog->lastMessageId() > 0) {
                return *dialog;
            }
        }
        return std::nullopt;
    }

    QStringList launched;
};

TEST_F(ChatLinksLaunchTest, LinksInBobsMessagesOpenByTheLaunchersRules) {
    launchAliceBesideBob();
    std::optional<proto::Dialog> group;
    ASSERT_TRUE(waitUntil([&] { return (group = groupWithMessages()).has_value(); }, 20s));

    const QString plain = QStringLiteral("https://example.org/page");
    const std::int64_t addressed = bobSends(plain, {linkEntity(0, 24, plain)});
    const std::int64_t disguised =
        bobSends(QStringLiteral("read the docs"),
                 {linkEntity(9, 4, QStringLiteral("https://example.org/docs"))});
    const QString punycode = QStringLiteral("https://xn--bcher-kva.example/");
    const std::int64_t foreign = bobSends(punycode, {linkEntity(0, 30, punycode)});
    const QString messageLink = QStringLiteral("https://tovik.test/m/%1/%2")
                                    .arg(group->dialogId())
                                    .arg(group->lastMessageId());
    const std::int64_t linked =
        bobSends(messageLink, {linkEntity(0, messageLink.size(), messageLink)});

    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return rowOf(*view, linked) != nullptr; }, 20s));

    // The text reads as the address: it opens at once through the system.
    clickLink(*view, addressed);
    ASSERT_TRUE(waitUntil([&] { return launched.size() == 1; }, 5s));
    EXPECT_EQ(launched.front(), plain);
    EXPECT_EQ(toastText(), QStringLiteral("Opening link"));

    // A word over another address asks first; Cancel opens nothing.
    clickLink(*view, disguised);
    std::shared_ptr<TovikDialog> question = shownQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), QStringLiteral("Open this link?"));
    test::click(*question->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return question->popped(); }, 5s));
    EXPECT_EQ(launched.size(), 1);

    // A punycode host asks even when the text is the address; Open opens it.
    clickLink(*view, foreign);
    question = shownQuestion();
    ASSERT_NE(question, nullptr);
    test::click(*question->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return launched.size() == 2; }, 5s));
    EXPECT_EQ(launched.back(), punycode);

    // A secondary click on a link offers only "Copy link", which copies its address.
    clickLink(*view, addressed, Qt::RightButton);
    std::shared_ptr<MessageMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = std::dynamic_pointer_cast<MessageMenu>(app().router().activeScreen());
        return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
    }));
    EXPECT_EQ(test::labelsOf(*menu->rootPanel()), QStringList{QStringLiteral("Copy link")});
    test::chooseRow(*menu->rootPanel(), QStringLiteral("Copy link"));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == plain; }, 5s));
    EXPECT_EQ(toastText(), QStringLiteral("Copied"));
    EXPECT_EQ(launched.size(), 2) << "copying opens nothing";

    // A message link opens its chat at the message, inside the program.
    clickLink(*view, linked);
    ASSERT_TRUE(waitUntil(
        [&] {
            ChatView* shown = chatOf(group->dialogId());
            return shown && shown->isVisible();
        },
        20s));
    EXPECT_EQ(launched.size(), 2);
}

TEST_F(ChatLinksLaunchTest, ALinkInThePeekOpensTheSameWay) {
    launchAliceBesideBob();
    const QString plain = QStringLiteral("https://example.org/peek");
    const std::int64_t sent = bobSends(plain, {linkEntity(0, 24, plain)});
    ASSERT_TRUE(waitUntil(
        [&] {
            DialogBloc* bloc =
                app().session().account().dialogServices().dialogs.existingBloc(direct);
            return bloc && bloc->dialog().lastMessageId() >= sent;
        },
        20s));

    app().showChatPeek(direct, QRectF(20, 20, 380, 72));
    ChatPeekView* peek = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            ChatPeekPage* page = app().chatPeeks().page();
            peek = page ? page->view() : nullptr;
            return peek && peek->opened();
        },
        5s));
    MessageBubbleView* bubble = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* candidate : peek->findChildren<MessageBubbleView*>()) {
                if (candidate->isVisible() && candidate->bubble().message().id == sent) {
                    bubble = candidate;
                }
            }
            return bubble != nullptr;
        },
        5s));
    const std::optional<QPointF> at =
        test::ChatLaunchTest::linkPoint(bubble->bubble(), bubble->bubbleRect());
    ASSERT_TRUE(at.has_value());
    test::click(*bubble, *at);
    ASSERT_TRUE(waitUntil([&] { return launched.size() == 1; }, 5s));
    EXPECT_EQ(launched.front(), plain);
}

} // namespace TOVIK_UNITY_ID
} // namespace
