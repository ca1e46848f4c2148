/*
 * Drives the message context menu inside a real screen stack with synthetic key and mouse events,
 * then checks where it opens, how the focus moves between the root panel and the submenu, and
 * which action runs. The fixture tests start with open(), which shows the window, puts a menu
 * built by chatMenu() on the stack and moves the fake clock on before anything is checked. The
 * actions only append a word to `ran`, so a test reads the outcome from that list and from the
 * menu's popped() state.
 */
#include "app/widgets/message/message_menu.h"
#include "tests/app/widgets/kit_test_support.h"
#include "vexo/src/navi/screen_stack.h"

#include <QAccessible>
#include <QKeyEvent>

#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// The bottom screen that a stack needs under the menu. It is an empty widget, so it adds nothing
// that could react to the events sent by the tests.
class MenuTestHome final : public vexo::Screen {
public:
    QWidget* buildPresenter(QWidget* parent) override { return new QWidget(parent); }
};

// Sends the key to whichever widget has the focus, so the same call reaches the root panel or the
// submenu depending on what the test did before. The assertion leaves only this helper: the test
// itself goes on after a failure here.
void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent down(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &down);
}

// Takes the point in the widget's own coordinates and derives the window and screen positions from
// it. No button is held, so the move is a hover and not a drag, and sendEvent() returns after
// delivery, so the effect can be checked on the next line.
void moveOver(QWidget& widget, QPointF at) {
    QMouseEvent event(QEvent::MouseMove, at, widget.mapTo(widget.window(), at),
                      widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

class MessageMenuTest : public ::testing::Test {
protected:
    // Tests address these rows by index, so their order matters: Reply 0, Copy 1, Select 2, Delete
    // 3. Delete is the one row with a submenu and the one in group 1. The callbacks capture the
    // fixture, so they may run only while it is alive.
    MenuLevel chatMenu() {
        MenuLevel deleteLevel;
        deleteLevel.actions = {
            MenuAction{.label = QStringLiteral("Delete for me"),
                       .onTap = [this] { ran.push_back(QStringLiteral("delete-me")); },
                       .danger = true},
            MenuAction{.label = QStringLiteral("Delete for everyone"),
                       .onTap = [this] { ran.push_back(QStringLiteral("delete-all")); },
                       .danger = true},
        };
        MenuLevel root;
        root.actions = {
            MenuAction{.icon = DesignIcons::reply,
                       .label = QStringLiteral("Reply"),
                       .onTap = [this] { ran.push_back(QStringLiteral("reply")); }},
            MenuAction{.icon = DesignIcons::copy,
                       .label = QStringLiteral("Copy"),
                       .onTap = [this] { ran.push_back(QStringLiteral("copy")); },
                       .shortcut = QKeySequence(QStringLiteral("Ctrl+C"))},
            MenuAction{.label = QStringLiteral("Select"),
                       .onTap = [this] { ran.push_back(QStringLiteral("select")); }},
            MenuAction{.icon = DesignIcons::trash,
                       .label = QStringLiteral("Delete"),
                       .submenu = std::make_shared<const MenuLevel>(deleteLevel),
                       .danger = true,
                       .group = 1},
        };
        return root;
    }

    // Opens the menu at a point given in window coordinates. The caller shares ownership of the
    // menu, so popped() can still be asked after the stack has dropped it. A second call in one
    // test reuses the window and the stack and replaces the configuration.
    std::shared_ptr<MessageMenu> open(QPoint at, QSize windowSize = {800, 600}) {
        window.resize(windowSize);
        if (!stack) {
            stack = new vexo::ScreenStack({.home = home}, &window);
        }
        // No layout manages the stack, so its size has to be set by hand after each resize of the
        // window.
        stack->setGeometry(window.rect());
        test::showActive(window);
        // The menu expects a screen position. The window is shown first because mapToGlobal()
        // depends on where the window sits on the screen.
        auto menu = std::make_shared<MessageMenu>(chatMenu(), window.mapToGlobal(at));
        stack->setConfiguration({.home = home, .stack = {menu}});
        // Fake time lets what the stack runs on the clock move on without a real wait; the events
        // queued meanwhile are then delivered, so callers find the panel in place.
        test::runFrames(time, 100ms);
        QApplication::processEvents();
        return menu;
    }

    // The card geometry is in the coordinates of the panel's parent, so the mapping starts at the
    // parent and not at the panel.
    QPoint cardTopLeft(MessageMenuPanel* panel) {
        return panel->parentWidget()->mapTo(&window, panel->cardGeometry().topLeft());
    }

    // Declared before the window, so the fake clock exists before the widgets of the fixture and
    // outlives them.
    test::FakeTime time;
    QWidget window;
    // Null until the first open(), which creates the stack with the window as its parent.
    vexo::ScreenStack* stack = nullptr;
    std::shared_ptr<MenuTestHome> home = std::make_shared<MenuTestHome>();
    std::vector<QString> ran;
};

TEST_F(MessageMenuTest, RootPanelOpensAtThePointerAndTurnsAwayFromEdges) {
    auto menu = open({100, 100});
    ASSERT_NE(menu->rootPanel(), nullptr);
    EXPECT_EQ(cardTopLeft(menu->rootPanel()), QPoint(100, 100));
    EXPECT_GE(menu->rootPanel()->cardSize().width(), 220);
    EXPECT_EQ(QApplication::focusWidget(), menu->rootPanel());
    menu->pop();

    // A card at least 220 wide would reach from 700 to 920 in a window 800 wide, so it opens to
    // the left of the pointer instead. With a width of 220 its left edge would be at 700 - 220 =
    // 480.
    auto nearRight = open({700, 100});
    const int width = static_cast<int>(nearRight->rootPanel()->cardSize().width());
    EXPECT_EQ(cardTopLeft(nearRight->rootPanel()), QPoint(700 - width, 100));
}

TEST_F(MessageMenuTest, HoverOpensTheSubmenuWithoutTakingTheFocus) {
    auto menu = open({100, 100});
    MessageMenuPanel* root = menu->rootPanel();
    // Row 3 is Delete, the row that carries the submenu.
    moveOver(*root, root->rows()[3].center());
    ASSERT_TRUE(menu->openSubmenu());
    // A submenu opened by hovering is only shown: it is marked as not focused and the root panel
    // keeps the keyboard. Opening it with the Right key differs in just this point.
    EXPECT_FALSE(menu->openSubmenu()->focused);
    ASSERT_NE(menu->submenuPanel(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), root);
    // Beside the Delete row, 4 to the right of the root panel and 4 above the row.
    const QRect row = root->rowGlobal(3);
    // QRect::right() is the last column inside the rectangle, so 1 is added to get the outer edge
    // before the gap of 4. A row covering x 100 to 319 puts the card at 324.
    EXPECT_EQ(menu->submenuPanel()->parentWidget()->mapToGlobal(
                  menu->submenuPanel()->cardGeometry().topLeft()),
              QPoint(row.right() + 1 + 4, row.top() - 4));
    // Hovering a row without a submenu closes it.
    moveOver(*root, root->rows()[0].center());
    EXPECT_FALSE(menu->openSubmenu());
    EXPECT_EQ(menu->submenuPanel(), nullptr);
}

TEST_F(MessageMenuTest, ArrowKeysOpenAndCloseTheSubmenuWithTheFocus) {
    auto menu = open({100, 100});
    // No row is highlighted when the menu opens, so the first press lands on row 0 and the fourth
    // on row 3.
    for (int i = 0; i < 4; ++i) {
        pressKey(Qt::Key_Down);
    }
    EXPECT_EQ(menu->rootPanel()->focusedRow(), 3);
    pressKey(Qt::Key_Right);
    ASSERT_TRUE(menu->openSubmenu());
    EXPECT_TRUE(menu->openSubmenu()->focused);
    ASSERT_NE(menu->submenuPanel(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), menu->submenuPanel());
    EXPECT_EQ(menu->submenuPanel()->focusedRow(), 0);
    // Moves from row 0 to row 1 of the submenu, "Delete for everyone". Return then runs that
    // action and closes the whole menu, not just the submenu.
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Return);
    EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("delete-all")});
    EXPECT_TRUE(menu->popped());
}

