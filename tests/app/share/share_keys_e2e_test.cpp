// The share window with the keyboard alone, against the simulator's demo world: Tab walks the
// window from Cancel and Send in its bar to the search, the chats, the caption and the round send
// button, in that order; in the chats Up and Down move and Space or Enter chooses a chat or lets
// it go; Enter on the round button sends.

#include "app/share/share_caption_controls.h"
#include "app/widgets/buttons.h"
#include "app/widgets/search_field.h"
#include "tests/app/share/share_launch_fixture.h"
#include "vexo/src/media/reader_node.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

using ShareKeysLaunchTest = ShareWindowFixture;

TEST_F(ShareKeysLaunchTest, TabWalksTheWindowInOrderAndTheKeysChooseChats) {
    signInThroughTheProgram();
    openShare(vexo::ValueMap{
        {QStringLiteral("items"),
         vexo::ValueList{vexo::ValueMap{{QStringLiteral("text"), QStringLiteral("hello")}}}}});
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

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
