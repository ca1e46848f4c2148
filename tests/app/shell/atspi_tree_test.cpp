// The running program's accessible tree as a screen reader gets it over AT-SPI: the chat list's
// rows, the open chat's messages, the composer's field and buttons and the message menu, a
// question dialog, the settings' switch and the text-size slider,
// by role and name, in English and in Chinese, with nothing hidden in the tree. Where a screen
// reader's user acts (presses a row, toggles, steps the slider) the reader does it over AT-SPI.
// It runs on the X display, session bus and accessibility bus that tests/a11y/run-atspi-test
// starts, and says why it is skipped anywhere else.

#include "app/l10n/current_l10n.h"
#include "app/models/message_view/message_stamp_text.h"
#include "app/pages/settings/appearance_page.h"
#include "app/pages/settings/notification_settings_page.h"
#include "app/pages/settings/notification_settings_view_model.h"
#include "app/pages/settings/settings_panel.h"
#include "app/shell/app_router.h"
#include "app/widgets/composer/composer.h"
#include "app/widgets/composer/composer_field.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/message/message_menu.h"
#include "app/widgets/settings_rows.h"
#include "tests/app/shell/atspi_reader.h"
#include "tests/app/shell/chat_launch_fixture.h"

#include <QGuiApplication>
#include <QTest>

using namespace tovik;
using namespace std::chrono_literals;
using tovik::test::waitUntil;

namespace {
namespace TOVIK_UNITY_ID {

const QStringList& kButton = test::kReaderButton;
const QStringList& kText = test::kReaderText;
const QStringList& kField = test::kReaderField;
const QStringList& kToggle = test::kReaderToggle;
using Node = test::ReaderExpects;

class AtSpiTreeTest : public test::ChatLaunchTest {
protected:
    void SetUp() override {
        if (!test::readerAvailable()) {
            GTEST_SKIP() << test::kReaderSkip;
        }
        test::ChatLaunchTest::SetUp();
    }

    void TearDown() override {
        currentLanguage().setLocale(UiLocale{QStringLiteral("en")});
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            test::ChatLaunchTest::TearDown();
        }
    }

    // Runs the reader on this process with `expected`; the program keeps answering it meanwhile.
    void read(const std::vector<Node>& expected, const char* what) {
        test::readTree(expected, what);
    }

    // Opens a screen of the settings by its route and waits for its view.
    template <typename View> View* openSettings(const char* route) {
        const auto parser = makeAppRouteParser();
        app().router().push(parser->parseRouteInformation(QUrl(QString::fromLatin1(route))));
        View* view = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            for (View* shown : _root->findChildren<View*>()) {
                view = shown->isVisible() ? shown : view;
            }
            return view != nullptr;
        })) << route
            << " never showed";
        return view;
    }
};

TEST_F(AtSpiTreeTest, TheReaderFindsTheListTheChatTheComposerAndTheMenuByRoleAndName) {
    launchAliceBesideBob({1200, 800});
    bobSends(QStringLiteral("Should I bring the big teapot or the small one?"));
    bobSends(QStringLiteral("And the biscuits!"));
    DialogTile* tile = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            tile = home()->chatList()->list().tileOf(direct);
            return tile && tile->isVisible() && tile->row().unread == 2 &&
                   tile->row().preview == QStringLiteral("And the biscuits!");
        },
        20s));
    read({Node({QStringLiteral("list item")},
               QStringLiteral("Bob, And the biscuits!, 2 unread, ") + tile->timeText()),
          Node({QStringLiteral("list")}, QString())},
         "the chat list");

    ChatView* view = openFromList(direct);
    ASSERT_NE(view, nullptr);
    const std::int64_t question = bobSends(QStringLiteral("Milk or lemon?"));
    ASSERT_TRUE(waitUntil([&] { return rowOf(*view, question) != nullptr; }, 20s));
    ChatMessageRow* row = rowOf(*view, question);
    const QString time = MessageStampText::timestampText(row->section()->message().stamp, l10n());
    const QString message = QStringLiteral("Bob, %1: Milk or lemon?").arg(time);
    read({Node(kText, message), Node(kField, QStringLiteral("Type a message...")),
          Node(kButton, QStringLiteral("Send")), Node(kButton, QStringLiteral("Attach"))},
         "the chat");

    // The open menu is all the reader reaches, as it is all the keys reach.
    row->openMenu();
    std::shared_ptr<MessageMenu> menu;
    ASSERT_TRUE(waitUntil([&] {
        menu = std::dynamic_pointer_cast<MessageMenu>(app().router().activeScreen());
        return menu && menu->rootPanel() && menu->rootPanel()->isVisible();
    }));
    read({Node({QStringLiteral("menu item")}, QStringLiteral("Reply")),
          Node({QStringLiteral("menu item")}, QStringLiteral("Copy")),
          Node(kField, QStringLiteral("Type a message...")).missing()},
         "the chat with its menu open");
    menu->pop();
    menu.reset();
    ASSERT_TRUE(waitUntil(
        [&] { return !std::dynamic_pointer_cast<MessageMenu>(app().router().activeScreen()); }));

    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    QCoreApplication::processEvents();
    read({Node(kField, QStringLiteral("输入消息...")), Node(kButton, QStringLiteral("发送"))},
         "the chat in Chinese");
}