TEST_F(MessageMenuTest, ArrowLeftReturnsTheFocusToTheRootPanel) {
    auto menu = open({100, 100});
    for (int i = 0; i < 4; ++i) {
        pressKey(Qt::Key_Down);
    }
    pressKey(Qt::Key_Right);
    ASSERT_NE(menu->submenuPanel(), nullptr);
    pressKey(Qt::Key_Left);
    EXPECT_FALSE(menu->openSubmenu());
    EXPECT_EQ(QApplication::focusWidget(), menu->rootPanel());
    // Right on a row without a submenu does nothing.
    pressKey(Qt::Key_Up);
    // Up has led from row 3, still highlighted in the root panel, to row 2, Select, which has no
    // submenu to open.
    pressKey(Qt::Key_Right);
    EXPECT_FALSE(menu->openSubmenu());
    EXPECT_FALSE(menu->popped());
}

TEST_F(MessageMenuTest, CtrlCRunsCopyAndClosesTheMenu) {
    auto menu = open({100, 100});
    // No row was highlighted before, so the shortcut alone finds the action.
    pressKey(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("copy")});
    EXPECT_TRUE(menu->popped());
}

TEST_F(MessageMenuTest, ShortcutsOfAClosedSubmenuDoNothing) {
    auto menu = open({100, 100});
    // No action of chatMenu() has Ctrl+X, and C without Ctrl does not match Copy's Ctrl+C, so both
    // keys leave the menu open.
    pressKey(Qt::Key_X, Qt::ControlModifier);
    pressKey(Qt::Key_C);
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(menu->popped());
}

