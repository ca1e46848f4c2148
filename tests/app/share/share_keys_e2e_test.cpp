// The share window with the keyboard alone, against the simulator's demo world: Tab walks the
// window from Cancel and Send in its bar to the search, the chats, the caption and the round send
// button, in that order; in the chats Up and Down move and Space or Enter chooses a chat or lets
// it go; Enter on the round button sends.

#include "app/share/share_caption_controls.h"
#include "app/share/share_session.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/search_field.h"
#include "tests/app/share/share_launch_fixture.h"
#include "vexo/src/media/reader_node.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QTest>

#include <chrono>
#include <gtest/gtest.h>
#include <tuple>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using ShareKeysLaunchTest = ShareWindowFixture;

TEST_F(ShareKeysLaunchTest, TabWalksTheWindowInOrderAndTheKeysChooseChats) {
    signInThroughTheProgram();
    openTextShare();
    ASSERT_TRUE(waitUntil([&] {
        return shareApp->session().state() == ShareState::ready &&
               picker().chatList()->rows().size() >= 2;
    }));
    SharePickerBody& body = picker();
    ShareChatList& chats = *body.chatList();
    QLineEdit& search = body.searchField()->input();
    QTest::mouseClick(&search, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return search.hasFocus(); }));

    const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QTest::keyClick(focused, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    };
    press(Qt::Key_Tab);
    ASSERT_EQ(chats.focusedRow(), 0) << "Tab goes from the search to the first chat";
    press(Qt::Key_Down);
    ASSERT_EQ(chats.focusedRow(), 1);
    press(Qt::Key_Up);
    ASSERT_EQ(chats.focusedRow(), 0);
    press(Qt::Key_Down);
    ASSERT_EQ(chats.focusedRow(), 1);
    const QString second = chats.rows()[1].dialogId;
    const struct {
        int key;
        bool chosen;
    } choices[] = {{Qt::Key_Space, true}, {Qt::Key_Space, false}, {Qt::Key_Return, true}};
    for (const auto& choice : choices) {
        press(choice.key);
        EXPECT_EQ(body.model().isSelected(second), choice.chosen);
        QAccessibleInterface* row = QAccessible::queryAccessibleInterface(chats.rowSpot(1));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::CheckBox);
        EXPECT_EQ(row->text(QAccessible::Name), chats.rows()[1].title);
        EXPECT_EQ(bool(row->state().checked), choice.chosen);
    }
    ASSERT_TRUE(body.model().canSend());
    const QDir screens(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens"));
    QDir().mkpath(screens.path());
    shareApp->grab().save(screens.filePath(QStringLiteral("share-row-focused.png")));

    press(Qt::Key_Tab);
    EXPECT_TRUE(body.captionField()->hasFocus()) << "then the caption";
    press(Qt::Key_Tab);
    ASSERT_TRUE(body.sendCircle()->hasFocus())
        << "then the round send button, not "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString()
                                        : std::string("nothing"))
        << "; the button is " << (body.sendCircle()->active() ? "active" : "dimmed") << " and "
        << (body.sendCircle()->isVisible() ? "shown" : "hidden");
    // Back through the whole window, to Cancel.
    const std::vector<QWidget*> backwards{body.captionField(), chats.rowSpot(1), &search,
                                          body.sendButton(), body.cancelButton()};
    for (QWidget* expected : backwards) {
        press(Qt::Key_Backtab);
        QWidget* focused = QApplication::focusWidget();
        EXPECT_TRUE(focused == expected || (focused && expected->isAncestorOf(focused)))
            << "Shift+Tab reaches " << expected->metaObject()->className() << ", not "
            << (focused ? focused->metaObject()->className() : "nothing");
    }

    // From the first stop Shift+Tab comes round to the last, the round button.
    press(Qt::Key_Backtab);
    ASSERT_TRUE(body.sendCircle()->hasFocus());
    press(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return host->calls.contains(QStringLiteral("complete")); }))
        << "Enter on the round button sends";
    shareApp.reset();
}