TEST_F(AtSpiTreeTest, TheLogoutQuestionIsADialogNamedByItsTitleWithItsTwoButtons) {
    launchAliceBesideBob({1200, 800});
    ASSERT_NE(openSettings<SettingsPanel>("/settings"), nullptr);
    // The reader presses the row, as its user would.
    read({Node(kButton, QStringLiteral("Logout")).doing("Press")}, "the settings");
    std::shared_ptr<TovikDialog> question;
    ASSERT_TRUE(waitUntil([&] {
        question = std::dynamic_pointer_cast<TovikDialog>(app().router().activeScreen());
        return question && question->confirmButton() && question->confirmButton()->isVisible();
    })) << "the reader's press asks the question";
    read({Node({QStringLiteral("dialog")}, QStringLiteral("Log out of Velmo?")),
          Node(kText, QStringLiteral("You'll need to log in again to access your messages.")),
          Node(kButton, QStringLiteral("Cancel")), Node(kButton, QStringLiteral("Logout")),
          Node::startingWith(kButton, QStringLiteral("Appearance")).missing()},
         "the logout question, with the settings it covers out of reach");
    EXPECT_TRUE(app().session().account().auth().signedIn()) << "reading changes nothing";
}

TEST_F(AtSpiTreeTest, TheDoNotDisturbSwitchSaysWhetherItIsOnBeforeAndAfterASpaceKey) {
    launchAliceBesideBob({1200, 800});
    auto* view = openSettings<NotificationSettingsView>("/settings/notifications");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !view->model().loading(); }, 20s));
    ASSERT_FALSE(view->model().doNotDisturb());
    read({Node::startingWith(kToggle, QStringLiteral("Do Not Disturb")).without("checked")},
         "the switch while off");

    SettingsRow& row = view->doNotDisturbRow();
    row.setFocus(Qt::TabFocusReason);
    QTest::keyClick(&row, Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return view->model().doNotDisturb(); }));
    read({Node::startingWith(kToggle, QStringLiteral("Do Not Disturb")).with("checked")},
         "the switch once on");
}

TEST_F(AtSpiTreeTest, TheTextSizeSliderGivesItsSizeAndTheReaderStepsItUpAndDownInChinese) {
    launchAliceBesideBob({1200, 800});
    auto* view = openSettings<AppearanceView>("/settings/appearance");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(app().messageTextSize().value(), 16);
    read({Node({QStringLiteral("slider")}, QStringLiteral("Message text size"))
              .valued(16)
              .doing("Increase"),
          Node(kToggle, QStringLiteral("Light")).with("checked"),
          Node(kToggle, QStringLiteral("Dark")).without("checked")},
         "the appearance");
    EXPECT_TRUE(waitUntil([&] { return app().messageTextSize().value() == 17; }))
        << "the reader's step up sets the next size";

    // The same screen in Chinese, stepped back down.
    currentLanguage().setLocale(UiLocale{QStringLiteral("zh")});
    QCoreApplication::processEvents();
    read({Node({QStringLiteral("slider")}, QStringLiteral("消息字号")).valued(17).doing("Decrease"),
          Node(kToggle, QStringLiteral("浅色")).with("checked")},
         "the appearance in Chinese");
    EXPECT_TRUE(waitUntil([&] { return app().messageTextSize().value() == 16; }));
}

} // namespace TOVIK_UNITY_ID
} // namespace