TEST_F(MessageMenuTest, ClickOutsideClosesWithoutRunning) {
    auto menu = open({100, 100});
    // The point lies away from the card opened at (100, 100). The menu ends up popped just as
    // after an action; the empty `ran` tells the two cases apart.
    test::clickIn(window, QPoint(600, 500));
    EXPECT_TRUE(menu->popped());
    EXPECT_TRUE(ran.empty());
}

TEST_F(MessageMenuTest, RowsAreDividedBetweenGroupsAndLabelsAlign) {
    auto menu = open({100, 100});
    const auto& rows = menu->rootPanel()->rows();
    // Reply, Copy and Select are in one group, so their rows touch. The change of group before
    // Delete is what puts the divider's height between rows 2 and 3.
    EXPECT_DOUBLE_EQ(rows[1].top(), rows[0].bottom());
    EXPECT_DOUBLE_EQ(rows[3].top() - rows[2].bottom(), MessageMenuPanel::kDividerHeight);
    EXPECT_DOUBLE_EQ(rows[0].height(), 34);
    EXPECT_EQ(shortcutLabel(QKeySequence(QStringLiteral("Ctrl+C"))), QStringLiteral("Ctrl+C"));
    EXPECT_EQ(shortcutLabel(QKeySequence(QStringLiteral("Ctrl+Shift+C"))),
              QStringLiteral("Ctrl+Shift+C"));
}

TEST(MessageMenuTargetTest, HoldsOneMessageAndForgetsItsOutline) {
    MessageMenuTarget target;
    int notified = 0;
    auto unsubscribe = vexo::subscribe(target, [&notified] { ++notified; });
    EXPECT_FALSE(target.outline());
    target.hold(QStringLiteral("m:42"));
    target.setOutlineSource([] {
        QPainterPath path;
        path.addRect(0, 0, 10, 10);
        return path;
    });
    EXPECT_TRUE(target.holds(QStringLiteral("m:42")));
    EXPECT_FALSE(target.holds(QStringLiteral("m:43")));
    ASSERT_TRUE(target.outline());
    // Releasing drops both the message id and the outline source, so a later message cannot be
    // drawn with the outline of this one.
    target.release();
    EXPECT_FALSE(target.holds(QStringLiteral("m:42")));
    EXPECT_FALSE(target.outline());
    // Three calls changed the target, hold(), setOutlineSource() and release(), but listeners hear
    // of two changes.
    EXPECT_EQ(notified, 2);
    // The listener refers to `notified`, which is destroyed before `target`, so the subscription
    // ends first.
    unsubscribe();
}

TEST_F(MessageMenuTest, AScreenReaderMeetsTheRowsAsMenuItemsThatItCanRun) {
    auto menu = open({200, 150});
    MessageMenuPanel* root = menu->rootPanel();
    ASSERT_NE(root, nullptr);
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(root);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->role(), QAccessible::PopupMenu);
    ASSERT_EQ(panel->childCount(), 4);
    QStringList labels;
    for (int i = 0; i < panel->childCount(); ++i) {
        QAccessibleInterface* item = panel->child(i);
        EXPECT_EQ(item->role(), QAccessible::MenuItem);
        // child() and indexOfChild() must be each other's inverse, and asking twice for a row must
        // give the same object, so that an assistive tool can hold on to it.
        EXPECT_EQ(panel->indexOfChild(item), i);
        EXPECT_EQ(item->parent(), panel);
        EXPECT_EQ(panel->child(i), item) << "one node per row while the menu lives";
        labels << item->text(QAccessible::Name);
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Reply"), QStringLiteral("Copy"),
                                   QStringLiteral("Select"), QStringLiteral("Delete")}));
    EXPECT_TRUE(panel->child(3)->state().hasPopup) << "Delete opens a submenu";
    // childAt() takes screen coordinates, hence the global rectangle of the row.
    EXPECT_EQ(panel->childAt(root->rowGlobal(1).center().x(), root->rowGlobal(1).center().y()),
              panel->child(1));

    // The highlighted row is the focused item; pressing an item runs it as Enter would.
    pressKey(Qt::Key_Down);
    EXPECT_TRUE(panel->child(0)->state().focused);
    EXPECT_EQ(panel->focusChild(), panel->child(0));
    panel->child(1)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The result is read after 400 ms of fake time and a round of queued events, so the check does
    // not depend on the action running inside doAction().
    test::runFrames(time, 400ms);
    QApplication::processEvents();
    EXPECT_EQ(ran, std::vector<QString>{QStringLiteral("copy")});
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