// The round send reads as the bar's Send does: a button named "Send", dimmed until a chat is
// chosen and again once none is.
TEST_F(ShareKeysLaunchTest, TheRoundSendIsAButtonDimmedWhileNoChatIsChosen) {
    signInThroughTheProgram();
    openTextShare();
    ASSERT_TRUE(waitUntil([&] {
        return shareApp->session().state() == ShareState::ready &&
               !picker().chatList()->rows().empty();
    }));
    const auto reads = [](QWidget* button) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(button);
        EXPECT_NE(node, nullptr);
        return node ? std::tuple(node->role(), node->text(QAccessible::Name),
                                 bool(node->state().disabled))
                    : std::tuple(QAccessible::NoRole, QString(), false);
    };
    const QString chat = picker().chatList()->rows().front().title;
    for (const bool chosen : {false, true, false}) {
        SCOPED_TRACE(chosen ? "a chat chosen" : "no chat chosen");
        if (chosen != picker().model().canSend()) {
            clickRow(chat);
        }
        ASSERT_EQ(picker().model().canSend(), chosen);
        EXPECT_EQ(reads(picker().sendCircle()),
                  std::tuple(QAccessible::Button, QStringLiteral("Send"), !chosen));
        EXPECT_EQ(reads(picker().sendCircle()), reads(picker().sendButton()))
            << "as the bar's Send reads";
    }
    shareApp.reset();
}

// A search typed while the share connects survives the failure notice and its Retry: when the
// picker comes back, its field shows the query that its list is filtered by.
TEST_F(ShareKeysLaunchTest, AfterRetryTheSearchFieldShowsWhatTheListIsFilteredBy) {
    signInThroughTheProgram();
    // The share's first sign-in on its own link is slow, then refused.
    constexpr std::uint16_t kAuth = 13;
    sim->faults().script(kAuth, {.status = 500, .delay = 2000ms});
    openTextShare();
    ASSERT_TRUE(waitUntil([&] {
        return shareApp->session().state() == ShareState::connecting &&
               !picker().chatList()->rows().empty();
    }));
    QLineEdit& search = picker().searchField()->input();
    QTest::mouseClick(&search, Qt::LeftButton);
    QTest::keyClicks(&search, QStringLiteral("tea"));
    ASSERT_EQ(picker().model().search(), QStringLiteral("tea"));
    ASSERT_TRUE(waitUntil([&] { return shareApp->session().state() == ShareState::failed; }, 10s));
    ASSERT_TRUE(waitUntil([&] { return picker().notice() && picker().notice()->button(); }));
    QWidget& retry = *picker().notice()->button();
    ASSERT_TRUE(waitUntil([&] { return retry.isVisible(); }));
    QTest::mouseClick(&retry, Qt::LeftButton, {}, retry.rect().center());
    ASSERT_TRUE(waitUntil([&] { return shareApp->session().state() == ShareState::ready; }, 10s));
    ASSERT_NE(picker().searchField(), nullptr) << "the picker is back";

    // What the list would show for the field's text.
    const QString query = picker().searchField()->text().trimmed().toLower();
    QStringList expected;
    for (const ShareDialog& dialog : shareApp->session().dialogs()) {
        if (query.isEmpty() || dialog.title.toLower().contains(query)) {
            expected << dialog.dialogId;
        }
    }
    QStringList shown;
    for (const ShareDialog& dialog : picker().chatList()->rows()) {
        shown << dialog.dialogId;
    }
    EXPECT_EQ(shown.join(QStringLiteral(", ")).toStdString(),
              expected.join(QStringLiteral(", ")).toStdString())
        << "the field says \"" << query.toStdString() << "\"";
    EXPECT_EQ(picker().searchField()->text(), picker().model().search());
    shareApp.reset();
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
