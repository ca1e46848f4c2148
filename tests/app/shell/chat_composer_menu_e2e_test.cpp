// The composer in the running program: a right click opens the app's menu with Format over a
// selection, and Ctrl+Shift+L asks for an address and makes the selection a link that the peer
// receives as a link entity.

#include "app/widgets/buttons.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/text_field.h"
#include "tests/app/shell/chat_launch_fixture.h"
#include "tests/app/widgets/message/menu_panel_test_support.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

class ChatComposerMenuLaunchTest : public test::ChatLaunchTest {
protected:
    std::shared_ptr<MessageMenu> shownMenu() {
        std::shared_ptr<MessageMenu> menu;
        waitUntil(
            [&] {
                menu = std::dynamic_pointer_cast<MessageMenu>(app().router().activeScreen());
                return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
            },
            5s);
        return menu && menu->rootPanel() && menu->rootPanel()->isVisible() ? menu : nullptr;
    }

    // The link entities of Bob's copy of the message that reads `text`.
    std::optional<std::vector<proto::TextEntity>> bobsEntitiesOf(const QString& text) {
        for (const proto::Message& held :
             bob->graph().dialogServices().dialogs.blocFor(direct).messages()) {
            const std::optional<proto::Content> content =
                proto::contentOf(held.content().toByteArray());
            const auto* body =
                content ? std::get_if<proto::ContentContentText>(&content->content()) : nullptr;
            if (held.messageId() > 0 && body && body->text.text() == text) {
                return body->text.entities();
            }
        }
        return std::nullopt;
    }
};

TEST_F(ChatComposerMenuLaunchTest, TheMenuOffersFormatAndCtrlShiftLMakesALinkBobReceives) {
    launchAliceBesideBob();
    bobSends(QStringLiteral("send me the docs"));
    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);
    ComposerField& field = view->composer().field();
    field.setFocus();
    const QString text = QStringLiteral("read the docs");
    QTest::keyClicks(&field, text);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(&field, Qt::Key_Left, Qt::ShiftModifier); // selects "docs"
    }

    // A right click opens the app's menu, Format after a divider.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 field.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(field.viewport(), &rightClick);
    std::shared_ptr<MessageMenu> menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    const QStringList labels = test::labelsOf(*menu->rootPanel());
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.back(), QStringLiteral("Format")) << labels.join(", ").toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Copy")));
    test::chooseRow(*menu->rootPanel(), QStringLiteral("Format"));
    ASSERT_TRUE(waitUntil([&] { return menu->submenuPanel() != nullptr; }, 5s));
    EXPECT_TRUE(test::labelsOf(*menu->submenuPanel()).contains(QStringLiteral("Link")));
    // The window is too narrow for Format beside the menu: it never lies over the menu's rows.
    const MessageMenuPanel& root = *menu->rootPanel();
    const MessageMenuPanel& format = *menu->submenuPanel();
    EXPECT_TRUE(format.isVisible());
    EXPECT_FALSE(root.isVisible() && root.cardGeometry().intersects(format.cardGeometry()))
        << "the menu at " << root.cardGeometry().y() << "+" << root.cardGeometry().height()
        << ", Format at " << format.cardGeometry().y() << "+" << format.cardGeometry().height();
    // A click beside the panels closes the menu, its submenu with it.
    test::clickIn(*_root, QPoint(2, _root->height() / 3));
    ASSERT_TRUE(waitUntil([&] { return menu->popped(); }, 5s));

    // Ctrl+Shift+L asks for the address of the selection.
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    std::shared_ptr<TovikDialog> question;
    ASSERT_TRUE(waitUntil(
        [&] {
            question = std::dynamic_pointer_cast<TovikDialog>(app().router().activeScreen());
            return question && question->textField() && question->textField()->isVisible();
        },
        5s));
    EXPECT_EQ(question->title(), QStringLiteral("Link"));
    question->textField()->input().setFocus();
    QTest::keyClicks(&question->textField()->input(), QStringLiteral("https://example.org/docs"));
    test::click(*question->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return question->popped(); }, 5s));
    // The answer reaches the composer on the next turn of the event loop, as the dialog goes.
    ASSERT_TRUE(waitUntil([&] { return !view->composer().controller().entities().empty(); }, 5s))
        << "the selection shows as a link";

    field.setFocus();
    QTest::keyClick(&field, Qt::Key_Return);
    std::optional<std::vector<proto::TextEntity>> entities;
    ASSERT_TRUE(waitUntil([&] { return (entities = bobsEntitiesOf(text)).has_value(); }, 20s))
        << "Bob receives the message";
    ASSERT_EQ(entities->size(), 1u);
    EXPECT_EQ(entities->front().offset(), 9);
    EXPECT_EQ(entities->front().length(), 4);
    const auto* link = std::get_if<proto::TextEntityEntityHyperlink>(&entities->front().entity());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->hyperlink.url(), QStringLiteral("https://example.org/docs"));
}

} // namespace TOVIK_UNITY_ID
} // namespace
